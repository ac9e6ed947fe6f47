#pragma once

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

  protected:
    ~PlayerOwner() = default;
};
