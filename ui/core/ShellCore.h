#pragma once

#include "playback/Player.h"
#include "playback/PlayerListener.h"
#include "playback/SpectrumBands.h"
#include "ui/core/ControlInput.h"
#include "ui/core/PlayList.h"

#include <functional>
#include <string>
#include <vector>

class ShellView;

// Everything the window does that is not toolkit work, the same for every toolkit: the command
// dispatcher (ui/core/CommandId.h), opening tracks and reporting what fails, the play list and
// what follows a track, the volume, seeking, control input and the tick's work. The window, its
// menus and MPRIS all drive the player through it. It is the player's listener. UI thread only.
//
//   ShellCore core(player, view, drain);
//   core.addPaths({"/m/a.mp3", "/m/b.mp3"});  // both listed, a.mp3 plays
//   core.onCommand(command::kNext);           // b.mp3 plays
//   core.tick();                              // every 100 ms: title, spectrum, time, seek
class ShellCore final : public PlayerListener {
  public:
    // `view` is the toolkit's window; `drainEvents` dispatches the UI thread's waiting events
    // except the device's buffer completions (see PlayerListener::drainPendingEvents).
    ShellCore(Player& player, ShellView& view, std::function<void()> drainEvents);
    ShellCore(const ShellCore&) = delete;
    ShellCore& operator=(const ShellCore&) = delete;

    Player& player() { return thePlayer; }
    const Player& player() const { return thePlayer; }
    PlayList& playList() { return list; }
    const PlayList& playList() const { return list; }
    ControlInput& input() { return controls; }
    const ControlInput& input() const { return controls; }
    const SpectrumBands& bands() const { return spectrumBands; }

    // The player's own track (a wrapped file playing itself) and the volume are shown, and
    // `ownPath` is offered to the play list, so that a wrapped player file plays itself.
    void start(const std::string& ownPath);

    // The command dispatcher. True only for Next when another track has taken over.
    bool onCommand(int id);
    // Opens a track; the view rebuilds the window from it. A track that cannot be played is
    // reported (one box) and dropped from the play list, or marked when it is a wrapped file.
    bool openTrack(const std::string& path);
    // Appends an acceptable path that is not yet listed; when nothing plays, opens and plays it.
    // One added while another plays is tried first, so that what cannot play is reported now.
    // False when the path is refused or cannot be played.
    bool addToPlayList(const std::string& path);
    // Paths join the play list in the order given; a folder adds its MP3 files in name order.
    void addPaths(const std::vector<std::string>& paths);
    // A file asked for by name (MPRIS): it joins the play list and plays now.
    void playFile(const std::string& path);

    bool loopEnabled() const { return loop; }
    void setLoopEnabled(bool enabled) { loop = enabled; }
    // Whether Next and Previous would move to another track.
    bool canGoNext() const;
    bool canGoPrevious() const;

    // Seeks within the track: to a part of it (0 ... 1), to a time, or by a time from the
    // playing position. Nothing happens without a track of known length.
    void seekToFraction(double fraction);
    void seekToSeconds(double seconds);
    void seekBy(double seconds);
    // The volume, 0 ... 65535: both channels are set, the indicator follows.
    int volumeLevel() const;
    void setVolumeLevel(int level);
    // The volume while its indicator is dragged (the indicator is where the cursor put it).
    void setDraggedVolume(int level);

    // The 100 ms work: title scroll, spectrum, and (unless the seek indicator is being dragged)
    // the time and the seek indicator.
    void tick();

    // Told after what the desktop may show changed (state, track, title, volume, loop), and
    // after the position jumped (a seek), with the new position in seconds.
    void setChangeHandlers(std::function<void()> changed, std::function<void(double)> seeked) {
        onChanged = std::move(changed);
        onSeeked = std::move(seeked);
    }
    void notifyChanged();
    // The window is going: the player stops and nothing is reported any more.
    void shutDown();

    // What the player reports. A track's end runs Next: true when another track took over.
    bool trackEnded() override;
    void stateChanged(PlayerState state) override;
    void drainPendingEvents() override;
    void titleChanged(const char* title) override;
    void playbackFailed(WaveStatus status) override;
    // The play list's track after `current` (the first one when Loop is on and `current` is the
    // last), for the player's gapless hand-over: Next without a stop in between.
    bool trackAfter(const char* current, char* next, std::size_t capacity) override;
    void trackChanged() override;

  private:
    void showDesktopTitle(const char* fileName);
    bool previousTrack();
    bool nextTrack();
    void onItemCommand(int id);
    void openFiles();
    void saveOriginalMp3();
    void notifySeeked();
    // Stops, opens track `index` and plays it, whatever the state was.
    void playTrack(int index);
    std::optional<int> currentIndex() const { return list.indexOf(thePlayer.path()); }

    Player& thePlayer;
    ShellView& view;
    std::function<void()> drainEvents;
    PlayList list;
    ControlInput controls;
    SpectrumBands spectrumBands;
    bool loop = false;
    bool closing = false;
    std::function<void()> onChanged;
    std::function<void(double)> onSeeked;
};
