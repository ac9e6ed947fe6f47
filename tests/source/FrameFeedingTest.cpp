#include "source/TrackSource.h"
#include "source/WrappedFileWriter.h"
#include "tests/source/FakeDecoder.h"
#include "tests/source/StreamBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

namespace {

class FrameFeeding : public testing::Test {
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

// FF FB 92 44: the same frame padded (418 bytes).
constexpr std::uint32_t kPadded = 0xFFFB9244;

TEST_F(FrameFeeding, CleanStreamAdvancesFrameByFrame) {
    Bytes file = makeStream(kMpeg1L3Header, 5);
    append(file, makeStream(kPadded, 5));
    append(file, makeStream(kMpeg1L3Header, 10));
    auto source = open(file);
    long long expected = 0;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(source->decodeNextFrame(pcm).bytes, 4608) << i;
        expected += (i >= 5 && i < 10) ? 418 : 417;
        EXPECT_EQ(source->position(), expected);
        EXPECT_EQ(source->frameIndex, std::uint32_t(i + 1));
    }
    EXPECT_EQ(source->decodeNextFrame(pcm).bytes, 0);
    EXPECT_EQ(source->position(), (long long)file.size());
    EXPECT_EQ(fakeDecoder.resets, 0);
    EXPECT_EQ(fakeDecoder.lastAvailable, kFrameWindowBytes);
    EXPECT_FALSE(fakeDecoder.marginWasDirty);
}

TEST_F(FrameFeeding, EveryCompleteFrameUpToTheRegionEndIsDecoded) {
    // 20 frames, then the same with the last one cut short by the end of the file: the frames
    // in the last window-length are decoded too, and a cut-off frame is not.
    struct Case {
        int cut; // bytes missing from the last frame
        int frames;
    } cases[] = {{0, 20}, {1, 19}, {300, 19}, {417, 19}};
    for (const Case& c : cases) {
        Bytes file = makeStream(kMpeg1L3Header, 20);
        file.resize(file.size() - std::size_t(c.cut));
        auto source = open(file);
        int frames = 0;
        while (source->decodeNextFrame(pcm).bytes > 0) {
            ++frames;
        }
        EXPECT_EQ(frames, c.frames) << "cut " << c.cut;
        EXPECT_EQ(source->frameIndex, std::uint32_t(c.frames)) << "cut " << c.cut;
        EXPECT_EQ(source->decodeNextFrame(pcm).bytes, 0) << "cut " << c.cut; // stays at the end
        EXPECT_FALSE(fakeDecoder.marginWasDirty) << "cut " << c.cut;
    }
}

TEST_F(FrameFeeding, DecodingStopsAtTheEndOfAWrappedFilesRegion) {
    // The blocks after the MP3 region hold frame syncs too; none of them may be decoded.
    WrappedFileContents c;
    c.player.assign(777, 0x11);
    const Bytes mp3 = makeStream(kMpeg1L3Header, 20);
    const Bytes more = makeStream(kMpeg1L3Header, 20);
    c.mp3.assign(mp3.begin(), mp3.end());
    c.background.assign(more.begin(), more.end());
    c.scrollText.assign(more.begin(), more.end());
    const std::vector<unsigned char> bytes = buildWrappedFile(c);
    auto source = open(Bytes(bytes.begin(), bytes.end()));
    int frames = 0;
    while (source->decodeNextFrame(pcm).bytes > 0) {
        ++frames;
    }
    EXPECT_EQ(frames, 20);
    EXPECT_EQ(source->position(), 777 + 20 * 417);
}

TEST_F(FrameFeeding, GarbageBetweenFramesCostsOneRestartAndOneResync) {
    Bytes file = makeStream(kMpeg1L3Header, 12);
    append(file, {0x12, 0x34, 0x56});
    append(file, makeStream(kMpeg1L3Header, 12));
    auto source = open(file);
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(source->decodeNextFrame(pcm).bytes, 4608);
    }
    EXPECT_EQ(source->frameIndex, 12u);
    ASSERT_EQ(source->decodeNextFrame(pcm).bytes, 4608);
    EXPECT_EQ(source->frameIndex, 13u); // the garbage is not counted
    EXPECT_EQ(source->position(), 13 * 417 + 3);
    // Reject, restart, test (rejected), resync, restart, decode.
    EXPECT_EQ(fakeDecoder.resets, 2);
}

TEST_F(FrameFeeding, ZeroByteBeforeAFramePassesOverThatFrame) {
    Bytes file = makeStream(kMpeg1L3Header, 12);
    file.push_back(0x00);
    for (int i = 0; i < 12; ++i) {
        Bytes frame = makeFrame(kMpeg1L3Header, 417);
        frame[3] = std::uint8_t(0x44 + (i == 0 ? 0x08 : 0)); // mark the frame after the 00
        append(file, frame);
    }
    auto source = open(file);
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(source->decodeNextFrame(pcm).bytes, 4608);
    }
    ASSERT_EQ(source->decodeNextFrame(pcm).bytes, 4608);
    EXPECT_EQ(source->position(), 12 * 417 + 1 + 2 * 417);
    EXPECT_EQ(pcm[0], 0x44); // not the marked frame: resync passed over it
}

TEST_F(FrameFeeding, RejectedFrameThatARestartedDecoderTakesIsDecodedAgain) {
    auto source = open(makeStream(kMpeg1L3Header, 20));
    ASSERT_EQ(source->decodeNextFrame(pcm).bytes, 4608);
    fakeDecoder.rejectCalls = {2};
    ASSERT_EQ(source->decodeNextFrame(pcm).bytes, 4608);
    // Call 2 rejected, call 3 the test on the restarted decoder, call 4 the decoding used.
    EXPECT_EQ(fakeDecoder.calls, 4);
    EXPECT_EQ(fakeDecoder.resets, 1);
    EXPECT_EQ(source->position(), 2 * 417);
    EXPECT_EQ(source->frameIndex, 2u);
}

TEST_F(FrameFeeding, FrameOnlyAFreshDecoderTakesDoesNotLoopForever) {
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
    EXPECT_EQ(source->position(), 5 * 417); // the odd frame was given up by resync
    EXPECT_EQ(source->frameIndex, 4u);
}

TEST_F(FrameFeeding, NoSyncBeforeTheEndEndsTheTrack) {
    Bytes file = makeStream(kMpeg1L3Header, 12);
    file.resize(file.size() + 4000, 0x00);
    auto source = open(file);
    int frames = 0;
    while (source->decodeNextFrame(pcm).bytes > 0) {
        ++frames;
    }
    EXPECT_EQ(frames, 12);
}

TEST_F(FrameFeeding, SeekThenRestartFindsTheFrameByResync) {
    auto source = open(makeStream(kMpeg1L3Header, 40));
    source->seekToFrame(10);
    source->skip(5); // land inside a frame, as a Xing seek does
    source->restartDecoder();
    ASSERT_EQ(source->decodeNextFrame(pcm).bytes, 4608);
    EXPECT_EQ(source->frameIndex, 11u);
    EXPECT_EQ(source->position(), 12 * 417);
}

TEST_F(FrameFeeding, RestartReconfiguresWithTheStreamHeader) {
    auto source = open(makeStream(kMpeg1L3Header, 20));
    const int configures = fakeDecoder.configures;
    source->restartDecoder();
    EXPECT_EQ(fakeDecoder.resets, 1);
    EXPECT_EQ(fakeDecoder.configures, configures + 1);
    EXPECT_EQ(copyOutputFormat(source->decoder).frameLength, 417);
}

// Random bytes rich in syncs and headers, plain and behind random trailers: opening and
// decoding must end without reading outside anything (run under the sanitizers).
TEST_F(FrameFeeding, RandomFilesOpenAndDecodeSafely) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::uint8_t pieces[][4] = {{0xFF, 0xFB, 0x90, 0x44}, {0xFF, 0xFD, 0xA0, 0x04},
                                      {0xFF, 0xE3, 0x80, 0xC4}, {0xFF, 0xFB, 0x00, 0x44},
                                      {'I', 'D', '3', 3},       {'X', 'i', 'n', 'g'}};
    for (int round = 0; round < 40; ++round) {
        Bytes file(std::size_t(random() % 20000), 0);
        for (std::size_t i = 0; i < file.size(); ++i) {
            file[i] = std::uint8_t(random() % 4 == 0 ? 0xFF : random());
        }
        for (std::size_t i = 0; i + 4 < file.size(); i += 1 + random() % 600) {
            std::memcpy(file.data() + i, pieces[random() % 6], 4);
        }
        if (round % 2 == 1 && file.size() > 76) {
            std::memcpy(file.data() + file.size() - 76, "TunpakV2", 8);
            for (int field = 0; field < 12; ++field) {
                const std::uint32_t value = random() % 3 == 0
                                                ? std::uint32_t(random())
                                                : std::uint32_t(random() % (file.size() + 100));
                putLittleEndian32(file, file.size() - 76 + 8 + 4 * std::size_t(field), value);
            }
        }
        auto source = std::make_unique<TrackSource>();
        if (!source->open(writeTempFile("random.mp3", file).c_str())) {
            continue;
        }
        int frames = 0;
        while (source->decodeNextFrame(pcm).bytes > 0 && frames < 1000) {
            ++frames;
        }
        EXPECT_LT(frames, 1000);
        source->seekToFrame(std::uint32_t(random() % 100));
        source->restartDecoder();
        while (source->decodeNextFrame(pcm).bytes > 0 && frames < 2000) {
            ++frames;
        }
    }
}

} // namespace
