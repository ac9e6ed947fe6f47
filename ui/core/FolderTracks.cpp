/*
 * Expands a path into track paths: a folder is read one level deep, filtered by name and file
 * kind, then sorted, while a path not found to be a folder comes back unchanged.
 */
#include "ui/core/FolderTracks.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

bool namedLikeMp3(const std::string& name) {
    constexpr std::string_view kExtension = ".mp3";
    // A bare ".mp3" (4 characters) is refused; "a.mp3" (5) goes on to the comparison.
    if (name.size() <= kExtension.size()) {
        return false;
    }
    const std::string_view tail = std::string_view(name).substr(name.size() - kExtension.size());
    return std::equal(tail.begin(), tail.end(), kExtension.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
    });
}

} // namespace

std::vector<std::string> tracksAt(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
        return {path};
    }
    std::vector<std::string> tracks;
    std::filesystem::directory_iterator entries(path, error);
    if (error) {
        return tracks;
    }
    // Stepped by hand: a folder that fails while being read ends the list, it does not throw.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::directory_entry& entry = *entries;
        // Kept apart from `error`, so an entry whose kind cannot be read is skipped without ending
        // the loop.
        std::error_code kindError;
        if (namedLikeMp3(entry.path().filename().string()) && entry.is_regular_file(kindError)) {
            tracks.push_back(entry.path().string());
        }
    }
    std::sort(tracks.begin(), tracks.end());
    return tracks;
}
