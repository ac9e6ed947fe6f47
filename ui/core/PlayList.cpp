#include "ui/core/PlayList.h"

#include "source/TrackFile.h"
#include "source/TrackFileProbe.h"

#include <algorithm>

namespace {

// The extension the play list takes for plain files, compared on exactly this many characters.
constexpr char kMp3Extension[] = "mp3";
constexpr std::size_t kExtensionLength = 3;

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool hasMp3Extension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return false;
    }
    std::string extension = path.substr(dot + 1, kExtensionLength);
    for (char& c : extension) {
        c = asciiLower(c);
    }
    return extension == kMp3Extension;
}

} // namespace

bool isAcceptableTrackFile(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    // Executables carry no extension here, so a wrapped player file is known by its trailer
    // alone; anything else must be named like an MP3.
    switch (probeTrackFile(path.c_str())) {
    case TrackFileKind::Wrapped:
        return true;
    case TrackFileKind::Plain:
        return hasMp3Extension(path);
    case TrackFileKind::Unreadable:
        break;
    }
    return false;
}

bool PlayList::accepts(const std::string& path) const {
    // The player keeps the path of its track in a fixed field: a longer path could not be
    // recognised as the current track, so it is refused.
    return !indexOf(path) && !path.empty() &&
           path.size() < static_cast<std::size_t>(kPathCapacity) && isAcceptableTrackFile(path);
}

void PlayList::append(const std::string& path) {
    tracks.push_back(Track{path});
}

std::string PlayList::trackPath(int i) const {
    if (i < 0 || i >= trackCount()) {
        return {};
    }
    return tracks[static_cast<std::size_t>(i)].path;
}

bool PlayList::isUnplayable(int i) const {
    return i >= 0 && i < trackCount() && tracks[static_cast<std::size_t>(i)].unplayable;
}

std::optional<int> PlayList::indexOf(std::string_view path) const {
    for (int i = 0; i < trackCount(); ++i) {
        if (tracks[static_cast<std::size_t>(i)].path == path) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<int> PlayList::previousOf(int current, bool loop) const {
    if (current < 0 || current >= trackCount()) {
        return std::nullopt;
    }
    if (current > 0) {
        return current - 1;
    }
    return loop ? std::optional<int>(trackCount() - 1) : std::nullopt;
}

std::optional<int> PlayList::nextOf(int current, bool loop) const {
    if (current < 0 || current >= trackCount()) {
        return std::nullopt;
    }
    if (current + 1 < trackCount()) {
        return current + 1;
    }
    return loop ? std::optional<int>(0) : std::nullopt;
}

std::string PlayList::selectedTrackPath() const {
    return trackPath(selected);
}

void PlayList::dropOrMarkUnplayable(const std::string& path) {
    const std::optional<int> at = indexOf(path);
    if (!at) {
        return;
    }
    if (probeTrackFile(path.c_str()) == TrackFileKind::Wrapped) {
        tracks[static_cast<std::size_t>(*at)].unplayable = true;
    } else {
        tracks.erase(tracks.begin() + *at);
    }
}

PlayList::ItemEnabling PlayList::selectForItemMenu(int position) {
    selected = position;
    ItemEnabling enabled{};
    const int count = trackCount();
    // The last remaining track cannot be removed.
    enabled[kRemovePosition] = count != 1;
    if (selected != 0) {
        enabled[kMoveUpPosition] = true;
        enabled[kMoveToTopPosition] = true;
    }
    if (selected != count - 1) {
        enabled[kMoveDownPosition] = true;
        enabled[kMoveToBottomPosition] = true;
    }
    // A file that has gone can be neither played nor extracted.
    const TrackFileKind kind = probeTrackFile(selectedTrackPath().c_str());
    enabled[kPlayThisItemPosition] = kind != TrackFileKind::Unreadable;
    enabled[kSavePosition] = kind == TrackFileKind::Wrapped;
    return enabled;
}

void PlayList::moveSelected(int to) {
    // Only track positions: nothing may land after the separator.
    if (!hasSelection() || to < 0 || to >= trackCount()) {
        return;
    }
    Track moved = std::move(tracks[static_cast<std::size_t>(selected)]);
    tracks.erase(tracks.begin() + selected);
    tracks.insert(tracks.begin() + to, std::move(moved));
}

void PlayList::removeSelected() {
    if (hasSelection()) {
        tracks.erase(tracks.begin() + selected);
    }
}
