#pragma once

#include <string>
#include <vector>

enum class StripResult {
    Stripped,  // `out` holds the executable without its debug sections
    KeptDebug, // `out` holds it as it is: no objcopy for its format here (`message` says so)
    Failed,    // `message` says why; `out` is not to be used
};

// Reads the executable at `path` without its debug sections and symbol table, as binutils'
// objcopy --strip-all leaves it (objcopy works on a temporary copy; `path` is not changed). An
// ELF executable needs the system's objcopy; a Windows (PE) one MinGW-w64's, or the system's
// where it reads PE; it goes in as it is when neither is there.
StripResult readWithoutDebugSections(const std::string& path, std::vector<unsigned char>& out,
                                     std::string& message);
