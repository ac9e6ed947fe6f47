#pragma once

#include <cstddef>
#include <cstdint>

// What the player needs from the window that owns it. All calls come on the UI thread.
class PlayerOwner {
  public:
    // The command the player sends when the last buffer of a track has come back empty.
    static constexpr int kNextCommand = 2004;

    // Runs a window command synchronously and returns its result. For kNextCommand, non-zero
    // means another track has taken over (this one is already stopped), 0 that playback ends.
    virtual std::intptr_t sendCommand(int command) = 0;
    // Has the whole window redrawn.
    virtual void invalidate() = 0;
    // Dispatches every event waiting for the UI thread except the device's buffer completions,
    // which are held back (the device being closed drops them; a device opened meanwhile still
    // gets all of its own, in order).
    virtual void drainPendingEvents() = 0;
    // Sets the main window's title (the track's file name).
    virtual void setTitle(const char* title) = 0;
    // Playing could not start or has stopped because of the sound device; `message` says why,
    // for the user. The player is Stopped (or still NoTrack) when this comes.
    virtual void playbackFailed(const char* message) = 0;
    // Gapless play list: the track that follows `current` when it ends, written to `next`
    // (room for `capacity` bytes, terminator included); false when playback would end there or
    // move elsewhere. The default has none, so every track ends with the kNextCommand hand-over.
    virtual bool trackAfter(const char* current, char* next, std::size_t capacity) {
        (void)current;
        (void)next;
        (void)capacity;
        return false;
    }
    // The player has moved on to the next track without stopping (the first audio of it has
    // been played): its path, texts and source are the new track's. The title is set already.
    virtual void trackChanged() {}

  protected:
    ~PlayerOwner() = default;
};
