#pragma once

#include <string>
#include <string_view>

// Texts from files (a wrapped player file's texts, paths, titles) are 8-bit bytes of unknown
// encoding: shown as UTF-8 when they are valid UTF-8, else read as Windows-1252 (its five
// unassigned bytes keep their C1 code points). The result is always valid UTF-8.
//
//   displayText("caf\xc3\xa9") == "café";   displayText("caf\xe9") == "café"
std::string displayText(std::string_view bytes);

// A wrapped player file's text for display: displayText without a leading byte-order mark, and
// "\r\n" line ends made "\n".
std::string decodeWrappedText(std::string_view bytes);
