#include "tools/pack/ProgramRun.h"

#include "platform/windows/WideText.h"

#include <windows.h>

namespace {

// One argument as the C runtime's command-line splitting reads it back: quoted when it holds a
// space, a tab or a quote, with the backslashes before a quote (or the closing quote) doubled.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

} // namespace

RunResult runProgram(const std::vector<std::string>& arguments, std::string& error) {
    std::wstring line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) {
            line += L' ';
        }
        appendQuoted(line, wideFromUtf8(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line: it gets a copy of its own.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        error = "cannot run " + arguments[0] + " (error " + std::to_string(GetLastError()) + ")";
        return RunResult::NotFound;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (status != 0) {
        error = arguments[0] + " failed";
        return RunResult::Failed;
    }
    return RunResult::Ok;
}

std::string makeTemporaryFile(std::string& error) {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t name[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"tpk", 0, name) == 0) {
        error = "cannot create a temporary file (error " + std::to_string(GetLastError()) + ")";
        return {};
    }
    return utf8FromWide(std::wstring(name));
}
