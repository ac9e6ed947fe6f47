#pragma once

#include <string>
#include <string_view>

// Texts from files (a wrapped player file's texts, paths, tag fields in legacy code pages) are
// 8-bit bytes of unknown encoding: shown as UTF-8 when they are valid UTF-8, else read as
// Windows-1252 (its five unassigned bytes keep their C1 code points). The result is always valid
// UTF-8.
//
//   displayText("caf\xc3\xa9") == "café";   displayText("caf\xe9") == "café"
std::string displayText(std::string_view bytes);

// Well-formed UTF-8: no overlong forms, surrogates or code points above U+10FFFF, nothing cut.
bool isValidUtf8(std::string_view bytes);

// Every byte as its Windows-1252 character, in UTF-8.
std::string decodeWindows1252(std::string_view bytes);

// Appends the code point `c` (at most U+10FFFF, no surrogate) to `out` as UTF-8.
void appendUtf8(std::string& out, char32_t c);
