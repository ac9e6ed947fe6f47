#pragma once

#include <string_view>

// A track's name as the window shows it: what follows the last '/', '\' or ':' of `path` (all of
// it without any). Wrapped files name Windows paths, so all three separators count. The result
// is a suffix of `path`: NUL-terminated whenever `path` is.
std::string_view trackTitle(std::string_view path);
