#include "tools/pack/DebugStrip.h"

#include "source/FileOpen.h"
#include "tools/common/WholeFile.h"
#include "tools/pack/ProgramRun.h"

#include <cstdio>
#include <filesystem>

StripResult readWithoutDebugSections(const std::string& path, std::vector<unsigned char>& out,
                                     std::string& message) {
    const std::vector<std::string> objcopies{"objcopy"};
    std::string error;
    const std::string temp = makeTemporaryFile(error);
    if (temp.empty()) {
        message = error;
        return StripResult::Failed;
    }
    // A name starting with '-' would read as an option.
    const std::string input = path.rfind('-', 0) == 0 ? "./" + path : path;
    RunResult ran = RunResult::NotFound;
    for (const std::string& objcopy : objcopies) {
        ran = runProgram({objcopy, "--strip-debug", input, temp}, error);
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
    } else {
        if (ran == RunResult::Failed) {
            error = "objcopy --strip-debug failed";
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
