// The track source on the encoder-made streams in tests/fixtures (see its README).
#include "source/TrackSource.h"
#include "tests/source/StreamBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string fixture(const char* name) {
    return std::string(TUNPAK_FIXTURES_DIR) + "/" + name;
}

struct FixtureCase {
    const char* name;
    std::uint32_t sampleRate;
    int layer; // raw code: 2 Layer II, 1 Layer III
    int frameLength;
    float frameDurationMs;
    std::uint32_t xingFlags; // 0: no Xing header
};

const FixtureCase kFixtures[] = {
    {"l3-m1-44100-js-128-cbr.mp3", 44100, 1, 417, 26, 0},
    {"l3-m1-44100-js-128-cbr-info.mp3", 44100, 1, 417, 26, 15}, // "Info": constant rate
    {"l3-m1-44100-st-96-cbr.mp3", 44100, 1, 313, 26, 0},
    {"l3-m1-44100-mono-64-cbr.mp3", 44100, 1, 208, 26, 0},
    {"l3-m1-44100-dual-128-cbr.mp3", 44100, 1, 417, 26, 0},
    {"l3-m1-48000-js-128-cbr.mp3", 48000, 1, 384, 24, 0},
    {"l3-m1-32000-st-128-cbr.mp3", 32000, 1, 576, 36, 0},
    {"l3-m1-32000-mono-320-cbr.mp3", 32000, 1, 1440, 36, 0},
    {"l3-m1-44100-js-v2-vbr.mp3", 44100, 1, -1, 26, 15},
    {"l3-m1-48000-mono-v5-vbr.mp3", 48000, 1, -1, 24, 15},
    {"l3-m1-44100-js-200-free.mp3", 44100, 1, 653, 26, 0},
    {"l3-m1-44100-js-128-id3v23.mp3", 44100, 1, 417, 26, 0},
    {"l3-m1-44100-js-128-id3v23-4096.mp3", 44100, 1, 417, 26, 0},
    {"l3-m1-44100-js-128-id3v24.mp3", 44100, 1, 417, 26, 0},
    {"l3-m2-22050-js-64-cbr.mp3", 22050, 1, 208, 26, 0},
    {"l3-m2-22050-js-64-cbr-info.mp3", 22050, 1, 208, 26, 15},
    {"l3-m2-24000-st-48-cbr.mp3", 24000, 1, 144, 24, 0},
    {"l3-m2-16000-mono-32-cbr.mp3", 16000, 1, 144, 36, 0},
    {"l3-m2-22050-js-v4-vbr.mp3", 22050, 1, -1, 26, 15},
    {"l3-m2-24000-mono-80-free.mp3", 24000, 1, 240, 24, 0},
    {"l3-m25-11025-js-32-cbr.mp3", 11025, 1, 208, 52, 0},
    {"l3-m25-11025-js-32-cbr-info.mp3", 11025, 1, 208, 52, 15},
    {"l3-m25-12000-st-32-cbr.mp3", 12000, 1, 192, 48, 0},
    {"l3-m25-8000-mono-16-cbr.mp3", 8000, 1, 144, 72, 0},
    {"l3-m25-11025-mono-v6-vbr.mp3", 11025, 1, -1, 52, 15},
    {"l2-m1-44100-st-192.mp2", 44100, 2, 626, 26, 0},
    {"l2-m1-44100-st-192-crc.mp2", 44100, 2, 626, 26, 0},
    {"l2-m1-48000-js-128.mp2", 48000, 2, 384, 24, 0},
    {"l2-m1-44100-js-96-crc.mp2", 44100, 2, 313, 26, 0},
    {"l2-m1-32000-dual-192.mp2", 32000, 2, 864, 36, 0},
    {"l2-m1-44100-mono-64.mp2", 44100, 2, 208, 26, 0},
    {"l2-m1-44100-mono-112-padded.mp2", 44100, 2, 365, 26, 0},
    {"l2-m2-22050-st-64.mp2", 22050, 2, 417, 52, 0},
    {"l2-m2-16000-mono-32.mp2", 16000, 2, 288, 72, 0},
    {"l2-m2-22050-dual-80.mp2", 22050, 2, 522, 52, 0},
    {"l2-m2-24000-js-48-crc.mp2", 24000, 2, 288, 48, 0},
    {"l2-m1-32000-st-384.mp2", 32000, 2, 1728, 36, 0},
    // ffmpeg's Xing/Info frame is plain stereo in front of joint-stereo music.
    {"ff-m1-44100-js-v4-vbr.mp3", 44100, 1, -1, 26, 15},
    {"ff-m1-48000-st-192-cbr.mp3", 48000, 1, 576, 24, 15},
    {"ff-m1-32000-mono-v6-vbr.mp3", 32000, 1, -1, 36, 15},
    {"ff-m2-22050-js-v5-vbr.mp3", 22050, 1, -1, 26, 15},
    {"ff-m2-16000-mono-48-cbr.mp3", 16000, 1, 216, 36, 15},
    {"ff-m25-11025-js-32-cbr.mp3", 11025, 1, 208, 52, 15},
    {"ff-m25-8000-mono-v7-vbr.mp3", 8000, 1, -1, 72, 15},
    {"sox-m1-44100-js-v4-vbr.mp3", 44100, 1, -1, 26, 15},
    {"l3-m1-44100-js-v2-xing-nolame.mp3", 44100, 1, -1, 26, 15},
    {"l3-m1-44100-js-v2-vbri.mp3", 44100, 1, -1, 26, 0},
    {"short-lame-44100-js-128-info.mp3", 44100, 1, 417, 26, 15},
    {"short-1-frames-id3v23.mp3", 44100, 1, 417, 26, 0},
    {"short-2-frames-id3v23.mp3", 44100, 1, 417, 26, 0},
    {"short-3-frames-id3v23.mp3", 44100, 1, 417, 26, 0},
    {"short-10-frames-id3v23.mp3", 44100, 1, 417, 26, 0},
};

TEST(Fixtures, OpenWithTheirStreamProperties) {
    for (const FixtureCase& f : kFixtures) {
        auto source = std::make_unique<TrackSource>();
        ASSERT_TRUE(source->open(fixture(f.name).c_str()))
            << f.name << ": " << openErrorText(source->lastOpenError());
        EXPECT_EQ(source->stream().sampleRate(), f.sampleRate) << f.name;
        EXPECT_EQ(int(source->stream().header().layer), f.layer) << f.name;
        // Exact now (26.122 ms); the whole milliseconds are the table's.
        EXPECT_EQ(int(source->stream().frameDurationMs()), int(f.frameDurationMs)) << f.name;
        if (f.xingFlags) {
            ASSERT_TRUE(source->stream().xing().has_value()) << f.name;
            EXPECT_EQ(source->stream().xing()->flags, f.xingFlags) << f.name;
            EXPECT_EQ(source->stream().frameCount(), std::int32_t(source->stream().xing()->frames))
                << f.name;
        } else if (source->stream().vbri()) {
            EXPECT_EQ(source->stream().frameCount(), std::int32_t(source->stream().vbri()->frames))
                << f.name;
        } else {
            EXPECT_FALSE(source->stream().xing().has_value()) << f.name;
            EXPECT_EQ(source->stream().frameLength(), f.frameLength) << f.name;
        }
    }
}

TEST(Fixtures, TagsDecideWhereDecodingStarts) {
    auto source = std::make_unique<TrackSource>();
    ASSERT_TRUE(source->open(fixture("l3-m1-44100-js-128-id3v23-4096.mp3").c_str()));
    EXPECT_EQ(source->trackFile().position(), 4106);
    ASSERT_TRUE(source->open(fixture("l3-m1-44100-js-128-id3v24.mp3").c_str()));
    EXPECT_EQ(source->trackFile().position(), 1510);
}

TEST(Fixtures, RefusedStreams) {
    // Consistent frames of a bit rate Layer II forbids with their mode.
    auto source = std::make_unique<TrackSource>();
    EXPECT_FALSE(source->open(fixture("l2-m1-48000-mono-224-forbidden.mp2").c_str()));
    EXPECT_EQ(source->lastOpenError(), OpenError::BitrateNotAllowedForMode);
}

// Clips of 1, 2, 3 and 10 frames behind a large tag play every frame, as the same frames do at
// the start of the stream they were cut from (the first frames need nothing before them).
TEST(Fixtures, ShortClipsPlayEveryFrame) {
    static std::int16_t pcm[kMaxFramePcmBytes / 2];
    const auto decodeAll = [](const std::string& path, std::size_t maxFrames) {
        std::vector<std::int16_t> all;
        auto source = std::make_unique<TrackSource>();
        EXPECT_TRUE(source->open(path.c_str()))
            << path << ": " << openErrorText(source->lastOpenError());
        for (std::size_t n = 0; n < maxFrames; ++n) {
            const DecodedFrame f = source->decodeNextFrame(pcm);
            if (f.status != DecodeStatus::Pcm) {
                EXPECT_EQ(f.status, DecodeStatus::EndOfStream) << path;
                break;
            }
            all.insert(all.end(), pcm, pcm + f.bytes / 2);
        }
        return all;
    };
    const std::vector<std::int16_t> whole = decodeAll(fixture("l3-m1-44100-js-128-cbr.mp3"), 10);
    ASSERT_EQ(whole.size(), 10u * 2304);
    for (const int frames : {1, 2, 3, 10}) {
        const std::string name = "short-" + std::to_string(frames) + "-frames-id3v23.mp3";
        const std::vector<std::int16_t> clip = decodeAll(fixture(name.c_str()), 100);
        ASSERT_EQ(clip.size(), std::size_t(frames) * 2304) << name;
        EXPECT_TRUE(std::equal(clip.begin(), clip.end(), whole.begin())) << name;
    }
}

// Decoding whole fixtures through the frame feeding, with the real decoder.
TEST(Fixtures, DecodeToTheEndThroughTheFrameFeeding) {
    static std::int16_t pcm[kMaxFramePcmBytes / 2];
    for (const FixtureCase& f : kFixtures) {
        const auto size = (long long)std::filesystem::file_size(fixture(f.name));
        // Every frame as decoded: each one whole, up to the last byte of the file.
        auto source = std::make_unique<TrackSource>();
        source->setGapless(false);
        ASSERT_TRUE(source->open(fixture(f.name).c_str())) << f.name;
        const OutputFormat format = source->outputFormat();
        ASSERT_GT(format.channelCount, 0) << f.name << ": the decoder publishes no output format";
        const int frameBytes = 2 * format.totalSamplesPerFrame;
        int frames = 0;
        DecodedFrame frame;
        while ((frame = source->decodeNextFrame(pcm)).status == DecodeStatus::Pcm) {
            ASSERT_EQ(frame.bytes, frameBytes) << f.name << " frame " << frames;
            ++frames;
        }
        EXPECT_EQ(frame.status, DecodeStatus::EndOfStream) << f.name;
        EXPECT_EQ(source->decodeNextFrame(pcm).status, DecodeStatus::EndOfStream) << f.name;
        EXPECT_EQ(source->frameIndex(), std::uint32_t(frames)) << f.name;
        EXPECT_EQ(source->trackFile().position(), size)
            << f.name << ": the last frames were not decoded";
        EXPECT_EQ(source->stream().frameCount(), frames) << f.name;

        // As played: as many samples as announced at open.
        source->setGapless(true);
        ASSERT_TRUE(source->open(fixture(f.name).c_str())) << f.name;
        long long bytes = 0;
        while (int n = source->decodeNextFrame(pcm).bytes) {
            bytes += n;
        }
        EXPECT_EQ(bytes, (long long)source->stream().totalSamples() * 2 * format.channelCount)
            << f.name;
        EXPECT_EQ(source->trackFile().position(), size) << f.name;
    }
}

// The clock: after every frame, the samples the source reports as played are the samples it
// has given out, trimmed or not, and a seek lands on the frame that holds the target sample.
TEST(Fixtures, PlayedSamplesAreTheSamplesGivenOut) {
    static std::int16_t pcm[kMaxFramePcmBytes / 2];
    for (const char* name : {"l3-m1-44100-js-128-cbr.mp3", "l3-m1-44100-js-128-cbr-info.mp3",
                             "l3-m2-22050-js-v4-vbr.mp3", "l3-m25-11025-js-32-cbr-info.mp3"}) {
        auto source = std::make_unique<TrackSource>();
        ASSERT_TRUE(source->open(fixture(name).c_str())) << name;
        const int channels = source->outputFormat().channelCount;
        std::uint64_t given = 0;
        while (int n = source->decodeNextFrame(pcm).bytes) {
            given += std::uint64_t(n / (2 * channels));
            ASSERT_EQ(source->playedSamples(), given) << name;
        }
        EXPECT_EQ(given, source->stream().totalSamples()) << name;
    }
}

TEST(Fixtures, ConstantRateSeeksCountFromTheFirstFrameNotTheTag) {
    auto source = std::make_unique<TrackSource>();
    ASSERT_TRUE(source->open(fixture("l3-m1-44100-js-128-id3v23-4096.mp3").c_str()));
    // 128 kbit/s at 44.1 kHz: 417.96 bytes a frame on average, padding included.
    source->seekToSample(20 * 1152 + 100);
    EXPECT_EQ(source->frameIndex(), 20u);
    EXPECT_EQ(source->trackFile().position(), 4106 + 8359);
    EXPECT_EQ(source->playedSamples(), 20u * 1152);

    // Behind a LAME tag the sample counts from the first sample played: 576 + 529 samples of
    // delay come before it.
    ASSERT_TRUE(source->open(fixture("l3-m1-44100-js-128-cbr-info.mp3").c_str()));
    source->seekToSample(10 * 1152);
    EXPECT_EQ(source->frameIndex(), (10u * 1152 + 1105) / 1152);
    EXPECT_EQ(source->playedSamples(), source->frameIndex() * 1152u - 1105u);
}

// A file that becomes shorter while it plays (beyond what was read ahead): decoding ends in a
// read failure, not as a stream that ended.
TEST(Fixtures, AFileCutWhilePlayingEndsInAReadFailure) {
    const Bytes one = readFile(fixture("l2-m1-44100-st-192.mp2"));
    Bytes whole;
    while (whole.size() < 3 * std::size_t(kReadAheadBytes)) {
        append(whole, one);
    }
    const std::string path = writeTempFile("shrinking.mp2", whole);
    auto source = std::make_unique<TrackSource>();
    ASSERT_TRUE(source->open(path.c_str()));
    std::filesystem::resize_file(path, 2 * std::size_t(kReadAheadBytes));
    static std::int16_t pcm[kMaxFramePcmBytes / 2];
    DecodedFrame frame;
    int frames = 0;
    while ((frame = source->decodeNextFrame(pcm)).status == DecodeStatus::Pcm) {
        ++frames;
    }
    EXPECT_EQ(frame.status, DecodeStatus::ReadFailed);
    EXPECT_GT(frames, 0);
    EXPECT_STRNE(decodeStatusText(DecodeStatus::ReadFailed),
                 decodeStatusText(DecodeStatus::EndOfStream));
}

// A file cut inside its last frame: that frame is dropped, the ones before it all play.
TEST(Fixtures, AFrameCutOffByTheEndIsDropped) {
    const Bytes whole = readFile(fixture("l3-m1-44100-js-128-cbr.mp3"));
    static std::int16_t pcm[kMaxFramePcmBytes / 2];
    auto countFrames = [](TrackSource& source) {
        int frames = 0;
        while (source.decodeNextFrame(pcm).bytes > 0) {
            ++frames;
        }
        return frames;
    };
    auto source = std::make_unique<TrackSource>();
    ASSERT_TRUE(source->open(writeTempFile("whole.mp3", whole).c_str()));
    const int all = countFrames(*source);
    for (std::size_t cut : {1u, 100u, 400u}) {
        const Bytes shorter(whole.begin(), whole.end() - std::ptrdiff_t(cut));
        ASSERT_TRUE(source->open(writeTempFile("cut.mp3", shorter).c_str()));
        EXPECT_EQ(countFrames(*source), all - 1) << "cut by " << cut;
    }
}

} // namespace
