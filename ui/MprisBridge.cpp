#include "ui/MprisBridge.h"

#include "ui/core/CommandId.h"
#include "ui/core/ShellCore.h"
#include "ui/skin/WrappedText.h"

#include <cmath>

namespace {

constexpr double kMicroseconds = 1e6;

} // namespace

MprisBridge::MprisBridge(ShellCore& shellCore, std::function<void()> raise)
    : core(shellCore), raiseWindow(std::move(raise)), mpris(*this) {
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

std::int64_t MprisBridge::lengthMicroseconds() const {
    const double seconds = core.player().durationSeconds();
    return hasTrack() && seconds > 0 ? std::int64_t(std::llround(seconds * kMicroseconds)) : 0;
}

std::int64_t MprisBridge::positionMicroseconds() const {
    // The player counts tenths of a second.
    return std::int64_t(std::max(core.player().position(), 0)) * 100000;
}

double MprisBridge::volume() const {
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
    if (raiseWindow) {
        raiseWindow();
    }
}

void MprisBridge::quit() {
    core.onCommand(command::kExit);
}

void MprisBridge::setVolume(double level) {
    core.setVolumeLevel(int(std::lround(std::clamp(level, 0.0, 1.0) * skin_layout::kMaxVolume)));
}
