#include "ui/MprisBridge.h"

#include "ui/CommandId.h"
#include "ui/MainWindow.h"
#include "ui/skin/WrappedText.h"

#include <cmath>

namespace {

constexpr double kMicroseconds = 1e6;

} // namespace

MprisBridge::MprisBridge(MainWindow& mainWindow) : window(mainWindow), mpris(*this) {
    window.setChangeHandlers([this] { mpris.changed(); },
                             [this](double seconds) {
                                 mpris.changed();
                                 mpris.seeked(std::int64_t(seconds * kMicroseconds));
                             });
}

MprisBridge::~MprisBridge() {
    window.setChangeHandlers({}, {});
}

MprisPlayback MprisBridge::playbackStatus() const {
    switch (window.playerRef().state()) {
    case PlayerState::Playing:
        return MprisPlayback::Playing;
    case PlayerState::Paused:
        return MprisPlayback::Paused;
    default:
        return MprisPlayback::Stopped;
    }
}

bool MprisBridge::hasTrack() const {
    return window.playerRef().state() != PlayerState::NoTrack;
}

std::string MprisBridge::title() const {
    return hasTrack() ? displayText(window.playerRef().title()) : std::string();
}

std::string MprisBridge::path() const {
    return hasTrack() ? std::string(window.playerRef().path()) : std::string();
}

std::int64_t MprisBridge::lengthMicroseconds() const {
    const double seconds = window.playerRef().durationSeconds();
    return hasTrack() && seconds > 0 ? std::int64_t(std::llround(seconds * kMicroseconds)) : 0;
}

std::int64_t MprisBridge::positionMicroseconds() const {
    // The player counts tenths of a second.
    return std::int64_t(std::max(window.playerRef().position(), 0)) * 100000;
}

double MprisBridge::volume() const {
    const std::uint32_t both = window.playerRef().volume();
    return double((both & 0xFFFF) + (both >> 16)) / 2 / skin_layout::kMaxVolume;
}

bool MprisBridge::canGoNext() const {
    PlayList& list = window.playListRef();
    const std::optional<int> current = list.indexOfCurrentTrack();
    return current &&
           (*current + 1 < list.trackCount() || (window.loopEnabled && list.trackCount() > 1));
}

bool MprisBridge::canGoPrevious() const {
    PlayList& list = window.playListRef();
    const std::optional<int> current = list.indexOfCurrentTrack();
    return current && (*current > 0 || (window.loopEnabled && list.trackCount() > 1));
}

void MprisBridge::play() {
    window.onCommand(command::kPlay);
}

void MprisBridge::pause() {
    window.onCommand(command::kPause);
}

void MprisBridge::stop() {
    window.onCommand(command::kStop);
}

void MprisBridge::next() {
    window.onCommand(command::kNext);
}

void MprisBridge::previous() {
    window.onCommand(command::kPrevious);
}

void MprisBridge::seekTo(std::int64_t positionMicroseconds) {
    window.seekToSeconds(double(positionMicroseconds) / kMicroseconds);
}

void MprisBridge::openFile(const std::string& file) {
    // The file joins the play list and plays now, as "Play This Item" would play it.
    window.addPaths({file});
    PlayList& list = window.playListRef();
    for (int i = 0; i < list.trackCount(); ++i) {
        if (list.trackPath(i) == file) {
            if (window.playerRef().path() != file) {
                list.selectForItemMenu(i);
                window.onCommand(command::kPlayThisItem);
            } else if (window.playerRef().state() != PlayerState::Playing) {
                window.onCommand(command::kPlay);
            }
            return;
        }
    }
}

void MprisBridge::raise() {
    window.present();
}

void MprisBridge::quit() {
    window.onCommand(command::kExit);
}

void MprisBridge::setVolume(double level) {
    window.setVolumeLevel(int(std::lround(std::clamp(level, 0.0, 1.0) * skin_layout::kMaxVolume)));
}
