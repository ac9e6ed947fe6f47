#pragma once

#include "playback/PlayerListener.h"

// Passes what the player reports on to the window once there is one. The player is made, and a
// wrapped file starts playing, before the toolkit and the window are up, so that its sound does
// not wait for them. Until the window attaches, reports go nowhere: a player that has stopped
// by then (a device that failed, a track shorter than the start-up) is Stopped with its track,
// and the window, offered the same file, plays it again and reports what still fails.
class PlayerRelay final : public PlayerListener {
  public:
    // `target` gets every later report.
    void attach(PlayerListener& target) { receiver = &target; }
    void detach() { receiver = nullptr; }

    bool trackEnded() override { return receiver != nullptr && receiver->trackEnded(); }
    void stateChanged(PlayerState state) override;
    void titleChanged(const char* title) override;
    void playbackFailed(WaveStatus status) override;
    void drainPendingEvents() override;
    bool trackAfter(const char* current, char* next, std::size_t capacity) override;
    void trackChanged() override;

  private:
    PlayerListener* receiver = nullptr;
};
