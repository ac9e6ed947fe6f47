#include "playback/Player.h"
#include "tests/playback/PlayerTestPeer.h"
#include "tests/playback/TestTracks.h"
#include "tests/support/FakePlayerListener.h"
#include "tests/support/FakeWaveOut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

using testtracks::decodeAll;
using testtracks::fixture;
using testtracks::repeated;

namespace {

// MPEG-1 Layer II, 44.1 kHz stereo: 4608 bytes of PCM and 26.122 ms per frame, about 1.2 s.
constexpr const char* kShortTrack = "l2-m1-44100-st-192.mp2";
constexpr int kFrameBytes = 4608;

class PlayerTest : public ::testing::Test {
  protected:
    FakeWaveOut device;
    FakePlayerListener listener;
    std::unique_ptr<Player> player = std::make_unique<Player>(device, listener);

    // Four copies of the short track: more than the 32 buffers hold.
    static const std::string& longTrack() {
        static const std::string path = repeated(kShortTrack, 4);
        return path;
    }
    void openAndPlay(const std::string& path) {
        ASSERT_TRUE(player->open(path.c_str())) << path;
        player->play();
        ASSERT_EQ(player->state(), PlayerState::Playing);
    }
    // Everything the device was given, in order.
    std::vector<std::uint8_t> allWritten(std::size_t from = 0) const {
        std::vector<std::uint8_t> all;
        for (std::size_t i = from; i < device.written.size(); ++i) {
            all.insert(all.end(), device.written[i].bytes.begin(), device.written[i].bytes.end());
        }
        return all;
    }
    // Tenths of a second from the samples played: 1152 per frame at 44.1 kHz.
    static std::intptr_t stampAfterFrames(std::uint32_t frames) {
        return static_cast<std::intptr_t>(std::uint64_t(frames) * 1152 * 10 / 44100);
    }
};

TEST_F(PlayerTest, TransportIsIgnoredWithoutATrack) {
    player->play();
    player->pause();
    player->stop();
    EXPECT_EQ(player->state(), PlayerState::NoTrack);
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(PlayerTest, FailedOpenLeavesNoTrackAndKeepsTheLastTexts) {
    const std::string good = fixture("l3-m1-44100-js-128-cbr.mp3");
    ASSERT_TRUE(player->open(good.c_str()));
    EXPECT_FALSE(player->open("/nonexistent/track.mp3"));
    EXPECT_EQ(player->state(), PlayerState::NoTrack);
    EXPECT_EQ(std::string(player->path()), good);
    EXPECT_STREQ(player->sampleRateText(), "44.1");
    player->play();
    EXPECT_TRUE(device.calls.empty());
}

struct OpenCase {
    const char* file;
    const char* rateText;
    const char* bitrateText;
    int channels;
    int sampleRate;
};

TEST(PlayerOpen, SetsTextsFormatAndTitle) {
    const OpenCase cases[] = {
        {"l3-m1-44100-js-128-cbr.mp3", "44.1", "128", 2, 44100},
        {"l3-m1-44100-js-128-cbr-info.mp3", "44.1", "128", 2, 44100}, // "Info", not "Xing"
        {"l3-m1-44100-js-v2-vbr.mp3", "44.1", "VBR", 2, 44100},
        {"l3-m1-48000-js-128-cbr.mp3", "48.0", "128", 2, 48000},
        {"l3-m1-32000-mono-320-cbr.mp3", "32.0", "320", 1, 32000},
        {"l3-m2-22050-js-64-cbr.mp3", "22.1", "64", 2, 22050},
        {"l3-m25-11025-js-32-cbr.mp3", "11.0", "32", 2, 11025},
        {"l2-m1-44100-st-192.mp2", "44.1", "192", 2, 44100},
        {"l2-m1-32000-st-384.mp2", "32.0", "384", 2, 32000},
        {"ff-m1-44100-js-v4-vbr.mp3", "44.1", "VBR", 2, 44100}, // ffmpeg's stereo Xing frame
        {"ff-m1-48000-st-192-cbr.mp3", "48.0", "192", 2, 48000},
        {"l3-m1-44100-js-v2-vbri.mp3", "44.1", "VBR", 2, 44100},
        {"short-1-frames-id3v23.mp3", "44.1", "128", 2, 44100},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.file);
        FakeWaveOut device;
        FakePlayerListener listener;
        auto player = std::make_unique<Player>(device, listener);
        ASSERT_TRUE(player->open(fixture(c.file).c_str()));
        EXPECT_EQ(player->state(), PlayerState::Stopped);
        EXPECT_STREQ(player->sampleRateText(), c.rateText);
        EXPECT_STREQ(player->bitrateText(), c.bitrateText);
        EXPECT_EQ(listener.title, c.file);
        EXPECT_EQ(player->format().channelCount, c.channels);
        EXPECT_EQ(player->format().sampleRate, c.sampleRate);
        EXPECT_EQ(player->format().bitsPerSample, 16);
    }
}

TEST(TrackTitle, IsTheLastPathComponent) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Music\\a.mp3", "a.mp3"}, {"D:x.mp3", "x.mp3"}, {"plain.mp3", "plain.mp3"},
        {"/home/u/b.mp3", "b.mp3"},    {"music/dir/", ""},   {"", ""},
    };
    for (const auto& [path, title] : cases) {
        EXPECT_EQ(trackTitle(path), title) << path;
        EXPECT_STREQ(trackTitle(path).data(), title) << path; // still NUL-terminated
    }
}

TEST(WaveFormatTest, FollowsChannelsRateAndWidth) {
    const WaveFormat stereo = pcmFormat(2, 44100, 16);
    EXPECT_EQ(stereo.formatTag, 1);
    EXPECT_EQ(stereo.channels, 2);
    EXPECT_EQ(stereo.samplesPerSecond, 44100u);
    EXPECT_EQ(stereo.averageBytesPerSecond, 176400u);
    EXPECT_EQ(stereo.blockAlign, 4);
    EXPECT_EQ(stereo.bitsPerSample, 16);
    EXPECT_EQ(stereo.extraSize, 0);
    const WaveFormat mono = pcmFormat(1, 22050, 16);
    EXPECT_EQ(mono.channels, 1);
    EXPECT_EQ(mono.averageBytesPerSecond, 44100u);
    EXPECT_EQ(mono.blockAlign, 2);
}

TEST(WaveStatusText, EveryStatusSaysSomethingOfItsOwn) {
    const WaveStatus all[] = {
        WaveStatus::Ok,          WaveStatus::NoDevice,   WaveStatus::BadFormat,
        WaveStatus::AlreadyOpen, WaveStatus::NotOpen,    WaveStatus::StillQueued,
        WaveStatus::QueueFull,   WaveStatus::DeviceLost, WaveStatus::NoOutputThread,
    };
    std::set<std::string> texts;
    for (const WaveStatus status : all) {
        const std::string text = waveStatusText(status);
        EXPECT_FALSE(text.empty()) << static_cast<int>(status);
        EXPECT_TRUE(texts.insert(text).second) << text;
    }
}

// A seek lands on the frame holding the sample at that fraction of the track, and the
// position shows that sample at once. Playing, the queued audio goes and the returned buffers
// refill from there; paused, the queue waits for the resume; stopped, Play starts there.
TEST_F(PlayerTest, SeekToGoesToTheFrameOfThatFractionOfTheTrack) {
    const std::string track = longTrack();
    ASSERT_TRUE(player->open(track.c_str()));
    const TrackSource& source = PlayerTestPeer::source(*player);
    const std::uint64_t samples = player->totalSamples();
    const std::uint64_t perFrame = std::uint64_t(source.stream().samplesPerFrame());
    ASSERT_GT(samples, 0u);
    struct Case {
        const char* name;
        double fraction;
        std::uint64_t sample;
    };
    const Case cases[] = {
        {"start", 0.0, 0},
        {"before the start", -0.5, 0},
        {"middle", 92.0 / 185, static_cast<std::uint64_t>(92.0 / 185 * double(samples))},
        {"end", 1.0, samples},
        {"past the end", 3.0, samples},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->stop();
        player->play();
        device.calls.clear();
        player->seekTo(c.fraction);
        EXPECT_EQ(source.frameIndex(), c.sample / perFrame);
        EXPECT_EQ(player->position(), static_cast<std::int32_t>(c.sample * 10 / 44100));
        EXPECT_EQ(device.calls, std::vector<std::string>{"reset"});
        EXPECT_EQ(device.queued(), 0u);
        EXPECT_EQ(player->state(), PlayerState::Playing);
    }

    player->pause();
    device.calls.clear();
    player->seekTo(0.5);
    EXPECT_TRUE(device.calls.empty()) << "paused, the queue waits for the resume";
    EXPECT_EQ(player->state(), PlayerState::Paused);

    player->stop();
    player->seekTo(0.5);
    const std::int32_t middle = player->position();
    EXPECT_GT(middle, 0);
    const std::size_t writes = device.written.size();
    player->play();
    ASSERT_GT(device.written.size(), writes);
    // The first buffer's stamp is where it ends: a few frames after the seek's target.
    EXPECT_GE(device.written[writes].stamp, middle) << "Play starts where the seek went";
    EXPECT_LT(device.written[writes].stamp, middle + 5);
}

TEST_F(PlayerTest, SeekWithoutATrackDoesNothing) {
    player->seekTo(0.5);
    EXPECT_EQ(player->position(), 0);
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(PlayerTest, VolumeIsTheSameOnBothChannels) {
    player->setVolume(0x03A8);
    EXPECT_EQ(device.volume, 0x03A803A8u);
    EXPECT_EQ(player->volume(), 0x03A803A8u);
    player->setVolume(0xFFFF);
    EXPECT_EQ(device.volume, 0xFFFFFFFFu);
}

TEST_F(PlayerTest, PlayOpensTheDeviceWithTheTrackFormat) {
    openAndPlay(fixture(kShortTrack));
    EXPECT_EQ(device.openedFormat.channels, 2);
    EXPECT_EQ(device.openedFormat.samplesPerSecond, 44100u);
    EXPECT_EQ(device.openedFormat.averageBytesPerSecond, 176400u);
    EXPECT_EQ(device.openedFormat.blockAlign, 4);
    EXPECT_EQ(device.client, player.get());
}

TEST_F(PlayerTest, DeviceThatDoesNotOpenLeavesThePlayerStoppedAndSaysWhy) {
    ASSERT_TRUE(player->open(fixture(kShortTrack).c_str()));
    device.openResult = WaveStatus::NoDevice;
    EXPECT_EQ(PlayerTestPeer::start(*player), WaveStatus::NoDevice);
    EXPECT_TRUE(listener.failures.empty()) << "start() alone reports nothing";
    player->play();
    EXPECT_EQ(player->state(), PlayerState::Stopped);
    EXPECT_TRUE(device.written.empty());
    ASSERT_EQ(listener.failures.size(), 1u);
    device.openResult = WaveStatus::BadFormat;
    player->play();
    EXPECT_EQ(listener.failures,
              (std::vector<WaveStatus>{WaveStatus::NoDevice, WaveStatus::BadFormat}))
        << "a refused format says so";
}

// The device stops working while a track plays (or is paused): every buffer comes back, then
// the failure. The player stops once, rewound, with the device closed and the owner told; Play
// opens the device again and plays from the top.
TEST_F(PlayerTest, DeviceFailureStopsOnceAndPlayStartsAgain) {
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        listener.failures.clear();
        device.calls.clear();
        openAndPlay(longTrack());
        for (int i = 0; i < 40; ++i) {
            device.finishOne();
            device.deliver();
        }
        if (paused) {
            player->pause();
        }
        const std::size_t writesBefore = device.written.size();
        device.fail();
        device.deliver();
        EXPECT_EQ(player->state(), PlayerState::Stopped);
        EXPECT_EQ(player->position(), 0);
        EXPECT_FALSE(device.isOpen);
        EXPECT_EQ(device.written.size(), writesBefore) << "nothing is written to a failed device";
        EXPECT_EQ(listener.failures, std::vector<WaveStatus>{WaveStatus::DeviceLost});
        for (int i = 0; i < WaveBuffer::kCount; ++i) {
            EXPECT_EQ(PlayerTestPeer::header(*player, i).flags & kWaveInQueue, 0u);
        }

        player->play();
        EXPECT_EQ(player->state(), PlayerState::Playing);
        EXPECT_EQ(device.callCount("open"), 2);
        EXPECT_EQ(allWritten(writesBefore).size() > 0, true);
        const std::vector<std::uint8_t> fromTheTop = allWritten(writesBefore);
        const std::vector<std::uint8_t> track = decodeAll(longTrack());
        ASSERT_GE(track.size(), fromTheTop.size());
        EXPECT_TRUE(std::equal(fromTheTop.begin(), fromTheTop.end(), track.begin()));
        player->stop();
    }
}

// A write refused before the failure itself has been delivered stops the player just the same,
// and the failure that follows is not reported a second time.
TEST_F(PlayerTest, RefusedWriteStopsThePlayerOnce) {
    openAndPlay(longTrack());
    device.fail();
    device.deliver(); // the first buffer back is refilled, its write refused
    EXPECT_EQ(player->state(), PlayerState::Stopped);
    EXPECT_FALSE(device.isOpen);
    EXPECT_EQ(listener.failures, std::vector<WaveStatus>{WaveStatus::DeviceLost});
}

TEST_F(PlayerTest, StartPrimesAll32BuffersInOrderAboveTheThreshold) {
    openAndPlay(longTrack());
    ASSERT_EQ(device.written.size(), 32u);
    std::uint32_t frames = 0;
    for (int i = 0; i < 32; ++i) {
        SCOPED_TRACE(i);
        const auto& w = device.written[i];
        EXPECT_EQ(w.header, &PlayerTestPeer::header(*player, i));
        EXPECT_EQ(w.header->data, PlayerTestPeer::slice(*player, i));
        EXPECT_GT(w.bytes.size(), 8192u);
        EXPECT_LE(w.bytes.size(), 8192u + kFrameBytes);
        frames += static_cast<std::uint32_t>(w.bytes.size() / kFrameBytes);
        EXPECT_EQ(w.stamp, stampAfterFrames(frames));
    }
    EXPECT_EQ(player->position(), 0);
    const std::vector<std::uint8_t> pcm = decodeAll(longTrack());
    const std::vector<std::uint8_t> written = allWritten();
    ASSERT_LE(written.size(), pcm.size());
    EXPECT_TRUE(std::equal(written.begin(), written.end(), pcm.begin()));
}

TEST_F(PlayerTest, ReturnedBufferSetsThePositionAndIsRefilledAtTheBack) {
    openAndPlay(longTrack());
    ASSERT_TRUE(device.finishOne());
    device.deliver();
    EXPECT_EQ(player->position(), device.written[0].stamp);
    ASSERT_EQ(device.written.size(), 33u);
    EXPECT_EQ(device.written[32].header, &PlayerTestPeer::header(*player, 0));
    EXPECT_GT(device.written[32].stamp, device.written[31].stamp);
    EXPECT_EQ(device.queue.back(), &PlayerTestPeer::header(*player, 0));
}

TEST_F(PlayerTest, ReturnedBufferFeedsTheAnalyserBeforeTheRefill) {
    openAndPlay(longTrack());
    player->transformPlayedAudio({}); // the primed buffers' samples are taken
    ASSERT_TRUE(device.finishOne());
    device.deliver();
    EXPECT_TRUE(player->spectrumDataReady());
    // The newest history samples are the played buffer's channel averages.
    const auto& played = device.written[0].bytes;
    const int frames = static_cast<int>(played.size() / 4);
    std::vector<std::int16_t> samples(played.size() / 2);
    std::memcpy(samples.data(), played.data(), played.size());
    const double* history = player->analyzer().history.get();
    for (int i = 0; i < frames; ++i) {
        ASSERT_EQ(history[8192 - frames + i], (samples[2 * i] + samples[2 * i + 1]) / 2) << i;
    }
}

TEST_F(PlayerTest, PlayWhilePlayingRestartsTheTrackWithoutClosing) {
    openAndPlay(longTrack());
    for (int i = 0; i < 3; ++i) {
        device.finishOne();
        device.deliver();
    }
    const std::int32_t before = player->position();
    const std::size_t writes = device.written.size();
    player->play();
    EXPECT_EQ(device.callCount("reset"), 1);
    EXPECT_EQ(device.callCount("close"), 0);
    EXPECT_EQ(device.returned.size(), 32u);
    for (int i = 0; i < WaveBuffer::kCount; ++i) {
        EXPECT_EQ(PlayerTestPeer::header(*player, i).user, WaveBuffer::kNoStamp);
    }
    device.deliver();
    EXPECT_EQ(player->position(), before); // unstamped buffers leave it
    ASSERT_EQ(device.written.size(), writes + 32);
    EXPECT_EQ(device.written[writes].bytes, device.written[0].bytes); // from the top again
    EXPECT_EQ(device.written[writes].stamp, device.written[0].stamp);
    EXPECT_EQ(player->state(), PlayerState::Playing);
}

TEST_F(PlayerTest, PauseAndPlayResumeWithoutDiscarding) {
    openAndPlay(longTrack());
    player->pause();
    EXPECT_EQ(player->state(), PlayerState::Paused);
    EXPECT_FALSE(device.finishOne());
    player->pause(); // a toggle
    EXPECT_EQ(player->state(), PlayerState::Playing);
    player->pause();
    player->play(); // Play resumes as well
    EXPECT_EQ(player->state(), PlayerState::Playing);
    EXPECT_EQ(device.callCount("reset"), 0);
    EXPECT_EQ(device.queue.size(), 32u);
    EXPECT_EQ(device.calls,
              (std::vector<std::string>{"open", "pause", "restart", "pause", "restart"}));
}

TEST_F(PlayerTest, ResumeAfterAnIndicatorDragDiscardsTheQueuedAudio) {
    openAndPlay(longTrack());
    player->pause();
    player->dropQueuedAudioOnResume();
    player->play();
    EXPECT_FALSE(player->dropsQueuedAudioOnResume());
    EXPECT_EQ(device.calls, (std::vector<std::string>{"open", "pause", "reset", "restart"}));
    EXPECT_EQ(device.returned.size(), 32u);
    device.deliver();
    // Refilled from where decoding had got to, not from the top.
    ASSERT_EQ(device.written.size(), 64u);
    EXPECT_GT(device.written[32].stamp, device.written[31].stamp);
}

TEST_F(PlayerTest, PauseClearsAPendingReset) {
    openAndPlay(longTrack());
    player->dropQueuedAudioOnResume();
    player->pause();
    EXPECT_FALSE(player->dropsQueuedAudioOnResume());
    player->pause();
    EXPECT_EQ(device.callCount("reset"), 0);
}

TEST_F(PlayerTest, StopWhilePausedThenPlayStartsFromTheBeginning) {
    openAndPlay(longTrack());
    for (int i = 0; i < 5; ++i) {
        device.finishOne();
        device.deliver();
    }
    ASSERT_GT(player->position(), 0);
    player->pause();
    player->stop();
    EXPECT_EQ(device.calls,
              (std::vector<std::string>{"open", "pause", "restart", "reset", "close"}));
    EXPECT_EQ(player->state(), PlayerState::Stopped);
    EXPECT_EQ(player->position(), 0);
    EXPECT_EQ(listener.drains, 1);
    for (int i = 0; i < WaveBuffer::kCount; ++i) {
        EXPECT_EQ(PlayerTestPeer::header(*player, i).flags & (kWavePrepared | kWaveInQueue), 0u);
    }
    const std::size_t writes = device.written.size();
    player->play();
    EXPECT_EQ(player->position(), 0);
    ASSERT_EQ(device.written.size(), writes + 32);
    EXPECT_EQ(device.written[writes].bytes, device.written[0].bytes);
    EXPECT_EQ(device.written[writes].stamp, device.written[0].stamp);
}

TEST_F(PlayerTest, StopFromPlayingRewindsAndClosesTheDevice) {
    openAndPlay(longTrack());
    player->stop();
    EXPECT_EQ(device.calls, (std::vector<std::string>{"open", "reset", "close"}));
    EXPECT_EQ(PlayerTestPeer::source(*player).frameIndex(), 0u);
    EXPECT_FALSE(device.isOpen);
    player->stop(); // nothing more when stopped
    EXPECT_EQ(device.callCount("close"), 1);
}

TEST_F(PlayerTest, TrackEndWithoutANextTrackStopsAndRewinds) {
    const std::string track = fixture(kShortTrack);
    openAndPlay(track);
    EXPECT_LT(device.written.size(), 32u); // the whole track fits in the ring
    EXPECT_EQ(listener.trackEnds, 0);      // ending while priming is not the end yet
    device.runToEnd();
    EXPECT_EQ(listener.trackEnds, 1);
    EXPECT_EQ(player->state(), PlayerState::Stopped);
    EXPECT_EQ(player->position(), 0);
    EXPECT_FALSE(device.isOpen);
    // Opened, played, stopped by the end: each change told once, the last one after the rewind.
    EXPECT_EQ(listener.states, (std::vector<PlayerState>{PlayerState::Stopped, PlayerState::Playing,
                                                         PlayerState::Stopped}));
    EXPECT_EQ(PlayerTestPeer::source(*player).frameIndex(), 0u);
    EXPECT_EQ(allWritten(), decodeAll(track));
    EXPECT_FALSE(allWritten().empty());

    player->play(); // and Play starts it again
    EXPECT_EQ(player->state(), PlayerState::Playing);
    EXPECT_EQ(device.callCount("open"), 2);
}

TEST_F(PlayerTest, TrackEndWithANextTrackLeavesItToTheWindow) {
    const std::string next = fixture("l3-m1-44100-js-128-cbr.mp3");
    listener.onTrackEnded = [&] {
        player->stop();
        player->open(next.c_str());
        player->play();
        return true;
    };
    openAndPlay(fixture(kShortTrack));
    for (int guard = 0; guard < 1000 && listener.trackEnds == 0; ++guard) {
        ASSERT_TRUE(device.finishOne());
        device.deliver();
    }
    ASSERT_EQ(listener.trackEnds, 1);
    EXPECT_EQ(device.callCount("close"), 1); // by stop(), not again after the answer
    EXPECT_EQ(device.callCount("open"), 2);
    EXPECT_TRUE(device.isOpen);
    EXPECT_EQ(player->state(), PlayerState::Playing);
    EXPECT_EQ(std::string(player->path()), next);
}

// Gapless play list: a next track of the device's format joins the stream in the buffer where
// the first one ends. The device stays open, the PCM of both follows back to back, and the
// window hears of the new track when the buffer holding its first audio comes back.
TEST_F(PlayerTest, ANextTrackOfTheSameFormatJoinsTheStream) {
    const std::string first = fixture(kShortTrack);                  // Layer II, 44.1 kHz stereo
    const std::string second = fixture("l3-m1-44100-js-v2-vbr.mp3"); // Layer III, LAME-trimmed
    listener.nextTrack = [&](const std::string& current) {
        return current == first ? second : std::string();
    };
    const std::vector<std::uint8_t> firstPcm = decodeAll(first);
    std::size_t playedAtChange = 0;
    listener.onTrackChanged = [&] {
        std::size_t queued = 0;
        for (std::size_t i = 0; i < device.queue.size(); ++i) {
            queued += device.queue.at(i)->bufferLength;
        }
        playedAtChange = allWritten().size() - queued;
        EXPECT_EQ(std::string(player->path()), second);
    };
    openAndPlay(first);
    device.runToEnd();

    EXPECT_EQ(device.callCount("open"), 1);
    std::vector<std::uint8_t> expected = firstPcm;
    const std::vector<std::uint8_t> secondPcm = decodeAll(second);
    expected.insert(expected.end(), secondPcm.begin(), secondPcm.end());
    EXPECT_EQ(allWritten(), expected);
    EXPECT_EQ(listener.changedTo, std::vector<std::string>{"l3-m1-44100-js-v2-vbr.mp3"});
    EXPECT_GT(playedAtChange, firstPcm.size()); // the seam's buffer has played...
    EXPECT_LE(playedAtChange, firstPcm.size() + WaveBuffer::kRefillThreshold + kFrameBytes);
    // ...and the second track ends the stream as a last track does.
    EXPECT_EQ(listener.trackEnds, 1);
    EXPECT_EQ(player->state(), PlayerState::Stopped);
}

// Joined tracks shorter than the device's queue end before their first audio is heard. The
// one waiting to be shown keeps its name until then: a track after it, joining the stream or
// not, must not take its place, or the window shows the wrong track and Next, at the end,
// passes over the track after it.
TEST_F(PlayerTest, ShortJoinedTracksAreShownInTurn) {
    const std::string first = fixture(kShortTrack); // each about 1.2 s: the queue holds more
    const std::string second = fixture("l3-m1-44100-js-128-cbr.mp3");
    struct Case {
        const char* what;
        std::string third;
        bool thirdJoins;
    } cases[] = {
        {"then another format", fixture("l2-m1-48000-js-128.mp2"), false},
        {"then the same format", fixture("l3-m1-44100-st-96-cbr.mp3"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWaveOut freshDevice;
        FakePlayerListener freshListener;
        auto p = std::make_unique<Player>(freshDevice, freshListener);
        freshListener.nextTrack = [&](const std::string& current) {
            return current == first ? second : current == second ? c.third : std::string();
        };
        ASSERT_TRUE(p->open(first.c_str()));
        p->play();
        freshDevice.runToEnd();
        std::vector<std::string> joined = {second};
        if (c.thirdJoins) {
            joined.push_back(c.third);
        }
        std::vector<std::string> shown;
        std::vector<std::uint8_t> expected = decodeAll(first);
        for (const std::string& path : joined) {
            shown.emplace_back(trackTitle(path));
            const std::vector<std::uint8_t> pcm = decodeAll(path);
            expected.insert(expected.end(), pcm.begin(), pcm.end());
        }
        EXPECT_EQ(freshListener.changedTo, shown);
        EXPECT_EQ(freshListener.trackEnds, 1);
        // Next goes on from the last track that played.
        EXPECT_EQ(std::string(p->path()), joined.back());
        std::vector<std::uint8_t> written;
        for (const auto& w : freshDevice.written) {
            written.insert(written.end(), w.bytes.begin(), w.bytes.end());
        }
        EXPECT_EQ(written, expected);
    }
}

// A chain of joined tracks each shorter than the queue: the buffers that come back while a
// track waits to be shown wait for the track after it, so the queue is full again once it is
// shown, and it runs down only at the end of the last track (a queue that shrank for good would
// leave a few buffers to carry the rest of the list, and a real-time sink would run dry).
TEST_F(PlayerTest, TheQueueStaysFullThroughAChainOfShortJoinedTracks) {
    const std::vector<std::string> chain = {
        fixture(kShortTrack),
        fixture("l3-m1-44100-js-128-cbr.mp3"),
        fixture("l3-m1-44100-st-96-cbr.mp3"),
        fixture("l3-m1-44100-dual-128-cbr.mp3"),
        fixture("l3-m1-44100-js-v2-vbr.mp3"),
        fixture("l3-m1-44100-js-200-free.mp3"),
    };
    listener.nextTrack = [&](const std::string& current) {
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            if (current == chain[i]) {
                return chain[i + 1];
            }
        }
        return std::string();
    };
    openAndPlay(chain[0]);
    std::vector<std::uint8_t> expected;
    for (const std::string& path : chain) {
        const std::vector<std::uint8_t> pcm = decodeAll(path);
        expected.insert(expected.end(), pcm.begin(), pcm.end());
    }
    // While a short track waits to be shown the queue dips (the track after it cannot join
    // yet); once it is shown the queue is full again, so it runs down for good only at the end.
    std::size_t sinceFull = 0;
    std::size_t smallest = WaveBuffer::kCount;
    while (device.playOne()) {
        sinceFull = device.queued() == std::size_t(WaveBuffer::kCount) ? 0 : sinceFull + 1;
        smallest = std::min(smallest, device.queued());
    }
    EXPECT_LE(sinceFull, std::size_t(WaveBuffer::kCount));
    EXPECT_EQ(smallest, 0u);
    EXPECT_EQ(listener.changedTo.size(), chain.size() - 1);
    EXPECT_EQ(allWritten(), expected);
    EXPECT_EQ(player->state(), PlayerState::Stopped);
}

// The tags the player shows are the shown track's: when the next track joins the stream, the
// source has opened it long before its audio is heard, and its tags come with it.
TEST_F(PlayerTest, TheTagsFollowTheTrackShown) {
    const std::string first = fixture("tag-v22-pic.mp3"); // both 44.1 kHz stereo, 12 frames
    const std::string second = fixture("tag-v24-footer.mp3");
    listener.nextTrack = [&](const std::string& current) {
        return current == first ? second : std::string();
    };
    std::vector<std::string> titlesAtChange;
    listener.onTrackChanged = [&] { titlesAtChange.push_back(player->tags().title); };
    openAndPlay(first); // primed: the second track already feeds the device
    EXPECT_EQ(player->tags().title, "Twenty-Two");
    EXPECT_EQ(player->tags().cover.bytes.size(), 132u);
    while (device.playOne()) {
        ASSERT_EQ(player->tags().title,
                  std::string(player->path()) == first ? "Twenty-Two" : "Vier \u2013 4");
    }
    EXPECT_EQ(titlesAtChange, std::vector<std::string>{"Vier \u2013 4"});
    EXPECT_EQ(player->tags().artists, (std::vector<std::string>{"Alpha", "Beta"}));
}

// A next track of another format, or one that does not play, does not join: the track ends as
// before, the queued audio plays out and Next goes to the window, with the source untouched.
TEST_F(PlayerTest, ANextTrackThatCannotJoinEndsTheTrackAsBefore) {
    const std::string first = fixture(kShortTrack);
    struct Case {
        const char* what;
        std::string next;
    } cases[] = {
        {"another sample rate", fixture("l2-m1-48000-js-128.mp2")},
        {"mono", fixture("l2-m1-44100-mono-64.mp2")},
        {"not a track", testtracks::writeTemp("empty.mp3", {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWaveOut freshDevice;
        FakePlayerListener freshListener;
        auto p = std::make_unique<Player>(freshDevice, freshListener);
        freshListener.nextTrack = [&](const std::string&) { return c.next; };
        ASSERT_TRUE(p->open(first.c_str()));
        p->play();
        freshDevice.runToEnd();
        EXPECT_EQ(freshListener.trackEnds, 1);
        EXPECT_TRUE(freshListener.changedTo.empty());
        EXPECT_EQ(std::string(PlayerTestPeer::source(*p).trackFile().path()), first);
        std::vector<std::uint8_t> written;
        for (const auto& w : freshDevice.written) {
            written.insert(written.end(), w.bytes.begin(), w.bytes.end());
        }
        EXPECT_EQ(written, decodeAll(first));
    }
}

TEST_F(PlayerTest, DamagedTrackPlaysOnAfterTheDamage) {
    const std::string damaged = repeated(kShortTrack, 2, "abc");
    openAndPlay(damaged);
    device.runToEnd();
    const std::vector<std::uint8_t> played = allWritten();
    EXPECT_EQ(played, decodeAll(damaged));
    EXPECT_GT(played.size(), decodeAll(fixture(kShortTrack)).size() + 8192);
    EXPECT_EQ(listener.trackEnds, 1);
}

TEST_F(PlayerTest, StereoBuffersAverageTowardZero) {
    std::int16_t samples[4] = {-3, 0, 5, 2};
    WaveHeader header;
    header.data = reinterpret_cast<std::uint8_t*>(samples);
    header.bufferLength = sizeof samples;
    player->transformPlayedAudio({}); // nothing new waits now
    PlayerTestPeer::feedPlayedBuffer(*player, header, 2);
    EXPECT_EQ(player->analyzer().history[8190], -1.0);
    EXPECT_EQ(player->analyzer().history[8191], 3.0);
    EXPECT_TRUE(player->spectrumDataReady());
}

TEST_F(PlayerTest, MonoBuffersFeedEverySample) {
    std::int16_t samples[3] = {-3, 7, 32767};
    WaveHeader header;
    header.data = reinterpret_cast<std::uint8_t*>(samples);
    header.bufferLength = sizeof samples;
    PlayerTestPeer::feedPlayedBuffer(*player, header, 1);
    EXPECT_EQ(player->analyzer().history[8189], -3.0);
    EXPECT_EQ(player->analyzer().history[8190], 7.0);
    EXPECT_EQ(player->analyzer().history[8191], 32767.0);
}

TEST_F(PlayerTest, DestroyingAPlayingPlayerReleasesTheDevice) {
    openAndPlay(longTrack());
    player.reset();
    EXPECT_FALSE(device.isOpen);
    EXPECT_TRUE(device.queue.empty());
}

} // namespace
