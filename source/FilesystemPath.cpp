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
