#pragma once

#include <string>
#include <string_view>

// Texts from wrapped player files are 8-bit bytes of unknown encoding: shown as UTF-8 when they
// are valid UTF-8, else as Windows-1252. Returns UTF-8 without a leading byte-order mark; "\r\n"
// line ends become "\n".
std::string decodeWrappedText(std::string_view bytes);
