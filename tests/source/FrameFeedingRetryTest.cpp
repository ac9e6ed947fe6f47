// The retry of a rejected frame on a restarted decoder, driven by a scripted stand-in for the
// decoder: the real one never takes a frame after a restart that it rejected before (nothing it
// rejects depends on its history), so only a script reaches this path of the frame feeding.
// Every other case of the frame feeding runs on the real decoder (FrameFeedingTest.cpp).
#include "source/TrackSource.h"
#include "tests/source/FakeDecoder.h"
#include "tests/source/StreamBuilder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class FrameFeedingRetry : public testing::Test {
  protected:
    void SetUp() override { fakeDecoder = FakeDecoderScript{}; }

    std::unique_ptr<TrackSource> open(const Bytes& bytes) {
        auto source = std::make_unique<TrackSource>();
        EXPECT_TRUE(source->open(writeTempFile("feeding.mp3", bytes).c_str()));
        fakeDecoder.resets = 0;
        fakeDecoder.calls = 0;
        return source;
    }

    std::int16_t pcm[kMaxFramePcmBytes / 2] = {};
};

TEST_F(FrameFeedingRetry, RejectedFrameThatARestartedDecoderTakesIsDecodedAgain) {
    auto source = open(makeStream(kMpeg1L3Header, 20));
    ASSERT_EQ(source->decodeNextFrame(pcm).bytes, 4608);
    fakeDecoder.rejectCalls = {2};
    ASSERT_EQ(source->decodeNextFrame(pcm).bytes, 4608);
    // Call 2 rejected, call 3 the test on the restarted decoder, call 4 the decoding used.
    EXPECT_EQ(fakeDecoder.calls, 4);
    EXPECT_EQ(fakeDecoder.resets, 1);
    EXPECT_EQ(source->trackFile().position(), 2 * 417);
    EXPECT_EQ(source->frameIndex(), 2u);
}

TEST_F(FrameFeedingRetry, FrameOnlyAFreshDecoderTakesDoesNotLoopForever) {
    Bytes file = makeStream(kMpeg1L3Header, 3);
    Bytes odd = makeFrame(kMpeg1L3Header, 417);
    odd[3] = 0x45;
    append(file, odd);
    append(file, makeStream(kMpeg1L3Header, 12));
    auto source = open(file);
    fakeDecoder.onlyAfterResetMarker = 0x45;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(source->decodeNextFrame(pcm).bytes, 4608);
    }
    ASSERT_EQ(source->decodeNextFrame(pcm).bytes, 4608);
    EXPECT_EQ(source->trackFile().position(), 5 * 417); // the odd frame was given up by resync
    EXPECT_EQ(source->frameIndex(), 4u);
}

} // namespace
