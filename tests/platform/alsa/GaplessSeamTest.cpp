// Two tracks of one format played as a play list through the real ALSA library into a "file"
// PCM set up by this test as "default" (its slave is "null", so no sound card is needed). The
// recording must hold both tracks back to back: the second joins the first one's stream, with
// no sample lost or added at the seam and the device opened once.
#include "platform/alsa/AlsaWaveOut.h"
#include "playback/Player.h"
#include "tests/platform/alsa/AlsaFileDevice.h"
#include "tests/playback/TestTracks.h"
#include "tests/support/FakePlayerListener.h"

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
        // A play list of the two tracks: the first, then the second, then the end.
        const std::string first = fixture(c.first);
        const std::string second = fixture(c.second);
        FakePlayerListener listener;
        listener.nextTrack = [&](const std::string& current) {
            return current == first ? second : std::string();
        };
        PumpPoster poster;
        {
            AlsaWaveOut device(poster);
            Player player(device, listener);
            ASSERT_TRUE(player.open(first.c_str()));
            player.play();
            ASSERT_EQ(player.state(), PlayerState::Playing);
            EXPECT_TRUE(poster.pumpUntil([&] { return player.state() == PlayerState::Stopped; }))
                << "the play list did not end";
            EXPECT_EQ(listener.changedTo.size(), 1u);
            EXPECT_EQ(listener.trackEnds, 1); // only at the end of the second track
            EXPECT_EQ(std::string(player.path()), second);
            EXPECT_TRUE(listener.failures.empty());
        }
        std::vector<std::uint8_t> expected = decodeAll(first);
        const std::vector<std::uint8_t> secondPcm = decodeAll(second);
        expected.insert(expected.end(), secondPcm.begin(), secondPcm.end());
        const std::vector<std::uint8_t> recorded = readFile(recordingFile().string());
        EXPECT_EQ(recorded.size(), expected.size());
        EXPECT_TRUE(recorded == expected) << "the recording differs from the two tracks";
    }
}

} // namespace
