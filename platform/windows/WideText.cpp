/*
 * Converts text between UTF-8 and UTF-16 with the Windows conversion calls, asking for the size
 * first and then filling a string of exactly that size.
 */
#include "platform/windows/WideText.h"

#include <windows.h>

std::string utf8FromWide(const wchar_t* wide, std::size_t length) {
    if (length == 0) {
        return {};
    }
    const int wideLength = static_cast<int>(length);
    // With an explicit length no terminator is counted: the single unit U+00E9 gives 2 bytes. A
    // result of 0 means failure and yields an empty string.
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, out.data(), bytes, nullptr, nullptr);
    }
    return out;
}

std::string utf8FromWide(const std::wstring& wide) {
    return utf8FromWide(wide.data(), wide.size());
}

std::wstring wideFromUtf8(const std::string& utf8) {
    // MultiByteToWideChar treats a length of 0 as an error.
    if (utf8.empty()) {
        return {};
    }
    const int length = static_cast<int>(utf8.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
    if (units > 0) {
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), units);
    }
    return out;
}
