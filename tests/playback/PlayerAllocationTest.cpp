// Playing must not allocate: every refill, restart and pause runs with the memory set up at
// construction and at open.
#include "playback/Player.h"
#include "tests/playback/TestTracks.h"
#include "tests/support/FakePlayerListener.h"
#include "tests/support/FakeWaveOut.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(PlayerAllocation, RefillsRestartsAndPausesAllocateNothing) {
    FakeWaveOut device;
    device.recording = false; // its queues are fixed rings: the device allocates nothing
    FakePlayerListener listener;
    listener.states.reserve(16); // the listener's own record must not count
    auto player = std::make_unique<Player>(device, listener);
    const std::string track = testtracks::repeated("l3-m1-44100-js-128-cbr.mp3", 8);
    ASSERT_TRUE(player->open(track.c_str()));
    player->play();
    ASSERT_EQ(player->state(), PlayerState::Playing);

    startCountingAllocations();
    for (int i = 0; i < 100 && device.playOne(); ++i) {
    }
    player->pause();
    player->dropQueuedAudioOnResume();
    player->play(); // resume, dropping the queued audio
    for (int i = 0; i < 10 && device.playOne(); ++i) {
    }
    player->play(); // from the top
    for (int i = 0; i < 10 && device.playOne(); ++i) {
    }
    player->seekTo(0.5); // and from the middle
    for (int i = 0; i < 10 && device.playOne(); ++i) {
    }
    EXPECT_EQ(stopCountingAllocations(), 0);
    EXPECT_EQ(player->state(), PlayerState::Playing);
    EXPECT_EQ(listener.trackEnds, 0); // the track never ran out
}

} // namespace
