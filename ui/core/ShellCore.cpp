/*
 * Ties the player, the play list and the window together. User actions arrive through onCommand(),
 * the path methods and ControlInput, and act on the player and the list; the player's own reports
 * come back through the listener methods at the end. Both directions finish in repaints on the
 * view and in the onChanged and onSeeked callbacks, which `closing` silences at shutdown. The list
 * and the player are matched by path, so positions must be looked up again after a track has been
 * dropped or moved.
 */
#include "ui/core/ShellCore.h"

#include "source/Mp3Extraction.h"
#include "source/TrackFileProbe.h"
#include "source/tags/TrackTags.h"
#include "ui/core/CommandId.h"
#include "ui/core/FolderTracks.h"
#include "ui/core/ShellView.h"
#include "ui/skin/IndicatorScale.h"

#include <algorithm>
#include <cstring>

// `controls` receives *this while the object is still being built; its constructor only stores the
// reference.
ShellCore::ShellCore(Player& player, ShellView& shellView, std::function<void()> drainEventsFn)
    : thePlayer(player), view(shellView), drainEvents(std::move(drainEventsFn)),
      controls(*this, shellView) {
    initSpectrumBands(spectrumBands);
}

void ShellCore::start(const std::string& ownPath) {
    // A wrapped file started before the window already has its track: its skin and title.
    if (thePlayer.state() != PlayerState::NoTrack) {
        view.showTrack();
        showDesktopTitle(thePlayer.title());
    }
    // The indicator begins at the left end of its track, so it has to be brought to the player's
    // volume.
    controls.placeVolumeIndicator(skin_layout::volumeIndicatorX(thePlayer.volume()));
    if (!ownPath.empty()) {
        // If this file is already playing, it is only probed and listed, not restarted; if the
        // player has stopped by now, it is opened and played again.
        addToPlayList(ownPath);
    }
}

// Opens without playing. A failure is reported and may erase the track from the list, which shifts
// the later ones down by one, so callers must not trust an old index after false.
bool ShellCore::openTrack(const std::string& path) {
    if (!thePlayer.open(path.c_str())) {
        view.reportFailure({ShellFailure::Kind::CannotPlay, path, thePlayer.openError()});
        list.dropOrMarkUnplayable(path);
        return false;
    }
    view.showTrack();
    return true;
}

bool ShellCore::addToPlayList(const std::string& path) {
    if (!list.accepts(path)) {
        return false;
    }
    const PlayerState state = thePlayer.state();
    // An idle player opens and plays the new track at once; otherwise the track is only probed,
    // and one that fails never enters the list.
    const bool opensNow = state == PlayerState::Stopped || state == PlayerState::NoTrack;
    if (!opensNow) {
        if (const OpenError error = thePlayer.probe(path.c_str()); error != OpenError::None) {
            view.reportFailure({ShellFailure::Kind::CannotPlay, path, error});
            return false;
        }
    }
    // Listed before opening, because openTrack() drops or marks a failed track by finding its path
    // in the list.
    list.append(path);
    if (opensNow) {
        // A track that cannot be played has been reported, and dropped or marked, by the
        // opening step.
        if (!openTrack(path)) {
            return false;
        }
        thePlayer.play();
    }
    return true;
}

void ShellCore::addPaths(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        for (const std::string& track : tracksAt(path)) {
            addToPlayList(track);
        }
    }
    notifyChanged(); // what follows the current track may have changed
}

void ShellCore::playTrack(int index) {
    thePlayer.stop();
    // trackPath() returns a copy, so the path outlives the list entry if openTrack() erases it.
    openTrack(list.trackPath(index));
    thePlayer.play();
}

void ShellCore::playFile(const std::string& path) {
    addPaths({path});
    const std::optional<int> index = list.indexOf(path);
    // A folder ends here: its tracks have been added, but the folder's own path is not in the
    // list.
    if (!index) {
        return;
    }
    // addPaths() may already have started this file on an idle player, and then it is not started
    // a second time.
    if (thePlayer.path() != path) {
        playTrack(*index);
    } else if (thePlayer.state() != PlayerState::Playing) {
        thePlayer.play();
    }
    view.redrawAll();
    notifyChanged();
}

bool ShellCore::onCommand(int id) {
    switch (id) {
    case command::kPrevious:
        previousTrack();
        break;
    case command::kPlay:
        thePlayer.play();
        break;
    case command::kPause:
        thePlayer.pause();
        break;
    case command::kStop:
        thePlayer.stop();
        break;
    case command::kNext:
        // Next redraws only when it has moved on.
        return nextTrack();
    case command::kOpen:
        view.showPlayListMenu(skin_layout::controlSpec(command::kOpen)->rect);
        break;
    case command::kLoop:
        loop = !loop;
        break;
    case command::kAbout:
        view.showAbout(thePlayer.infoText(), thePlayer.linkText());
        break;
    case command::kMinimize:
        view.minimize();
        break;
    case command::kExit:
        view.close();
        break;
    case command::kOpenFiles:
        openFiles();
        break;
    case command::kPlayThisItem:
    case command::kMoveUp:
    case command::kMoveDown:
    case command::kMoveToTop:
    case command::kMoveToBottom:
    case command::kRemoveItem:
        onItemCommand(id);
        break;
    case command::kSaveOriginalMp3:
        saveOriginalMp3();
        break;
    default:
        break;
    }
    view.redrawAll();
    notifyChanged();
    return false;
}

void ShellCore::onItemCommand(int id) {
    const int selected = list.selectedItem();
    if (selected < 0 || selected >= list.trackCount()) {
        return; // the selected track has been removed since its menu opened
    }
    switch (id) {
    case command::kPlayThisItem:
        playTrack(selected);
        break;
    case command::kMoveUp:
        // On the first track this asks for position -1, which moveSelected() ignores, as it does a
        // move down past the last track.
        list.moveSelected(selected - 1);
        break;
    case command::kMoveDown:
        list.moveSelected(selected + 1);
        break;
    case command::kMoveToTop:
        list.moveSelected(0);
        break;
    case command::kMoveToBottom:
        list.moveSelected(list.trackCount() - 1);
        break;
    case command::kRemoveItem:
        list.removeSelected();
        break;
    default:
        break;
    }
}

bool ShellCore::canGoNext() const {
    const std::optional<int> current = currentIndex();
    const std::optional<int> target = current ? list.nextOf(*current, loop) : std::nullopt;
    // A wrap onto the same track does not count: with one track and Loop on, the target is 0 and
    // so is the current track, giving false, though nextTrack() would still reopen it.
    return target && *target != *current;
}

bool ShellCore::canGoPrevious() const {
    const std::optional<int> current = currentIndex();
    const std::optional<int> target = current ? list.previousOf(*current, loop) : std::nullopt;
    return target && *target != *current;
}

bool ShellCore::previousTrack() {
    const std::optional<int> current = currentIndex();
    const std::optional<int> target = current ? list.previousOf(*current, loop) : std::nullopt;
    if (!target) {
        return false;
    }
    playTrack(*target); // Previous always plays, whatever the state was
    return false;
}

bool ShellCore::nextTrack() {
    const std::optional<int> current = currentIndex();
    std::optional<int> target = current ? list.nextOf(*current, loop) : std::nullopt;
    if (!target) {
        return false;
    }
    // Read before stop() changes it, since it decides whether the next track plays.
    const PlayerState before = thePlayer.state();
    thePlayer.stop();
    // A track that cannot be played is passed over: dropped, the one behind it takes its
    // place; marked, the next one is tried.
    bool opened = false;
    int at = *target;
    // The try count is fixed at the start, so with Loop on a list full of unplayable tracks is
    // walked once, not for ever.
    for (int tries = list.trackCount(); tries > 0 && !opened; --tries) {
        if (at >= list.trackCount()) {
            // Past the end, only Loop starts again from the top, and only if dropped tracks have
            // not emptied the list.
            if (!loop || list.trackCount() == 0) {
                break;
            }
            at = 0;
        }
        const std::string path = list.trackPath(at);
        opened = openTrack(path);
        // Listed paths are unique, so the same path at `at` means the track was marked and stayed.
        // In A, B, C with B failing at 1: if B is dropped, C moves to 1 and `at` stays; if B is
        // marked, `at` becomes 2, again C.
        if (!opened && list.trackPath(at) == path) {
            ++at;
        }
    }
    if (opened && before == PlayerState::Playing) {
        thePlayer.play(); // a stopped or paused player stays stopped
    }
    view.redrawAll();
    // True means there was a next track to try, not that one opened.
    return true;
}

void ShellCore::openFiles() {
    // Every selected file is added, in the dialog's order; there is no fixed name buffer that
    // a large selection could overflow.
    for (const std::string& file : view.askOpenFiles()) {
        addToPlayList(file);
    }
}

void ShellCore::saveOriginalMp3() {
    // Copied before the dialog opens, so a change to the list meanwhile cannot switch the source.
    const std::string source = list.selectedTrackPath();
    if (source.empty() || probeTrackFile(source.c_str()) != TrackFileKind::Wrapped) {
        return; // unreadable or plain: nothing to extract, nothing to say
    }
    const std::optional<std::string> destination = view.askSaveFile();
    if (!destination) {
        return;
    }
    switch (extractMp3Region(source.c_str(), destination->c_str())) {
    case ExtractResult::CannotCreate:
        view.reportFailure({ShellFailure::Kind::CannotCreate, *destination});
        break;
    case ExtractResult::WriteFailed:
        view.reportFailure({ShellFailure::Kind::ExtractionFailed, *destination});
        break;
    default:
        break;
    }
}

void ShellCore::seekToFraction(double fraction) {
    if (thePlayer.state() == PlayerState::NoTrack) {
        return;
    }
    thePlayer.seekTo(fraction);
    notifySeeked();
}

void ShellCore::seekToSeconds(double seconds) {
    const double duration = thePlayer.durationSeconds();
    // Written as !(duration > 0) so that NaN is turned away along with zero, before the division.
    if (thePlayer.state() == PlayerState::NoTrack || !(duration > 0)) {
        return;
    }
    // In a 200 second track, 250 gives 1.25 and is held to 1.0, the end; a negative time goes to
    // the start.
    thePlayer.seekTo(std::clamp(seconds / duration, 0.0, 1.0));
    tick(); // the time and the indicator show the new place at once
    notifySeeked();
}

void ShellCore::seekBy(double seconds) {
    // position() counts tenths of a second: at 123, a step of 5 asks for 12.3 + 5 = 17.3 seconds.
    seekToSeconds(thePlayer.position() / 10.0 + seconds);
}

int ShellCore::volumeLevel() const {
    return skin_layout::volumeLevel(thePlayer.volume());
}

void ShellCore::setVolumeLevel(int level) {
    // Clamped before the narrowing to 16 bits, where -100 would turn into 65436.
    const int clamped = std::clamp(level, 0, skin_layout::kMaxVolume);
    thePlayer.setVolume(static_cast<std::uint16_t>(clamped));
    notifyChanged();
    controls.placeVolumeIndicator(skin_layout::dragXForVolume(clamped));
}

// Unlike setVolumeLevel(), this does not place the indicator; ControlInput::dragTo() does so from
// the cursor.
void ShellCore::setDraggedVolume(int level) {
    thePlayer.setVolume(static_cast<std::uint16_t>(std::clamp(level, 0, skin_layout::kMaxVolume)));
    notifyChanged();
}

void ShellCore::tick() {
    view.scrollTitle();
    // The band levels are refreshed first, then the peaks kept in the same bands, and only then is
    // the spectrum painted.
    updateBandLevels(spectrumBands, thePlayer);
    updatePeakLevels(spectrumBands);
    view.paintSpectrum(spectrumBands, thePlayer.position());
    if (controls.seekDragging()) {
        return; // the indicator is the user's until the release
    }
    // A negative position would become a huge number as unsigned, so it is raised to 0 first.
    const auto position = static_cast<std::uint32_t>(std::max(thePlayer.position(), 0));
    view.paintTime(position);
    if (const std::optional<int> x =
            skin_layout::seekIndicatorX(position, thePlayer.durationSeconds())) {
        controls.placeSeekIndicator(*x);
    }
}

void ShellCore::notifyChanged() {
    if (onChanged && !closing) {
        onChanged();
    }
}

void ShellCore::notifySeeked() {
    if (onSeeked && !closing) {
        onSeeked(thePlayer.position() / 10.0);
    }
}

void ShellCore::shutDown() {
    // Set before stop(), so that a state change reported from inside it reaches neither the
    // callbacks nor drainEvents.
    closing = true;
    thePlayer.stop();
}

bool ShellCore::trackEnded() {
    // What follows a track is Next, as if the button had been pressed.
    return onCommand(command::kNext);
}

void ShellCore::stateChanged(PlayerState) {
    view.redrawAll();
    notifyChanged();
}

void ShellCore::drainPendingEvents() {
    if (!closing && drainEvents) {
        drainEvents();
    }
}

void ShellCore::titleChanged(const char* title) {
    showDesktopTitle(title);
    notifyChanged();
}

void ShellCore::showDesktopTitle(const char* fileName) {
    // Task bars and window lists show "Artist – Title" when the tags give both; the skin's own
    // title line keeps the file name.
    const std::string tagged = artistAndTitle(thePlayer.tags());
    view.showTitle(tagged.empty() ? fileName : tagged.c_str());
}

void ShellCore::playbackFailed(WaveStatus status) {
    view.redrawAll();
    view.reportFailure({ShellFailure::Kind::DeviceFailed, {}, OpenError::None, status});
}

// Only answers what would follow and changes neither list nor player. With one track and Loop on,
// the answer is that same track.
bool ShellCore::trackAfter(const char* current, char* next, std::size_t capacity) {
    const std::optional<int> index = list.indexOf(current);
    const std::optional<int> target = index ? list.nextOf(*index, loop) : std::nullopt;
    if (!target) {
        return false;
    }
    const std::string path = list.trackPath(*target);
    // The terminating zero needs room too: a path of 9 characters takes a capacity of at least 10.
    // A longer path is refused, not cut short.
    if (path.size() >= capacity) {
        return false;
    }
    std::memcpy(next, path.c_str(), path.size() + 1);
    return true;
}

void ShellCore::trackChanged() {
    view.showTrack();
    notifyChanged();
}
