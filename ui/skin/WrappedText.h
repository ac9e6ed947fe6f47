#pragma once

#include <QString>

#include <string_view>

// Texts from wrapped player files are 8-bit bytes of unknown encoding: shown as UTF-8 when they
// are valid UTF-8, else as Windows-1252. "\r\n" line ends become "\n".
QString decodeWrappedText(std::string_view bytes);
