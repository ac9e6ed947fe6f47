// The waveOut device against the WaveOut contract, under Wine with ALSA's null device behind
// Wine's ALSA driver (this test's environment sets ALSA_CONFIG_PATH): buffers come back once each,
// in queue order, only on the thread that delivers; reset hands every queued buffer back after it
// has returned; close drops what was not delivered yet.
#include "platform/windows/WaveOutDevice.h"
#include "platform/windows/EventCompletionPoster.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// Longest wait for buffers that a device plays at once (the null device takes them as fast as
// Wine's mixer hands them over).
constexpr DWORD kReturnTimeoutMs = 10000;

// Notes each returned header with its flags as they stood during the callback, since they may
// change later. Only the last callback's thread is kept. There is no lock, so the test may read
// these fields only while callbacks come on its own thread.
class Recorder final : public WaveOutClient {
  public:
    std::vector<WaveHeader*> done;
    std::vector<std::uint32_t> flagsWhenDone;
    int failures = 0;
    DWORD thread = 0;
    void waveDone(WaveHeader& header) override {
        done.push_back(&header);
        flagsWhenDone.push_back(header.flags);
        thread = GetCurrentThreadId();
    }
    void waveFailed() override { ++failures; }
};

class WaveOutDeviceTest : public testing::Test {
  protected:
    static constexpr std::size_t kBuffers = 12;
    // 44100 frames of 4 bytes are 176400 bytes a second, and a twentieth of that is 8820; all
    // twelve buffers last 0.6 s.
    static constexpr std::size_t kBytes = 8820; // 50 ms of 44.1 kHz stereo

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_GT(device.deviceCount(), 0) << "no waveOut device: is ALSA_CONFIG_PATH set?";
        for (std::size_t i = 0; i < kBuffers; ++i) {
            pcm[i].assign(kBytes, static_cast<std::uint8_t>(i + 1));
            headers[i].data = pcm[i].data();
            headers[i].bufferLength = kBytes;
            headers[i].flags = 0;
        }
    }
    // The client, samples and headers are declared after the device and so destroyed before it;
    // closing here ends the stream while they still exist.
    void TearDown() override { device.close(); }

    WaveStatus openStereo() { return device.open(pcmFormat(2, 44100, 16), client); }

    void writeAll() {
        for (WaveHeader& header : headers) {
            ASSERT_EQ(device.prepare(header), WaveStatus::Ok);
            ASSERT_EQ(device.write(header), WaveStatus::Ok);
        }
    }

    // Delivers until `count` buffers have come back, or the time is up.
    void awaitReturns(std::size_t count) {
        const ULONGLONG deadline = GetTickCount64() + kReturnTimeoutMs;
        for (;;) {
            // Delivers before looking at the clock, so completions that are already waiting count
            // even without a wait.
            poster.deliverPending();
            const ULONGLONG now = GetTickCount64();
            if (client.done.size() >= count || now >= deadline) {
                break;
            }
            // Here now is below deadline, so the difference cannot wrap and is at most 10000. The
            // result is not needed: the loop delivers and checks the time again either way.
            WaitForSingleObject(poster.wakeEvent(), static_cast<DWORD>(deadline - now));
        }
        // Equality, so a buffer handed back too often fails as well as a missing one.
        ASSERT_EQ(client.done.size(), count);
    }

    void expectQueueOrder() {
        // A failed ASSERT in awaitReturns leaves only that helper, so the size is checked again
        // before indexing.
        ASSERT_EQ(client.done.size(), kBuffers);
        for (std::size_t i = 0; i < kBuffers; ++i) {
            EXPECT_EQ(client.done[i], &headers[i]) << "buffer " << i << " came back out of order";
            EXPECT_EQ(client.flagsWhenDone[i] & kWaveInQueue, 0u) << i;
            EXPECT_NE(client.flagsWhenDone[i] & kWaveDone, 0u) << i;
        }
        EXPECT_EQ(client.thread, GetCurrentThreadId()) << "a buffer came back on another thread";
    }

    // Must stay declared before the device, which is built from it and is destroyed first.
    EventCompletionPoster poster;
    WaveOutDevice device{poster};
    Recorder client;
    std::array<std::vector<std::uint8_t>, kBuffers> pcm;
    std::array<WaveHeader, kBuffers> headers;
};

TEST_F(WaveOutDeviceTest, PlayedBuffersComeBackOnceEachInQueueOrder) {
    ASSERT_EQ(openStereo(), WaveStatus::Ok);
    writeAll();
    for (const WaveHeader& header : headers) {
        // Nothing has been delivered since writeAll, so the mark is expected even on buffers the
        // device may have finished by now.
        EXPECT_NE(header.flags & kWaveInQueue, 0u) << "a queued buffer is not marked so";
    }
    awaitReturns(kBuffers);
    expectQueueOrder();
    EXPECT_EQ(client.failures, 0);
    EXPECT_EQ(poster.overflowCount(), 0u);
}

TEST_F(WaveOutDeviceTest, ResetWhilePausedHandsEveryBufferBackAfterItReturns) {
    ASSERT_EQ(openStereo(), WaveStatus::Ok);
    // Paused before writing, so no buffer can finish by playing and all twelve must come back
    // through reset.
    ASSERT_EQ(device.pause(), WaveStatus::Ok);
    writeAll();
    ASSERT_EQ(device.reset(), WaveStatus::Ok);
    EXPECT_TRUE(client.done.empty()) << "buffers came back inside reset()";
    for (const WaveHeader& header : headers) {
        // The mark is gone before the client hears of the buffer: the callbacks come only in
        // awaitReturns.
        EXPECT_EQ(header.flags & kWaveInQueue, 0u) << "still queued once reset() returned";
    }
    awaitReturns(kBuffers);
    expectQueueOrder();
}

TEST_F(WaveOutDeviceTest, BuffersWrittenWhilePausedPlayAfterRestart) {
    ASSERT_EQ(openStereo(), WaveStatus::Ok);
    ASSERT_EQ(device.pause(), WaveStatus::Ok);
    writeAll();
    ASSERT_EQ(device.restart(), WaveStatus::Ok);
    awaitReturns(kBuffers);
    expectQueueOrder();
}

TEST_F(WaveOutDeviceTest, CloseDropsWhatWasNotDeliveredAndReopens) {
    ASSERT_EQ(openStereo(), WaveStatus::Ok);
    writeAll();
    // At least one completion waits for delivery; close must drop it.
    while (poster.pendingCount() == 0) {
        // Each wake-up only leads to another look at pendingCount; a wait that times out fails the
        // test.
        ASSERT_EQ(WaitForSingleObject(poster.wakeEvent(), kReturnTimeoutMs), WAIT_OBJECT_0);
    }
    ASSERT_EQ(device.close(), WaveStatus::Ok);
    // Would hand over whatever close had left in the poster.
    poster.deliverPending();
    EXPECT_TRUE(client.done.empty()) << "a closed stream handed a buffer back";
    EXPECT_EQ(poster.pendingCount(), 0u);

    ASSERT_EQ(openStereo(), WaveStatus::Ok) << "the device does not open again after close";
    // The same headers are prepared and queued again, and client.done is still empty, so the count
    // starts from zero.
    writeAll();
    awaitReturns(kBuffers);
    expectQueueOrder();
}

TEST_F(WaveOutDeviceTest, CallsOutOfTurnAreRefused) {
    EXPECT_EQ(device.write(headers[0]), WaveStatus::NotOpen);
    EXPECT_EQ(device.pause(), WaveStatus::NotOpen);
    // The refused 8-bit format must leave the device closed, or the next open would not return Ok.
    EXPECT_EQ(device.open(pcmFormat(2, 44100, 8), client), WaveStatus::BadFormat);
    ASSERT_EQ(openStereo(), WaveStatus::Ok);
    EXPECT_EQ(openStereo(), WaveStatus::AlreadyOpen);
    // Pausing keeps the buffer from finishing, so unprepare is sure to meet it in the queue.
    ASSERT_EQ(device.pause(), WaveStatus::Ok);
    ASSERT_EQ(device.prepare(headers[0]), WaveStatus::Ok);
    ASSERT_EQ(device.write(headers[0]), WaveStatus::Ok);
    EXPECT_EQ(device.unprepare(headers[0]), WaveStatus::StillQueued);
}

TEST_F(WaveOutDeviceTest, VolumeHoldsWithAndWithoutAStream) {
    // The low word is the left channel, 0x8000 or half, and the high word the right, 0xFFFF or
    // full.
    const std::uint32_t leftHalfRightFull = 0xFFFF8000u;
    device.setVolume(leftHalfRightFull);
    EXPECT_EQ(device.getVolume(), leftHalfRightFull);
    ASSERT_EQ(openStereo(), WaveStatus::Ok);
    device.setVolume(0x40004000u);
    EXPECT_EQ(device.getVolume(), 0x40004000u);
    device.setVolume(0xFFFFFFFFu);
}

} // namespace
