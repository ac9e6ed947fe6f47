#include "tools/pack/DebugStrip.h"

#include "source/FileOpen.h"
#include "tools/common/WholeFile.h"
#include "tools/pack/ProgramRun.h"

#include <cstdio>
#include <filesystem>

namespace {

enum class ExecutableFormat { Elf, Pe, Unknown };

// By the first bytes: ELF's magic, or the "MZ" of a DOS header (which every PE file has).
ExecutableFormat formatOf(const std::string& path) {
    unsigned char magic[4] = {};
    std::FILE* file = openFile(path.c_str(), "rb");
    if (file == nullptr) {
        return ExecutableFormat::Unknown;
    }
    const std::size_t got = std::fread(magic, 1, sizeof magic, file);
    std::fclose(file);
    if (got == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F') {
        return ExecutableFormat::Elf;
    }
    if (got >= 2 && magic[0] == 'M' && magic[1] == 'Z') {
        return ExecutableFormat::Pe;
    }
    return ExecutableFormat::Unknown;
}

} // namespace

StripResult readWithoutDebugSections(const std::string& path, std::vector<unsigned char>& out,
                                     std::string& message) {
    const ExecutableFormat format = formatOf(path);
    // MinGW-w64's objcopy knows PE for certain; Debian's own reads it too.
    const std::vector<std::string> objcopies =
        format == ExecutableFormat::Pe
            ? std::vector<std::string>{"x86_64-w64-mingw32-objcopy", "objcopy"}
            : std::vector<std::string>{"objcopy"};
    std::string error;
    const std::string temp = makeTemporaryFile(error);
    if (temp.empty()) {
        message = error;
        return StripResult::Failed;
    }
    // A name starting with '-' would read as an option.
    const std::string input = path.rfind('-', 0) == 0 ? "./" + path : path;
    // Everything the player does not read at run time goes: the debug sections, and the symbol
    // table beside them (a PE image's COFF table is as large as the code; an ELF player's takes
    // some 130 KB of the demo). The dynamic symbols an ELF player is loaded by stay.
    const char* const strip = "--strip-all";
    RunResult ran = RunResult::NotFound;
    for (const std::string& objcopy : objcopies) {
        ran = runProgram({objcopy, strip, input, temp}, error);
        if (ran != RunResult::NotFound) {
            break;
        }
    }
    StripResult result = StripResult::Stripped;
    if (ran == RunResult::Ok) {
        if (!readWholeFile(temp, out) || out.empty()) {
            error = "cannot read objcopy's output " + temp;
            result = StripResult::Failed;
        }
    } else if (ran == RunResult::NotFound && format == ExecutableFormat::Pe) {
        if (readWholeFile(path, out)) {
            message = "no objcopy on the PATH (x86_64-w64-mingw32-objcopy or objcopy): " + path +
                      " goes in with its debug sections";
            result = StripResult::KeptDebug;
        } else {
            error = "cannot read " + path;
            result = StripResult::Failed;
        }
    } else {
        if (ran == RunResult::Failed) {
            error = std::string("objcopy ") + strip + " failed";
        }
        result = StripResult::Failed;
    }
    std::error_code ignored;
    std::filesystem::remove(pathFromUtf8(temp.c_str()), ignored);
    if (result == StripResult::Failed) {
        message = "cannot take the debug sections out of " + path + " (" + error +
                  "); --keep-debug packs it as it is";
    }
    return result;
}
