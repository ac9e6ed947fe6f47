#pragma once

#include "source/text/OutsideText.h"

#include <string>
#include <string_view>

// A wrapped player file's text for display: displayText without a leading byte-order mark, and
// "\r\n" line ends made "\n".
std::string decodeWrappedText(std::string_view bytes);
