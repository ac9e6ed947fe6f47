#pragma once

#include "playback/WaveOut.h"

#include <deque>

// A wave device that plays only when told: the test hands buffers back one by one, in queue
// order, exactly as a device finishing them would. Buffers dropped by reset() come back first.
class FakeWaveOut : public WaveOut {
  public:
    int devices = 1;
    bool isOpen = false;
    bool paused = false;
    int opens = 0;
    WaveFormat format;
    std::uint32_t volume = 0xFFFFFFFFu;

    int deviceCount() override { return devices; }
    int open(const WaveFormat& f, WaveOutClient& c) override;
    int prepare(WaveHeader& header) override;
    int write(WaveHeader& header) override;
    int unprepare(WaveHeader& header) override;
    int pause() override;
    int restart() override;
    int reset() override;
    int close() override;
    std::uint32_t getVolume() override { return volume; }
    void setVolume(std::uint32_t value) override { volume = value; }

    // Hands back the next buffer (one the reset returned, else the oldest playing one); false
    // when there is none or the device is paused.
    bool playOne();
    // Plays until nothing is left to hand back, at most `limit` buffers; returns the count.
    int playAll(int limit = 100000);
    std::size_t queued() const { return queue.size(); }

  private:
    WaveOutClient* client = nullptr;
    std::deque<WaveHeader*> queue;
    std::deque<WaveHeader*> returned;
};
