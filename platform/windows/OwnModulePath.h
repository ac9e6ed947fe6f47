#pragma once

#include <string>

// The full path of the running executable (a wrapped player file when started as one), UTF-8;
// empty when it cannot be read. Longer than MAX_PATH where the system allows it.
std::string ownModulePath();
