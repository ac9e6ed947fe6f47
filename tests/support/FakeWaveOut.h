#pragma once

#include "playback/WaveOut.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// A wave device driven by the test. Nothing plays by itself: the test has the device finish a
// queued buffer (finishOne) and delivers what it has handed back (deliver), like completions
// posted to the UI thread; playOne and playAll do both at once. Buffers dropped by reset() are
// handed back at once and delivered first. The queues are fixed rings, so that with `recording`
// off the device allocates nothing while playing.
class FakeWaveOut : public WaveOut {
  public:
    struct Written {
        WaveHeader* header;
        std::vector<std::uint8_t> bytes; // what the buffer held when it was queued
        std::intptr_t stamp;
    };

    // A queue of headers in a fixed ring (more than the player's 32 buffers).
    class Ring {
      public:
        static constexpr std::size_t kCapacity = 64;
        bool empty() const { return count == 0; }
        std::size_t size() const { return count; }
        WaveHeader* front() const { return slots[head]; }
        WaveHeader* back() const { return slots[(head + count - 1) % kCapacity]; }
        WaveHeader* at(std::size_t i) const { return slots[(head + i) % kCapacity]; }
        void push_back(WaveHeader* header) {
            if (count == kCapacity) {
                std::abort(); // more buffers than any player has: the test is broken
            }
            slots[(head + count++) % kCapacity] = header;
        }
        WaveHeader* pop_front() {
            WaveHeader* header = slots[head];
            head = (head + 1) % kCapacity;
            --count;
            return header;
        }
        void clear() { head = count = 0; }

      private:
        std::array<WaveHeader*, kCapacity> slots{};
        std::size_t head = 0;
        std::size_t count = 0;
    };

    int devices = 1;                        // what deviceCount() reports
    WaveStatus openResult = WaveStatus::Ok; // what open() answers (with devices >= 1)
    bool isOpen = false;
    bool paused = false;
    int opens = 0; // streams opened
    WaveFormat openedFormat;
    WaveOutClient* client = nullptr;
    Ring queue;    // with the device
    Ring returned; // handed back, not yet delivered
    std::uint32_t volume = 0xFFFFFFFFu;
    bool failed = false;         // refuses writes until closed
    bool failurePending = false; // waveFailed() not yet delivered
    // Off, the device keeps no record of writes and calls (and so allocates nothing).
    bool recording = true;
    std::vector<Written> written;   // every write, in order
    std::vector<std::string> calls; // open, pause, restart, reset, close

    int deviceCount() override { return devices; }
    WaveStatus open(const WaveFormat& format, WaveOutClient& owner) override {
        record("open");
        if (isOpen) {
            return WaveStatus::AlreadyOpen;
        }
        if (devices < 1) {
            return WaveStatus::NoDevice;
        }
        if (openResult != WaveStatus::Ok) {
            return openResult;
        }
        openedFormat = format;
        client = &owner;
        isOpen = true;
        paused = false;
        ++opens;
        return WaveStatus::Ok;
    }
    WaveStatus prepare(WaveHeader& header) override {
        header.flags |= kWavePrepared;
        return WaveStatus::Ok;
    }
    WaveStatus write(WaveHeader& header) override {
        if (!isOpen) {
            return WaveStatus::NotOpen;
        }
        if (failed) {
            return WaveStatus::DeviceLost;
        }
        header.flags = (header.flags & ~kWaveDone) | kWaveInQueue;
        queue.push_back(&header);
        if (recording) {
            written.push_back(
                {&header, std::vector<std::uint8_t>(header.data, header.data + header.bufferLength),
                 header.user});
        }
        return WaveStatus::Ok;
    }
    WaveStatus unprepare(WaveHeader& header) override {
        if (header.flags & kWaveInQueue) {
            return WaveStatus::StillQueued;
        }
        header.flags &= ~kWavePrepared;
        return WaveStatus::Ok;
    }
    WaveStatus pause() override {
        record("pause");
        paused = true;
        return WaveStatus::Ok;
    }
    WaveStatus restart() override {
        record("restart");
        paused = false;
        return WaveStatus::Ok;
    }
    WaveStatus reset() override {
        record("reset");
        while (!queue.empty()) {
            handBack();
        }
        return WaveStatus::Ok;
    }
    WaveStatus close() override {
        record("close");
        isOpen = false;
        failed = false;
        failurePending = false;
        queue.clear();
        returned.clear(); // completions of a closed stream are dropped
        client = nullptr;
        return WaveStatus::Ok;
    }
    std::uint32_t getVolume() override { return volume; }
    void setVolume(std::uint32_t value) override { volume = value; }

    // Finishes the oldest queued buffer (not while paused); it waits to be delivered.
    bool finishOne() {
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
        while (deliverOne()) {
        }
        if (failurePending && isOpen) {
            failurePending = false;
            client->waveFailed();
        }
    }
    // Hands the next buffer to the client: one already handed back, else the oldest playing
    // one; false when there is none or the device is paused.
    bool playOne() {
        if (returned.empty() && !finishOne()) {
            return false;
        }
        return deliverOne();
    }
    // Plays until nothing is left to hand back, at most `limit` buffers; returns the count.
    int playAll(int limit = 100000) {
        int played = 0;
        while (played < limit && playOne()) {
            ++played;
        }
        return played;
    }
    // Plays and delivers until the device is closed or nothing is queued.
    void runToEnd() {
        for (int guard = 0; guard < 100000 && isOpen; ++guard) {
            if (!finishOne()) {
                break;
            }
            deliver();
        }
    }
    std::size_t queued() const { return queue.size(); }
    int callCount(const std::string& name) const {
        int n = 0;
        for (const auto& c : calls) {
            n += c == name ? 1 : 0;
        }
        return n;
    }

  private:
    void record(const char* call) {
        if (recording) {
            calls.emplace_back(call);
        }
    }
    void handBack() {
        WaveHeader* header = queue.pop_front();
        header->flags = (header->flags & ~kWaveInQueue) | kWaveDone;
        returned.push_back(header);
    }
    bool deliverOne() {
        if (returned.empty() || !isOpen) {
            return false;
        }
        client->waveDone(*returned.pop_front());
        return true;
    }
};
