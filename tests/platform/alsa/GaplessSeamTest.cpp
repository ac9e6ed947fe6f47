// Two tracks of one format played as a play list through the real ALSA library into a "file"
// PCM set up by this test as "default" (its slave is "null", so no sound card is needed). The
// recording must hold both tracks back to back: the second joins the first one's stream, with
// no sample lost or added at the seam and the device opened once.
#include "platform/alsa/AlsaWaveOut.h"
#include "playback/Player.h"
#include "tests/platform/alsa/AlsaFileDevice.h"
#include "tests/playback/TestTracks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

using testtracks::decodeAll;
using testtracks::fixture;
using testtracks::readFile;

namespace {

using alsatest::PumpPoster;
using alsatest::recordingFile;

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new alsatest::FileDeviceEnvironment);

// A play list of two tracks: `first`, then `second`, then the end.
class TwoTrackOwner final : public PlayerOwner {
  public:
    std::string first, second;
    int nextCommands = 0;
    int trackChanges = 0;
    std::intptr_t sendCommand(int) override {
        ++nextCommands;
        return 0;
    }
    void invalidate() override {}
    void drainPendingEvents() override {}
    void setTitle(const char*) override {}
    void playbackFailed(const char* message) override { ADD_FAILURE() << message; }
    bool trackAfter(const char* current, char* next, std::size_t capacity) override {
        if (first != current || second.size() >= capacity) {
            return false;
        }
        std::memcpy(next, second.c_str(), second.size() + 1);
        return true;
    }
    void trackChanged() override { ++trackChanges; }
};

TEST(GaplessSeam, TwoTracksOfOneFormatReachTheDeviceBackToBack) {
    struct Case {
        const char* first;
        const char* second;
    } cases[] = {
        // LAME-trimmed on both sides of the seam: the encoders' delay and padding are gone.
        {"l3-m1-44100-js-128-cbr-info.mp3", "l3-m1-44100-js-v2-vbr.mp3"},
        // Layer II into Layer III, 44.1 kHz stereo both.
        {"l2-m1-44100-st-192.mp2", "l3-m1-44100-js-128-cbr.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        std::filesystem::remove(recordingFile());
        TwoTrackOwner owner;
        owner.first = fixture(c.first);
        owner.second = fixture(c.second);
        PumpPoster poster;
        {
            AlsaWaveOut device(poster);
            Player player(device, owner);
            ASSERT_TRUE(player.open(owner.first.c_str()));
            player.play();
            ASSERT_EQ(player.state, PlayerState::Playing);
            EXPECT_TRUE(poster.pumpUntil([&] { return player.state == PlayerState::Stopped; }))
                << "the play list did not end";
            EXPECT_EQ(owner.trackChanges, 1);
            EXPECT_EQ(owner.nextCommands, 1); // only at the end of the second track
            EXPECT_EQ(std::string(player.path), owner.second);
        }
        std::vector<std::uint8_t> expected = decodeAll(owner.first);
        const std::vector<std::uint8_t> second = decodeAll(owner.second);
        expected.insert(expected.end(), second.begin(), second.end());
        const std::vector<std::uint8_t> recorded = readFile(recordingFile().string());
        EXPECT_EQ(recorded.size(), expected.size());
        EXPECT_TRUE(recorded == expected) << "the recording differs from the two tracks";
    }
}

} // namespace
