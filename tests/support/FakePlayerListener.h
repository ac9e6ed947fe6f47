#pragma once

#include "playback/PlayerListener.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The shell as the player sees it: records what it hears and answers as the test says.
class FakePlayerListener final : public PlayerListener {
  public:
    // Answers trackEnded (default: no other track takes over).
    std::function<bool()> onTrackEnded;
    // The gapless hand-over's next track after a path; empty (the default) for none.
    std::function<std::string(const std::string&)> nextTrack;
    std::function<void()> onTrackChanged;

    int trackEnds = 0;
    std::vector<PlayerState> states; // every state change, in order
    int drains = 0;
    std::string title;
    std::vector<std::string> changedTo; // the title at each trackChanged
    std::vector<WaveStatus> failures;

    bool trackEnded() override {
        ++trackEnds;
        return onTrackEnded ? onTrackEnded() : false;
    }
    void stateChanged(PlayerState state) override { states.push_back(state); }
    void titleChanged(const char* text) override { title = text; }
    void playbackFailed(WaveStatus status) override { failures.push_back(status); }
    void drainPendingEvents() override { ++drains; }
    bool trackAfter(const char* current, char* next, std::size_t capacity) override {
        const std::string path = nextTrack ? nextTrack(current) : std::string();
        if (path.empty() || path.size() >= capacity) {
            return false;
        }
        std::memcpy(next, path.c_str(), path.size() + 1);
        return true;
    }
    void trackChanged() override {
        changedTo.push_back(title);
        if (onTrackChanged) {
            onTrackChanged();
        }
    }
};
