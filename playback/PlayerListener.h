#pragma once

#include "playback/WaveOut.h"

#include <cstddef>
#include <cstdint>

enum class PlayerState : std::int16_t {
    NoTrack = -1, // nothing loaded, or the last open failed
    Playing = 1,  // the device is open and buffers are queued
    Stopped = 2,  // a track is loaded, the device is closed
    Paused = 3,   // the device is open and paused
};

// What the player tells the shell that owns it. The player knows nothing of the shell's
// commands: the shell decides what follows a track's end. All calls come on the UI thread, some
// of them from inside the player's own calls (play, stop, a buffer coming back).
class PlayerListener {
  public:
    // The last buffer of the track has come back empty. The answer is needed at once: true when
    // the listener has moved on to another track (stopping this one itself); false leaves the
    // player to stop and rewind.
    virtual bool trackEnded() = 0;
    // The state has changed (`state` is the new one); position and controls need redrawing.
    virtual void stateChanged(PlayerState state) = 0;
    // The title of the track the player now has (its file name).
    virtual void titleChanged(const char* title) = 0;
    // Playing could not start, or has stopped, because of the sound device; `status` says why
    // (WaveStatus::DeviceLost once it stopped while playing). The player is Stopped when this
    // comes.
    virtual void playbackFailed(WaveStatus status) = 0;
    // Dispatches every event waiting for the UI thread except the device's buffer completions,
    // which are held back (the device being closed drops them; a device opened meanwhile still
    // gets all of its own, in order).
    virtual void drainPendingEvents() = 0;
    // Gapless play list: the track that follows `current` when it ends, written to `next` (room
    // for `capacity` bytes, terminator included); false when playback would end there or move
    // elsewhere. The default has none, so every track ends with trackEnded().
    virtual bool trackAfter(const char* current, char* next, std::size_t capacity) {
        (void)current;
        (void)next;
        (void)capacity;
        return false;
    }
    // The player has moved on to the next track without stopping (its first audio has been
    // played): path, texts and skin are the new track's. titleChanged has come already.
    virtual void trackChanged() {}

  protected:
    ~PlayerListener() = default;
};
