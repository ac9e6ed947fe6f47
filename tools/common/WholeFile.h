#pragma once

#include <string>
#include <vector>

// Reads the whole file at `utf8Path` into `out`; false when it cannot be opened or read.
bool readWholeFile(const std::string& utf8Path, std::vector<unsigned char>& out);
