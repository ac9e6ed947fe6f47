// Plays through the real ALSA library into a "file" PCM (whose slave is "null"), set up by this
// test as the "default" PCM, so it runs on machines without a sound card.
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
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

using testtracks::decodeAll;
using testtracks::fixture;
using testtracks::readFile;
using testtracks::repeated;

namespace {

using alsatest::PumpPoster;

const std::filesystem::path& outputFile() {
    return alsatest::recordingFile();
}
// Registered while static objects are initialised, so the ALSA configuration is written before the
// first test opens a PCM. googletest takes ownership of the environment, so nothing here deletes
// it.
const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new alsatest::FileDeviceEnvironment);

// Records the buffers handed back.
class Recorder final : public WaveOutClient {
  public:
    // Headers in the order they came back, pointing at the test's own objects. It has no lock:
    // tests read it between deliveries, which pumpUntil makes on the test thread.
    std::vector<WaveHeader*> done;
    void waveDone(WaveHeader& header) override { done.push_back(&header); }
    void waveFailed() override { ++failures; }
    int failures = 0;
};

// Each test builds its devices as locals, so they are destroyed before the fixture's poster, to
// which they hold a reference. A test that needs completions has to pump the poster itself, since
// nothing else delivers them.
class AlsaWaveOutTest : public ::testing::Test {
  protected:
    PumpPoster poster;
    // The recording's name is fixed for the whole process, so one left by an earlier test has to
    // go first. Removing a file that does not exist is no error here.
    void SetUp() override { std::filesystem::remove(outputFile()); }
    static std::vector<std::uint8_t> output() { return readFile(outputFile().string()); }

    // Plays a track start to end through the player; returns what reached the PCM.
    std::vector<std::uint8_t>
    playThrough(const std::string& track, std::uint32_t volume,
                const std::function<void(Player&, AlsaWaveOut&)>& midway = {},
                bool devicePause = true) {
        // Declared outside the block so that it outlives the player, which reports to it.
        FakePlayerListener listener;
        {
            // The device comes before the player, so the player is destroyed first and never
            // refers to a dead device.
            AlsaWaveOut device(poster, "default", devicePause);
            device.setVolume(volume);
            auto player = std::make_unique<Player>(device, listener);
            EXPECT_TRUE(player->open(track.c_str()));
            player->play();
            EXPECT_EQ(player->state(), PlayerState::Playing);
            if (midway) {
                midway(*player, device);
            }
            // Delivering completions is what keeps the track moving: the player gets its buffers
            // back on this thread, up to its end of track. A stalled stream fails here after the
            // guard time instead of hanging.
            EXPECT_TRUE(poster.pumpUntil([&] { return player->state() == PlayerState::Stopped; }))
                << "the track did not end";
            EXPECT_EQ(listener.trackEnds, 1);
            EXPECT_TRUE(listener.failures.empty());
        }
        // Read only after the player and the device are gone, so that nothing can still be writing
        // to the recording.
        return output();
    }
};

TEST_F(AlsaWaveOutTest, CountsTheDefaultDeviceOnlyWhenItOpens) {
    AlsaWaveOut device(poster);
    EXPECT_EQ(device.deviceCount(), 1);
    // Construction with an unknown PCM name succeeds; the missing device shows only in the count
    // and in the status of open().
    AlsaWaveOut missing(poster, "tunpak_no_such_pcm");
    EXPECT_EQ(missing.deviceCount(), 0);
    Recorder client;
    EXPECT_EQ(missing.open(pcmFormat(2, 44100, 16), client), WaveStatus::NoDevice);
}

TEST_F(AlsaWaveOutTest, RefusesFormatsOtherThan16BitLinearPcm) {
    AlsaWaveOut device(poster);
    Recorder client;
    EXPECT_EQ(device.open(pcmFormat(2, 44100, 8), client), WaveStatus::BadFormat);
    // Zero channels is refused as a format, although the sample size is the supported one.
    EXPECT_EQ(device.open(pcmFormat(0, 44100, 16), client), WaveStatus::BadFormat);
    ASSERT_EQ(device.open(pcmFormat(1, 22050, 16), client), WaveStatus::Ok);
    // A second open is refused even with the same format and client, and the first stream stays
    // open, as the Ok from the close below shows.
    EXPECT_EQ(device.open(pcmFormat(1, 22050, 16), client), WaveStatus::AlreadyOpen);
    EXPECT_EQ(device.close(), WaveStatus::Ok);
    EXPECT_EQ(device.close(), WaveStatus::NotOpen);
}

TEST_F(AlsaWaveOutTest, WholeTracksReachThePcmByteForByte) {
    const std::string demo = std::string(TUNPAK_FIXTURES_DIR) + "/../../resources/demo/demo.mp3";
    const std::string tracks[] = {
        repeated("l3-m1-44100-js-128-cbr.mp3", 3), // longer than the 32 buffers
        fixture("l3-m2-16000-mono-32-cbr.mp3"),    // mono, 16 kHz
        fixture("l2-m1-48000-js-128.mp2"),         // Layer II
        demo,
    };
    for (const std::string& track : tracks) {
        SCOPED_TRACE(track);
        if (!std::filesystem::exists(track)) {
            ADD_FAILURE() << "missing track";
            continue;
        }
        // SetUp clears the recording once per test, not once per track. Without this, a track that
        // wrote nothing could be compared with its predecessor's bytes.
        std::filesystem::remove(outputFile());
        const std::vector<std::uint8_t> pcm = decodeAll(track);
        // Guards against a false pass, since an empty decode would equal an empty recording.
        ASSERT_FALSE(pcm.empty());
        // Full volume is 0xFFFF in each half, a gain of 0xFFFF / 0xFFFF, so the samples must come
        // through unchanged.
        EXPECT_EQ(playThrough(track, 0xFFFFFFFFu), pcm);
    }
}

TEST_F(AlsaWaveOutTest, VolumeScalesEachChannelOfTheTrack) {
    const std::string track = fixture("l2-m1-44100-st-192.mp2");
    const std::vector<std::uint8_t> pcm = decodeAll(track);
    ASSERT_FALSE(pcm.empty());
    std::vector<std::uint8_t> expected(pcm.size());
    // Steps by 16-bit sample. In interleaved stereo i / 2 is the sample's index, so even ones are
    // left and odd ones right.
    for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
        std::int16_t s;
        std::memcpy(&s, &pcm[i], 2);
        // Left (low half) at 0x8000, right (high half) at 0x4000.
        const std::int32_t gain = (i / 2) % 2 == 0 ? 0x8000 : 0x4000;
        // A sample of 1000 becomes 500 on the left and 250 on the right. Division truncates
        // towards zero, so -3 at 0x8000 gives -1, and the device has to round the same way. The
        // product fits 32 bits, as 32768 * 0x8000 is 2^30.
        const auto scaled = static_cast<std::int16_t>(s * gain / 0xFFFF);
        std::memcpy(&expected[i], &scaled, 2);
    }
    EXPECT_EQ(playThrough(track, 0x40008000u), expected);
}

TEST_F(AlsaWaveOutTest, PauseThenRestartLosesNothing) {
    const std::string track = repeated("l3-m1-44100-js-128-cbr.mp3", 3);
    const std::vector<std::uint8_t> pcm = decodeAll(track);
    const auto out = playThrough(track, 0xFFFFFFFFu, [&](Player& player, AlsaWaveOut&) {
        int seen = 0;
        // pumpUntil tests the condition before each delivery, so this hands over ten completions
        // and stops at the eleventh test. The pause then falls in the middle of the track.
        poster.pumpUntil([&] { return ++seen > 10; });
        player.pause();
        EXPECT_EQ(player.state(), PlayerState::Paused);
        // Player::pause() toggles: the second call resumes playing.
        player.pause();
        EXPECT_EQ(player.state(), PlayerState::Playing);
    });
    EXPECT_EQ(out, pcm);
}

TEST_F(AlsaWaveOutTest, PauseWithoutDevicePauseLosesNothingEither) {
    const std::string track = repeated("l3-m1-44100-js-128-cbr.mp3", 3);
    const std::vector<std::uint8_t> pcm = decodeAll(track);
    const auto out = playThrough(
        track, 0xFFFFFFFFu,
        [&](Player& player, AlsaWaveOut& device) {
            // Confirms that the false passed as devicePause took effect; otherwise this test would
            // only repeat the one above.
            EXPECT_FALSE(device.pausesInDevice());
            int seen = 0;
            poster.pumpUntil([&] { return ++seen > 10; });
            player.pause();
            player.pause();
        },
        false);
    EXPECT_EQ(out, pcm);
}

// Drives the device directly, without a Player, so that a test controls which buffers are queued
// and when. The headers and their memory belong to the fixture and so outlive any device a test
// creates.
class QueueTest : public AlsaWaveOutTest {
  protected:
    static constexpr int kBuffers = 8;
    // 11025 frames of 4 bytes. All eight buffers together hold 352800 bytes, or two seconds.
    static constexpr int kBufferBytes = 44100; // a quarter second of 44.1 kHz stereo
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(kBuffers * kBufferBytes, 1);
    WaveHeader headers[kBuffers];
    Recorder client;

    // Writes full-size buffers in index order, which expectAllBackInOrder relies on. A failed
    // ASSERT leaves only this helper, not the calling test.
    void queueAll(AlsaWaveOut& device) {
        for (int i = 0; i < kBuffers; ++i) {
            headers[i].data = &memory[i * kBufferBytes];
            headers[i].bufferLength = kBufferBytes;
            headers[i].flags = 0;
            device.prepare(headers[i]);
            ASSERT_EQ(device.write(headers[i]), WaveStatus::Ok);
            EXPECT_NE(headers[i].flags & kWaveInQueue, 0u);
        }
    }
    void expectAllBackInOrder() {
        // Must be an ASSERT: with fewer completions the loop below would index past the end of
        // done.
        ASSERT_EQ(client.done.size(), static_cast<std::size_t>(kBuffers));
        for (int i = 0; i < kBuffers; ++i) {
            EXPECT_EQ(client.done[i], &headers[i]) << i;
            EXPECT_EQ(headers[i].flags & kWaveInQueue, 0u);
            EXPECT_NE(headers[i].flags & kWaveDone, 0u);
        }
    }
};

TEST_F(QueueTest, ResetHandsBackEveryQueuedBufferInOrder) {
    AlsaWaveOut device(poster);
    ASSERT_EQ(device.open(pcmFormat(2, 44100, 16), client), WaveStatus::Ok);
    device.pause(); // nothing plays: every buffer is still queued at the reset
    queueAll(device);
    EXPECT_EQ(device.unprepare(headers[0]), WaveStatus::StillQueued);
    device.reset();
    // The flags are already clear when reset() returns, before any completion has been delivered
    // to the client.
    for (const WaveHeader& h : headers) {
        EXPECT_EQ(h.flags & kWaveInQueue, 0u);
    }
    ASSERT_TRUE(poster.pumpUntil([&] { return client.done.size() == kBuffers; }));
    expectAllBackInOrder();
    // Nothing left over means that no buffer was reported twice.
    EXPECT_EQ(poster.waiting(), 0u);
    device.close();
}

// A full queue, a header still queued and a closed stream are three different refusals.
TEST_F(QueueTest, EachRefusalSaysWhatItIs) {
    AlsaWaveOut device(poster);
    ASSERT_EQ(device.open(pcmFormat(2, 44100, 16), client), WaveStatus::Ok);
    device.pause(); // nothing plays: the queue only fills
    // One header more than the queue takes. They can all share a single stereo frame, because the
    // device only reads the data.
    std::vector<WaveHeader> more(AlsaWaveOut::kQueueCapacity + 1);
    std::uint8_t frame[4] = {};
    for (int i = 0; i < AlsaWaveOut::kQueueCapacity; ++i) {
        more[i].data = frame;
        more[i].bufferLength = sizeof frame;
        device.prepare(more[i]);
        ASSERT_EQ(device.write(more[i]), WaveStatus::Ok) << i;
    }
    WaveHeader& last = more.back();
    last.data = frame;
    last.bufferLength = sizeof frame;
    device.prepare(last);
    EXPECT_EQ(device.write(last), WaveStatus::QueueFull);
    // A refused header must not look queued, or its owner would wait for a completion that never
    // comes.
    EXPECT_EQ(last.flags & kWaveInQueue, 0u);
    EXPECT_EQ(device.unprepare(more[0]), WaveStatus::StillQueued);
    device.reset();
    device.close();
    EXPECT_EQ(device.write(last), WaveStatus::NotOpen);
    EXPECT_EQ(device.pause(), WaveStatus::NotOpen);
}

TEST_F(QueueTest, ResetWhilePlayingHandsBackTheRestInOrder) {
    AlsaWaveOut device(poster);
    ASSERT_EQ(device.open(pcmFormat(2, 44100, 16), client), WaveStatus::Ok);
    queueAll(device);
    // Waits for one buffer to play out, so the reset meets a running stream. How many have
    // finished by then depends on timing, so only the complete order is checked afterwards.
    ASSERT_TRUE(poster.pumpUntil([&] { return !client.done.empty(); }));
    device.reset();
    ASSERT_TRUE(poster.pumpUntil([&] { return client.done.size() == kBuffers; }));
    expectAllBackInOrder();
    device.close();
}

TEST_F(QueueTest, PausedQueueComesBackWholeAfterRestart) {
    AlsaWaveOut device(poster);
    ASSERT_EQ(device.open(pcmFormat(2, 44100, 16), client), WaveStatus::Ok);
    queueAll(device);
    device.pause();
    device.restart();
    ASSERT_TRUE(poster.pumpUntil([&] { return client.done.size() == kBuffers; }));
    expectAllBackInOrder();
    device.close();
    // The size is compared after close(). A pause that dropped or repeated audio would change the
    // 352800 bytes.
    EXPECT_EQ(output().size(), memory.size());
}

TEST_F(QueueTest, GainLeavesTheQueuedBuffersAlone) {
    // Varied bytes, repeating every 256, so that a changed sample shows up in the comparisons
    // below.
    for (std::size_t i = 0; i < memory.size(); ++i) {
        memory[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    const std::vector<std::uint8_t> original = memory;
    AlsaWaveOut device(poster);
    device.setVolume(0x80008000u); // half on both channels
    // The volume is kept by the device itself, so it can be set and read back before a stream is
    // open.
    EXPECT_EQ(device.getVolume(), 0x80008000u);
    ASSERT_EQ(device.open(pcmFormat(2, 44100, 16), client), WaveStatus::Ok);
    queueAll(device);
    ASSERT_TRUE(poster.pumpUntil([&] { return client.done.size() == kBuffers; }));
    device.close();
    // The gain has to be applied to a copy; scaling in place would alter the caller's buffers.
    EXPECT_EQ(memory, original);
    const std::vector<std::uint8_t> out = output();
    ASSERT_EQ(out.size(), original.size());
    for (std::size_t i = 0; i < out.size(); i += 2) {
        std::int16_t in;
        std::int16_t played;
        std::memcpy(&in, &original[i], 2);
        std::memcpy(&played, &out[i], 2);
        // The first sample is made of bytes 3 and 10, which is 2563 on a little-endian machine,
        // and 2563 * 0x8000 / 0xFFFF gives 1281.
        ASSERT_EQ(played, in * 0x8000 / 0xFFFF) << i;
    }
}

TEST_F(QueueTest, StreamShorterThanTheStartThresholdStillPlays) {
    AlsaWaveOut device(poster);
    ASSERT_EQ(device.open(pcmFormat(2, 44100, 16), client), WaveStatus::Ok);
    headers[0].data = memory.data();
    headers[0].bufferLength = 4096; // 23 ms
    device.prepare(headers[0]);
    device.write(headers[0]);
    // No further data follows to fill ALSA's buffer up to the threshold, so the device has to
    // start the stream itself. If it did not, this wait would run into the guard time.
    ASSERT_TRUE(poster.pumpUntil([&] { return client.done.size() == 1; }));
    device.close();
    EXPECT_EQ(output().size(), 4096u);
}

TEST_F(QueueTest, StreamGoesOnAfterRunningDry) {
    AlsaWaveOut device(poster);
    ASSERT_EQ(device.open(pcmFormat(2, 44100, 16), client), WaveStatus::Ok);
    for (int i = 0; i < 2; ++i) {
        // The second buffer comes after the first has played out: ALSA has run dry.
        headers[i].data = &memory[i * kBufferBytes];
        headers[i].bufferLength = kBufferBytes;
        device.prepare(headers[i]);
        device.write(headers[i]);
        ASSERT_TRUE(poster.pumpUntil([&] { return client.done.size() == i + 1u; }));
    }
    device.close();
    // Exactly 88200 bytes: running dry neither loses audio nor puts silence into the recording.
    EXPECT_EQ(output().size(), 2u * kBufferBytes);
}

TEST_F(QueueTest, CompletionsOfAClosedStreamAreDropped) {
    AlsaWaveOut device(poster);
    ASSERT_EQ(device.open(pcmFormat(2, 44100, 16), client), WaveStatus::Ok);
    device.pause();
    queueAll(device);
    device.reset();
    device.close();
    // Closing leaves the completions from the reset waiting in the poster, so they arrive after
    // the stream has gone.
    ASSERT_EQ(poster.waiting(), static_cast<std::size_t>(kBuffers));
    int delivered = 0;
    // Delivers exactly the eight waiting completions. The ninth test of the condition ends the
    // loop before it could block on an empty queue.
    poster.pumpUntil([&] { return ++delivered > kBuffers; });
    EXPECT_TRUE(client.done.empty());
}

} // namespace

namespace {

// Buffers queued together go to ALSA in shared writes; each still reaches it whole (its partial
// last frame dropped), in order, and each comes back, whatever the mix of lengths.
TEST_F(QueueTest, BuffersOfEveryLengthArriveInOrderWhenWrittenTogether) {
    // Lengths 0, 3 and 1 hold no whole frame and add nothing to the recording, yet their headers
    // must still come back. 4097 loses one byte.
    const std::uint32_t lengths[kBuffers] = {44100, 0, 3, 4, 4097, 40000, 1, 44100};
    for (int i = 0; i < kBuffers; ++i) {
        for (int b = 0; b < kBufferBytes; ++b) {
            // Each buffer starts its pattern at a different value, so swapped or repeated buffers
            // change the recording.
            memory[i * kBufferBytes + b] = static_cast<std::uint8_t>(i * 31 + b * 7);
        }
    }
    AlsaWaveOut device(poster);
    ASSERT_EQ(device.open(pcmFormat(2, 44100, 16), client), WaveStatus::Ok);
    device.pause(); // everything is queued before the first write
    queueAll(device);
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < kBuffers; ++i) {
        // The buffers were queued at full size and are shortened only now. The expected bytes
        // therefore depend on the device reading bufferLength after the restart, which the pause
        // above makes possible.
        headers[i].bufferLength = lengths[i];
        // Rounds down to whole 4-byte stereo frames: 4097 gives 4096 and 3 gives 0.
        const std::uint32_t whole = lengths[i] / 4 * 4;
        expected.insert(expected.end(), memory.begin() + i * kBufferBytes,
                        memory.begin() + i * kBufferBytes + whole);
    }
    device.restart();
    ASSERT_TRUE(poster.pumpUntil([&] { return client.done.size() == kBuffers; }));
    expectAllBackInOrder();
    device.close();
    EXPECT_EQ(output(), expected);
}

} // namespace
