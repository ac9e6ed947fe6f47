#include "platform/windows/OwnModulePath.h"

#include "platform/windows/WideText.h"

#include <windows.h>

namespace {

// The longest path the system can hand back (the extended-length limit).
constexpr DWORD kLongestPath = 32768;

} // namespace

std::string ownModulePath() {
    // GetModuleFileNameW cuts the path to the buffer without saying how long it is: grow until
    // it fits.
    for (DWORD capacity = MAX_PATH; capacity <= kLongestPath; capacity *= 2) {
        std::wstring path(capacity, L'\0');
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), capacity);
        if (length == 0) {
            return {};
        }
        if (length < capacity) {
            return utf8FromWide(path.data(), length);
        }
    }
    return {};
}
