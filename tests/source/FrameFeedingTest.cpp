// The frame feeding on the real decoder, over an encoder-made stream (tests/fixtures) with
// damage and region ends put where the feeding must handle them.
#include "decoder/Decoder.h"
#include "source/TrackSource.h"
#include "source/WrappedFileWriter.h"
#include "tests/source/StreamBuilder.h"
#include "tests/source/TrackSourceTestPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// MPEG-1 Layer III, 44.1 kHz joint stereo at 128 kbit/s: frames of 417 and 418 bytes, no tag.
const Bytes& stream() {
    static const Bytes bytes =
        readFile(std::string(TUNPAK_FIXTURES_DIR) + "/l3-m1-44100-js-128-cbr.mp3");
    return bytes;
}

// Where each frame of `bytes` starts, by walking the frame headers; the end last.
std::vector<long long> frameStarts(const Bytes& bytes) {
    std::vector<long long> starts;
    long long at = 0;
    FrameHeader h;
    while (at + 4 <= (long long)bytes.size()) {
        const std::int32_t length = parseFrameHeader(bytes.data() + at, 4, h);
        if (length <= 0) {
            break;
        }
        starts.push_back(at);
        at += length + h.padding_bit;
    }
    starts.push_back(at);
    return starts;
}

// Bytes [from, to) of the stream.
Bytes slice(long long from, long long to) {
    return Bytes(stream().begin() + from, stream().begin() + to);
}

class FrameFeeding : public testing::Test {
  protected:
    void SetUp() override {
        if (stream().empty()) {
            GTEST_SKIP() << "no fixtures";
        }
        starts = frameStarts(stream());
        frames = int(starts.size()) - 1;
        ASSERT_GT(frames, 30);
    }

    std::unique_ptr<TrackSource> open(const Bytes& bytes) {
        auto source = std::make_unique<TrackSource>();
        EXPECT_TRUE(source->open(writeTempFile("feeding.mp3", bytes).c_str()));
        return source;
    }

    int countFrames(TrackSource& source) {
        int count = 0;
        while (source.decodeNextFrame(pcm).status == DecodeStatus::Pcm) {
            ++count;
        }
        return count;
    }

    std::vector<long long> starts;
    int frames = 0;
    std::int16_t pcm[kMaxFramePcmBytes / 2] = {};
};

// Every frame in turn, each decoded once by the one decoder: the PCM is what the decoder gives
// for the frames fed to it directly, so nothing was restarted or skipped.
TEST_F(FrameFeeding, CleanStreamAdvancesFrameByFrame) {
    auto source = open(stream());
    const DecoderStatePtr direct = createDecoderState();
    FrameHeader first;
    const std::int32_t length = parseFrameHeader(stream().data(), 4, first);
    ASSERT_EQ(configureDecoder(*direct, first, length), DecoderStatus::Ok);
    std::vector<std::uint8_t> window(kFrameWindowBytes + kFrameWindowMargin);
    std::int16_t expected[kMaxFramePcmBytes / 2];
    for (int i = 0; i < frames; ++i) {
        const DecodedFrame frame = source->decodeNextFrame(pcm);
        ASSERT_EQ(frame.status, DecodeStatus::Pcm) << i;
        ASSERT_EQ(frame.bytes, 4608) << i;
        EXPECT_EQ(source->trackFile().position(), starts[std::size_t(i) + 1]) << i;
        EXPECT_EQ(source->frameIndex(), std::uint32_t(i + 1));

        std::fill(window.begin(), window.end(), 0);
        const long long count =
            std::min<long long>(kFrameWindowBytes, (long long)stream().size() - starts[i]);
        std::memcpy(window.data(), stream().data() + starts[i], std::size_t(count));
        decodeFrame(*direct, window.data(), kFrameWindowBytes, expected);
        ASSERT_EQ(std::memcmp(pcm, expected, sizeof expected), 0) << "frame " << i;
    }
    EXPECT_EQ(source->decodeNextFrame(pcm).status, DecodeStatus::EndOfStream);
    EXPECT_EQ(source->trackFile().position(), (long long)stream().size());
}

TEST_F(FrameFeeding, EveryCompleteFrameUpToTheRegionEndIsDecoded) {
    // The whole stream, then the same with its last frame cut short by the end of the file:
    // the frames in the last window-length are decoded too, and a cut-off frame is not.
    const long long lastLength = starts[std::size_t(frames)] - starts[std::size_t(frames) - 1];
    struct Case {
        long long cut; // bytes missing from the last frame
        int missing;   // frames not decoded
    } cases[] = {{0, 0}, {1, 1}, {300, 1}, {lastLength - 1, 1}};
    for (const Case& c : cases) {
        auto source = open(slice(0, (long long)stream().size() - c.cut));
        EXPECT_EQ(countFrames(*source), frames - c.missing) << "cut " << c.cut;
        EXPECT_EQ(source->frameIndex(), std::uint32_t(frames - c.missing)) << "cut " << c.cut;
        // Stays at the end.
        EXPECT_EQ(source->decodeNextFrame(pcm).status, DecodeStatus::EndOfStream) << c.cut;
    }
}

TEST_F(FrameFeeding, DecodingStopsAtTheEndOfAWrappedFilesRegion) {
    // The blocks after the MP3 region hold frame syncs too; none of them may be decoded.
    WrappedFileContents c;
    c.player.assign(777, 0x11);
    c.mp3.assign(stream().begin(), stream().end());
    c.backgroundBitmap.assign(stream().begin(), stream().end());
    c.scrollText.assign(stream().begin(), stream().end());
    const std::vector<unsigned char> bytes = buildWrappedFile(c);
    auto source = open(Bytes(bytes.begin(), bytes.end()));
    EXPECT_EQ(countFrames(*source), frames);
    EXPECT_EQ(source->trackFile().position(), 777 + (long long)stream().size());
}

TEST_F(FrameFeeding, GarbageBetweenFramesCostsOneRestartAndOneResync) {
    const long long cut = starts[12];
    Bytes file = slice(0, cut);
    append(file, {0x12, 0x34, 0x56});
    append(file, slice(cut, (long long)stream().size()));
    auto source = open(file);
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(source->decodeNextFrame(pcm).status, DecodeStatus::Pcm);
    }
    EXPECT_EQ(source->frameIndex(), 12u);
    ASSERT_EQ(source->decodeNextFrame(pcm).status, DecodeStatus::Pcm);
    EXPECT_EQ(source->frameIndex(), 13u); // the garbage is not counted
    EXPECT_EQ(source->trackFile().position(), starts[13] + 3);
    EXPECT_EQ(countFrames(*source), frames - 13);
}

TEST_F(FrameFeeding, ZeroByteBeforeAFramePassesOverThatFrame) {
    const long long cut = starts[12];
    Bytes file = slice(0, cut);
    file.push_back(0x00);
    append(file, slice(cut, (long long)stream().size()));
    auto source = open(file);
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(source->decodeNextFrame(pcm).status, DecodeStatus::Pcm);
    }
    ASSERT_EQ(source->decodeNextFrame(pcm).status, DecodeStatus::Pcm);
    // Not the frame right behind the 00: resync passed over it.
    EXPECT_EQ(source->trackFile().position(), starts[14] + 1);
    EXPECT_EQ(source->frameIndex(), 13u);
}

TEST_F(FrameFeeding, NoSyncBeforeTheEndEndsTheTrack) {
    Bytes file = stream();
    file.resize(file.size() + 4000, 0x00);
    auto source = open(file);
    EXPECT_EQ(countFrames(*source), frames);
    EXPECT_EQ(source->decodeNextFrame(pcm).status, DecodeStatus::EndOfStream);
}

TEST_F(FrameFeeding, SeekThenRestartFindsTheFrameByResync) {
    auto source = open(stream());
    source->seekToFrame(10);
    TrackSourceTestPeer::file(*source).skip(5); // land inside a frame, as a Xing seek does
    source->restartDecoder();
    ASSERT_EQ(source->decodeNextFrame(pcm).status, DecodeStatus::Pcm);
    EXPECT_EQ(source->frameIndex(), 11u);
    // The frame after the one the seek landed in.
    const long long landed = source->stream().audioStart() + std::llround(10 * 417.96) + 5;
    std::size_t next = 0;
    while (starts[next] <= landed) {
        ++next;
    }
    EXPECT_EQ(source->trackFile().position(), starts[next + 1]);
}

TEST_F(FrameFeeding, RestartReconfiguresWithTheStreamHeader) {
    auto source = open(stream());
    ASSERT_EQ(source->decodeNextFrame(pcm).status, DecodeStatus::Pcm);
    source->restartDecoder();
    const OutputFormat format = source->outputFormat();
    EXPECT_EQ(format.frameLength, 417);
    EXPECT_EQ(format.channelCount, 2);
    EXPECT_EQ(format.sampleRate, 44100);
    ASSERT_EQ(source->decodeNextFrame(pcm).status, DecodeStatus::Pcm);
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
        int decoded = 0;
        while (source->decodeNextFrame(pcm).bytes > 0 && decoded < 1000) {
            ++decoded;
        }
        EXPECT_LT(decoded, 1000);
        source->seekToFrame(std::uint32_t(random() % 100));
        source->restartDecoder();
        while (source->decodeNextFrame(pcm).bytes > 0 && decoded < 2000) {
            ++decoded;
        }
    }
}

} // namespace
