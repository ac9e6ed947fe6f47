#pragma once

#include <string>

// Text is UTF-8 inside the program and UTF-16 at the Windows API; these convert at that edge.
// Invalid input (an unpaired surrogate, bytes that are not UTF-8) becomes U+FFFD.
std::string utf8FromWide(const wchar_t* wide, std::size_t length);
std::string utf8FromWide(const std::wstring& wide);
std::wstring wideFromUtf8(const std::string& utf8);
