#pragma once

#include <string>
#include <vector>

// Reads the executable at `path` without its debug sections, as binutils' objcopy --strip-debug
// leaves it (objcopy works on a temporary copy; `path` is not changed). False with a reason in
// `error` when objcopy is missing or refuses the file (for instance, it is not an executable).
bool readWithoutDebugSections(const std::string& path, std::vector<unsigned char>& out,
                              std::string& error);
