#include "source/FileOpen.h"

#include <string_view>
#include <system_error>

std::filesystem::path pathFromUtf8(const char* utf8Path) {
    const std::u8string_view bytes(reinterpret_cast<const char8_t*>(utf8Path));
    try {
        return std::filesystem::path(bytes);
    } catch (const std::system_error&) {
        return {}; // not UTF-8, on a platform whose paths are UTF-16
    }
}

std::FILE* openFile(const char* utf8Path, const char* mode) {
#ifdef _WIN32
    // The C runtime's narrow fopen reads the ANSI code page, which cannot name every file.
    const std::filesystem::path path = pathFromUtf8(utf8Path);
    wchar_t wideMode[8] = {};
    for (std::size_t i = 0; mode[i] != '\0' && i + 1 < std::size(wideMode); ++i) {
        wideMode[i] = static_cast<wchar_t>(mode[i]);
    }
    return path.empty() ? nullptr : _wfopen(path.c_str(), wideMode);
#else
    return std::fopen(utf8Path, mode);
#endif
}
