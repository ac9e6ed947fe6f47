/*
 * Splits the process's UTF-16 command line and converts each argument to UTF-8; a failed split
 * gives an empty list.
 */
#include "platform/windows/Utf8CommandLine.h"

#include "platform/windows/WideText.h"

#include <windows.h>

#include <shellapi.h>

std::vector<std::string> utf8CommandLine() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) {
        return arguments;
    }
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        arguments.push_back(utf8FromWide(std::wstring(wide[i])));
    }
    // One block holds the pointers and strings alike, so this frees both.
    LocalFree(wide);
    return arguments;
}
