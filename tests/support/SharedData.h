#pragma once

// ../shared beside the repository holds the conformance streams and the standard's tables; a plain
// clone has none. A test that needs it skips when it is absent, with sharedAbsentMessage() as its
// one line: ./test counts the skips by that line's fixed start. When ../shared is there, a file
// missing from it is a failure, not a skip.

#include <filesystem>
#include <string>

inline bool sharedDataPresent() {
    return std::filesystem::is_directory(TUNPAK_SHARED_DIR);
}

inline std::string sharedAbsentMessage() {
    return std::string("needs ../shared, which is absent: ") + TUNPAK_SHARED_DIR;
}
