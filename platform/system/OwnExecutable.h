#pragma once

#include <string>

// The full path of the running executable (a wrapped player file when started as one), as the
// kernel reports it; empty when it cannot be read.
std::string ownExecutablePath();
