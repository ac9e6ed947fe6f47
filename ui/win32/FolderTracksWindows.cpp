// tracksAt (ui/core/FolderTracks.h) on Windows: the folder read with FindFirstFileW, UTF-16 at
// the API and UTF-8 in the list. std::filesystem would do the same at some 900 KB of a statically
// linked player.
#include "ui/core/FolderTracks.h"

#include "platform/windows/WideText.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

namespace {

bool namedLikeMp3(std::wstring_view name) {
    constexpr std::wstring_view kExtension = L".mp3";
    if (name.size() <= kExtension.size()) {
        return false;
    }
    const std::wstring_view tail = name.substr(name.size() - kExtension.size());
    return std::equal(tail.begin(), tail.end(), kExtension.begin(), [](wchar_t a, wchar_t b) {
        return (a >= L'A' && a <= L'Z' ? wchar_t(a - L'A' + L'a') : a) == b;
    });
}

} // namespace

std::vector<std::string> tracksAt(const std::string& path) {
    std::wstring folder = wideFromUtf8(path);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (folder.empty() || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return {path};
    }
    if (folder.back() != L'\\' && folder.back() != L'/') {
        folder += L'\\';
    }
    std::vector<std::string> tracks;
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((folder + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return tracks;
    }
    do {
        if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0 &&
            namedLikeMp3(entry.cFileName)) {
            tracks.push_back(utf8FromWide(folder + entry.cFileName));
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    std::sort(tracks.begin(), tracks.end());
    return tracks;
}
