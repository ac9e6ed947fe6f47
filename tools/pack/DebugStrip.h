#pragma once

#include <string>
#include <vector>

enum class StripResult {
    Stripped, // `out` holds the executable without its debug sections
    Failed,   // `message` says why; `out` is not to be used
};

// Reads the executable at `path` without its debug sections, as binutils' objcopy --strip-debug
// leaves it (objcopy works on a temporary copy; `path` is not changed).
StripResult readWithoutDebugSections(const std::string& path, std::vector<unsigned char>& out,
                                     std::string& message);
