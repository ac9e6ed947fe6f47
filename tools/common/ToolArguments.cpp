/*
 * Owns copies of the arguments, UTF-8 on Windows, and a null-ended pointer array into them for
 * argv-style use.
 */
#include "tools/common/ToolArguments.h"

#ifdef _WIN32
#include "platform/windows/Utf8CommandLine.h"
#endif

ToolArguments::ToolArguments(int argc, char** argv) {
#ifdef _WIN32
    strings = utf8CommandLine();
#endif
    if (strings.empty()) {
        strings.assign(argv, argv + argc);
    }
    for (std::string& s : strings) {
        values.push_back(s.data());
    }
    values.push_back(nullptr);
}
