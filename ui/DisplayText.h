#pragma once

#include <string>
#include <string_view>

// Texts from files (paths, a wrapped file's information text and link) are bytes as stored.
// The toolkit shows UTF-8: valid UTF-8 is shown as it is, anything else is read as
// Windows-1252, the code page such texts were written in.
//
//   displayText("caf\xc3\xa9") == "café";   displayText("caf\xe9") == "café"
std::string displayText(std::string_view bytes);
