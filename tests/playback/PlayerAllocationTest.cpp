// Playing must not allocate: every refill, restart and pause runs with the memory set up at
// construction and at open.
#include "playback/Player.h"
#include "tests/playback/FakeWaveOut.h"
#include "tests/playback/TestTracks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

namespace {

bool countingAllocations = false;
int allocations = 0;

// A device that keeps its queue in a fixed ring, so it allocates nothing itself.
class RingDevice final : public WaveOut {
  public:
    WaveOutClient* client = nullptr;
    WaveHeader* ring[64] = {};
    int head = 0;
    int tail = 0;

    int deviceCount() override { return 1; }
    int open(const WaveFormat&, WaveOutClient& owner) override {
        client = &owner;
        return kWaveOk;
    }
    int prepare(WaveHeader&) override { return kWaveOk; }
    int write(WaveHeader& header) override {
        header.flags |= kWaveInQueue;
        ring[tail++ % 64] = &header;
        return kWaveOk;
    }
    int unprepare(WaveHeader&) override { return kWaveOk; }
    int pause() override { return kWaveOk; }
    int restart() override { return kWaveOk; }
    int reset() override {
        // Everything queued is handed back; playOne() delivers it later, as posted messages.
        for (int i = head; i != tail; ++i) {
            ring[i % 64]->flags &= ~kWaveInQueue;
        }
        return kWaveOk;
    }
    int close() override { return kWaveOk; }
    std::uint32_t getVolume() override { return 0xFFFFFFFFu; }
    void setVolume(std::uint32_t) override {}

    // Hands the oldest buffer back straight away.
    void playOne() {
        WaveHeader* header = ring[head++ % 64];
        header->flags &= ~kWaveInQueue;
        client->waveDone(*header);
    }
};

TEST(PlayerAllocation, RefillsRestartsAndPausesAllocateNothing) {
    RingDevice device;
    FakeOwner owner;
    owner.commands.reserve(8); // the owner's own record of commands must not count
    auto player = std::make_unique<Player>(device, owner);
    const std::string track = testtracks::repeated("l3-m1-44100-js-128-cbr.mp3", 8);
    ASSERT_TRUE(player->open(track.c_str()));
    player->play();
    ASSERT_EQ(player->state, PlayerState::Playing);

    countingAllocations = true;
    for (int i = 0; i < 100 && device.head != device.tail; ++i) {
        device.playOne();
    }
    player->pause();
    player->resetPending = true;
    player->play(); // resume, dropping the queued audio
    for (int i = 0; i < 10 && device.head != device.tail; ++i) {
        device.playOne();
    }
    player->play(); // from the top
    for (int i = 0; i < 10 && device.head != device.tail; ++i) {
        device.playOne();
    }
    countingAllocations = false;
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(player->state, PlayerState::Playing);
    EXPECT_TRUE(owner.commands.empty()); // the track never ran out
}

} // namespace

void* operator new(std::size_t size) {
    if (countingAllocations) {
        ++allocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
