#pragma once

#include "playback/PlayerOwner.h"
#include "playback/WaveOut.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// A wave device driven by the test: it "plays" a queued buffer when told to, and delivers what
// it has handed back when told to, like posted messages reaching the UI thread.
class FakeWaveOut final : public WaveOut {
  public:
    struct Written {
        WaveHeader* header;
        std::vector<std::uint8_t> bytes; // what the buffer held when it was queued
        std::intptr_t stamp;
    };

    int openResult = kWaveOk;
    bool isOpen = false;
    bool paused = false;
    WaveFormat openedFormat;
    WaveOutClient* client = nullptr;
    std::deque<WaveHeader*> queue;    // with the device
    std::deque<WaveHeader*> returned; // handed back, not yet delivered
    std::vector<Written> written;     // every write, in order
    std::vector<std::string> calls;   // open, pause, restart, reset, close
    std::uint32_t volume = 0xFFFFFFFFu;
    bool failed = false;         // refuses writes until closed
    bool failurePending = false; // waveFailed() not yet delivered

    int deviceCount() override { return 1; }
    int open(const WaveFormat& format, WaveOutClient& owner) override {
        calls.push_back("open");
        if (openResult != kWaveOk) {
            return openResult;
        }
        openedFormat = format;
        client = &owner;
        isOpen = true;
        return kWaveOk;
    }
    int prepare(WaveHeader& header) override {
        header.flags |= kWavePrepared;
        return kWaveOk;
    }
    int write(WaveHeader& header) override {
        if (failed) {
            return kWaveNoDevice;
        }
        header.flags = (header.flags & ~kWaveDone) | kWaveInQueue;
        queue.push_back(&header);
        written.push_back(
            {&header, std::vector<std::uint8_t>(header.data, header.data + header.bufferLength),
             header.user});
        return kWaveOk;
    }
    int unprepare(WaveHeader& header) override {
        if (header.flags & kWaveInQueue) {
            return 33;
        }
        header.flags &= ~kWavePrepared;
        return kWaveOk;
    }
    int pause() override {
        calls.push_back("pause");
        paused = true;
        return kWaveOk;
    }
    int restart() override {
        calls.push_back("restart");
        paused = false;
        return kWaveOk;
    }
    int reset() override {
        calls.push_back("reset");
        while (!queue.empty()) {
            handBack();
        }
        return kWaveOk;
    }
    int close() override {
        calls.push_back("close");
        isOpen = false;
        failed = false;
        failurePending = false;
        returned.clear(); // completions of a closed stream are dropped
        return kWaveOk;
    }
    std::uint32_t getVolume() override { return volume; }
    void setVolume(std::uint32_t value) override { volume = value; }

    // Plays the oldest queued buffer (not while paused).
    bool playOne() {
        if (paused || queue.empty()) {
            return false;
        }
        handBack();
        return true;
    }
    // The device stops working: every queued buffer goes back, the failure follows them.
    void fail() {
        failed = true;
        while (!queue.empty()) {
            handBack();
        }
        failurePending = true;
    }
    // Delivers the handed-back buffers, oldest first (a delivery may queue or stop), then a
    // failure.
    void deliver() {
        while (!returned.empty() && isOpen) {
            WaveHeader* header = returned.front();
            returned.pop_front();
            header->flags |= kWaveDone;
            client->waveDone(*header);
        }
        if (failurePending && isOpen) {
            failurePending = false;
            client->waveFailed();
        }
    }
    // Plays and delivers until the device is closed or nothing is queued.
    void runToEnd() {
        for (int guard = 0; guard < 100000 && isOpen; ++guard) {
            if (!playOne()) {
                break;
            }
            deliver();
        }
    }
    int callCount(const std::string& name) const {
        int n = 0;
        for (const auto& c : calls) {
            n += c == name ? 1 : 0;
        }
        return n;
    }

  private:
    void handBack() {
        WaveHeader* header = queue.front();
        queue.pop_front();
        header->flags &= ~kWaveInQueue;
        returned.push_back(header);
    }
};

// The window as the player sees it.
class FakeOwner final : public PlayerOwner {
  public:
    std::function<std::intptr_t(int)> onCommand; // default: no next track
    // The gapless hand-over's next track after a path; empty (the default) for none.
    std::function<std::string(const std::string&)> nextTrack;
    std::vector<int> commands;
    int invalidations = 0;
    int drains = 0;
    std::string title;
    std::vector<std::string> changedTo; // the player's path at each trackChanged
    std::function<void()> onTrackChanged;

    std::intptr_t sendCommand(int command) override {
        commands.push_back(command);
        return onCommand ? onCommand(command) : 0;
    }
    void invalidate() override { ++invalidations; }
    void drainPendingEvents() override { ++drains; }
    void setTitle(const char* text) override { title = text; }
    void playbackFailed(const char* message) override { failures.emplace_back(message); }
    std::vector<std::string> failures;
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
