#include "source/FileOpen.h"

#ifdef _WIN32
#include "source/text/OutsideText.h"

#include <cwchar> // the C runtime's _wstat64

#include <optional>
#include <string>
#include <string_view>
#else
#include <system_error>
#endif

#ifdef _WIN32
namespace {

// UTF-8 to UTF-16 for the C runtime's wide functions; none for bytes that are not UTF-8 (or
// hold a zero).
std::optional<std::wstring> widePath(const char* utf8Path) {
    const std::string_view bytes(utf8Path);
    if (!isValidUtf8(bytes)) {
        return std::nullopt;
    }
    std::wstring wide;
    wide.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1   ? lead
                     : length == 2 ? lead & 0x1Fu
                     : length == 3 ? lead & 0x0Fu
                                   : lead & 0x07u;
        for (int k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(bytes[i + std::size_t(k)]) & 0x3Fu);
        }
        i += std::size_t(length);
        if (c >= 0x10000) {
            c -= 0x10000;
            wide += static_cast<wchar_t>(0xD800 + (c >> 10));
            wide += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(c);
        }
    }
    // Past MAX_PATH (260 units with the terminator) Windows takes a full path only in its
    // extended form, "\\?\C:\..." or "\\?\UNC\server\...", which takes no "/".
    constexpr std::size_t kMaxPath = 260;
    const bool drivePath =
        wide.size() > 2 && wide[1] == L':' && (wide[2] == L'\\' || wide[2] == L'/');
    const bool uncPath = wide.size() > 2 && wide[0] == L'\\' && wide[1] == L'\\' && wide[2] != L'?';
    if (wide.size() >= kMaxPath && (drivePath || uncPath)) {
        for (wchar_t& c : wide) {
            c = c == L'/' ? L'\\' : c;
        }
        wide.insert(0, drivePath ? L"\\\\?\\" : L"\\\\?\\UNC");
        if (uncPath) {
            wide.erase(7, 1); // "\\?\UNC\\server" -> "\\?\UNC\server"
        }
    }
    return wide;
}

} // namespace
#endif

std::FILE* openFile(const char* utf8Path, const char* mode) {
#ifdef _WIN32
    // The C runtime's narrow fopen reads the ANSI code page, which cannot name every file.
    const std::optional<std::wstring> path = widePath(utf8Path);
    wchar_t wideMode[8] = {};
    for (std::size_t i = 0; mode[i] != '\0' && i + 1 < std::size(wideMode); ++i) {
        wideMode[i] = static_cast<wchar_t>(mode[i]);
    }
    return path && !path->empty() ? _wfopen(path->c_str(), wideMode) : nullptr;
#else
    return std::fopen(utf8Path, mode);
#endif
}

bool isRegularFile(const char* utf8Path) {
#ifdef _WIN32
    const std::optional<std::wstring> path = widePath(utf8Path);
    // The C runtime's file type bits: _S_IFMT and _S_IFREG.
    constexpr unsigned kTypeMask = 0xF000;
    constexpr unsigned kRegularFile = 0x8000;
    struct _stat64 status {};
    return path && !path->empty() && _wstat64(path->c_str(), &status) == 0 &&
           (unsigned(status.st_mode) & kTypeMask) == kRegularFile;
#else
    std::error_code error;
    return std::filesystem::is_regular_file(utf8Path, error);
#endif
}
