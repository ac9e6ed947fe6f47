/*
 * Presents the shell core to the desktop as an MPRIS media player and turns the desktop's requests
 * into calls on the core. State is read from the core whenever it is asked for, and the core's
 * change handlers tell mpris when to publish. Times and volume are converted between the core's
 * units and those of MPRIS on the way. The handlers point at this object, so the core must outlive
 * it and the destructor takes them back.
 */
#include "ui/MprisBridge.h"

#include "ui/core/CommandId.h"
#include "ui/core/ShellCore.h"
#include "ui/skin/WrappedText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double kMicroseconds = 1e6;
// Bytes at each end of a cover that, with its size and the track's path, tell covers apart.
constexpr std::size_t kCoverKeyBytes = 4096;

// Which cover of which track: the path, the size and a hash of the picture's ends (cheap enough
// for every publication, whatever the picture's size).
std::string coverKey(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 1469598103934665603ull; // FNV-1a
    const auto mix = [&hash](auto begin, auto end) {
        for (auto it = begin; it != end; ++it) {
            hash = (hash ^ *it) * 1099511628211ull;
        }
    };
    // A picture of 5000 bytes gives 4096, so the ranges 0 to 4095 and 904 to 4999 overlap, which
    // does no harm to a key. An empty picture mixes in nothing.
    const std::size_t ends = std::min(bytes.size(), kCoverKeyBytes);
    mix(bytes.begin(), bytes.begin() + std::ptrdiff_t(ends));
    mix(bytes.end() - std::ptrdiff_t(ends), bytes.end());
    return path + '\n' + std::to_string(bytes.size()) + '\n' + std::to_string(hash);
}

} // namespace

MprisBridge::MprisBridge(ShellCore& shellCore, std::function<void()> raise)
    : core(shellCore), raiseWindow(std::move(raise)), mpris(*this) {
    // After a jump the state is published before the new position. Seconds become whole
    // microseconds: 12.5 gives 12500000.
    core.setChangeHandlers([this] { mpris.changed(); },
                           [this](double seconds) {
                               mpris.changed();
                               mpris.seeked(std::int64_t(seconds * kMicroseconds));
                           });
}

MprisBridge::~MprisBridge() {
    core.setChangeHandlers({}, {});
}

MprisPlayback MprisBridge::playbackStatus() const {
    switch (core.player().state()) {
    case PlayerState::Playing:
        return MprisPlayback::Playing;
    case PlayerState::Paused:
        return MprisPlayback::Paused;
    // MPRIS knows three states only, so having no track counts as stopped.
    default:
        return MprisPlayback::Stopped;
    }
}

bool MprisBridge::hasTrack() const {
    return core.player().state() != PlayerState::NoTrack;
}

std::string MprisBridge::title() const {
    return hasTrack() ? displayText(core.player().title()) : std::string();
}

std::string MprisBridge::path() const {
    return hasTrack() ? std::string(core.player().path()) : std::string();
}

MprisTrackTags MprisBridge::trackTags() const {
    MprisTrackTags out;
    if (!hasTrack()) {
        // Without a track the last cover is dropped as well, although the method is const.
        cover.clear();
        return out;
    }
    const Player& player = core.player();
    const TrackTags& tags = player.tags();
    out.title = tags.title;
    out.artists = tags.artists;
    out.album = tags.album;
    out.albumArtists = tags.albumArtists;
    out.trackNumber = tags.trackNumber;
    out.discNumber = tags.discNumber;
    out.contentCreated = tags.date;
    out.genres = tags.genres;
    out.artPath = cover.show(coverKey(player.path(), tags.cover.bytes), tags.cover.bytes,
                             tags.cover.mimeType);
    return out;
}

std::int64_t MprisBridge::lengthMicroseconds() const {
    const double seconds = core.player().durationSeconds();
    // Rounded, because the product may fall just below the whole number. An unknown or zero
    // duration gives 0.
    return hasTrack() && seconds > 0 ? std::int64_t(std::llround(seconds * kMicroseconds)) : 0;
}

std::int64_t MprisBridge::positionMicroseconds() const {
    // The player counts tenths of a second.
    return std::int64_t(std::max(core.player().position(), 0)) * 100000;
}

double MprisBridge::volume() const {
    // The conversion to double comes first, so that the division keeps its fraction.
    return double(core.volumeLevel()) / skin_layout::kMaxVolume;
}

bool MprisBridge::canGoNext() const {
    return core.canGoNext();
}

bool MprisBridge::canGoPrevious() const {
    return core.canGoPrevious();
}

void MprisBridge::play() {
    core.onCommand(command::kPlay);
}

void MprisBridge::pause() {
    core.onCommand(command::kPause);
}

void MprisBridge::stop() {
    core.onCommand(command::kStop);
}

void MprisBridge::next() {
    core.onCommand(command::kNext);
}

void MprisBridge::previous() {
    core.onCommand(command::kPrevious);
}

void MprisBridge::seekTo(std::int64_t positionMicroseconds) {
    core.seekToSeconds(double(positionMicroseconds) / kMicroseconds);
}

void MprisBridge::openFile(const std::string& file) {
    // The file joins the play list and plays now, as "Play This Item" would play it.
    core.playFile(file);
}

void MprisBridge::raise() {
    // The callback may be empty; the request then does nothing.
    if (raiseWindow) {
        raiseWindow();
    }
}

void MprisBridge::quit() {
    core.onCommand(command::kExit);
}

void MprisBridge::setVolume(double level) {
    // Clients may send levels outside 0 to 1, so 1.5 becomes the maximum and -1 silence. Rounding
    // to the nearest step brings a level read from volume back to the step it came from.
    core.setVolumeLevel(int(std::lround(std::clamp(level, 0.0, 1.0) * skin_layout::kMaxVolume)));
}
