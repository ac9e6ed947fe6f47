/*
 * Checks how a TrackSource opens MP3 data, moves through it and keeps its frame count while
 * decoding. Streams are built in memory, written to a temporary file and opened from there, so
 * expected offsets follow from frame lengths: a 128 kbit/s, 44.1 kHz frame is 417 bytes here, and
 * frame 10 starts 4170 bytes in. A successful open() has to come first, since it finds the region
 * that seeking, peeking and resync work in. Tests that move through the raw bytes reach the file
 * through TrackSourceTestPeer.
 */
#include "source/TrackSource.h"
#include "source/WrappedFileWriter.h"
#include "tests/source/StreamBuilder.h"
#include "tests/source/TrackSourceTestPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Hands the source back whether or not it opened, so a test can look at lastOpenError() and the
// path after a refusal.
std::unique_ptr<TrackSource> openBytes(const std::string& name, const Bytes& bytes,
                                       bool expectOpen = true) {
    auto source = std::make_unique<TrackSource>();
    const bool opened = source->open(writeTempFile(name, bytes).c_str());
    // EXPECT, since gtest's ASSERT cannot be used in a function that returns a value; the calling
    // test therefore goes on after an unexpected result.
    EXPECT_EQ(opened, expectOpen) << name << ": " << openErrorText(source->lastOpenError());
    return source;
}

// Fields are packed in flag order, so an absent one moves up those behind it. With flags 15 the
// frame count is at 44, the byte count at 48, the table at 52 and the quality at 152; with flags 5
// the table is at 48.
Bytes xingFirstFrame(std::uint32_t flags, std::uint32_t frames) {
    Bytes frame = makeFrame(kMpeg1L3Header, 417);
    std::memcpy(frame.data() + 36, "Xing", 4);
    putBigEndian32(frame, 40, flags);
    std::size_t at = 44;
    if (flags & 1) {
        putBigEndian32(frame, at, frames);
        at += 4;
    }
    // The byte count is skipped, not written, so it keeps what makeFrame put there and no
    // expectation may rely on it.
    if (flags & 2) {
        at += 4;
    }
    if (flags & 4) {
        for (int i = 0; i < 100; ++i) {
            // Entry i is the position at i percent, in 256ths of the stream: 25 * 256 / 100 = 64,
            // a quarter.
            frame[at + std::size_t(i)] = std::uint8_t(i * 256 / 100);
        }
        frame[at + 50] = 128;
        frame[at + 51] = 130;
        at += 100;
    }
    if (flags & 8) {
        putBigEndian32(frame, at, 80);
    }
    return frame;
}

TEST(TrackSourceOpen, PlainConstantRateStream) {
    const Bytes stream = makeStream(kMpeg1L3Header, 60);
    auto source = openBytes("cbr.mp3", stream);
    EXPECT_STREQ(source->trackFile().path(), tempPath("cbr.mp3").c_str());
    EXPECT_EQ(source->stream().sampleRate(), 44100u);
    EXPECT_EQ(source->stream().frameLength(), 417);
    EXPECT_EQ(source->stream().bitrate(), 128000);
    // Times from sample counts: 1152 samples at 44.1 kHz are 26.122 ms, not 26.
    EXPECT_EQ(source->stream().samplesPerFrame(), 1152);
    EXPECT_FLOAT_EQ(source->stream().frameDurationMs(), 1152 * 1000.0f / 44100);
    EXPECT_EQ(source->stream().frameCount(), 60);
    EXPECT_EQ(source->stream().totalSamples(), 60u * 1152);
    EXPECT_FLOAT_EQ(source->stream().durationSeconds(), 60 * 1152 / 44100.0f);
    EXPECT_FALSE(source->stream().xing().has_value());
    EXPECT_EQ(source->frameIndex(), 0u);
    EXPECT_EQ(source->trackFile().position(), 0);
    EXPECT_EQ(source->lastOpenError(), OpenError::None);
}

TEST(TrackSourceOpen, StreamProperties) {
    struct Case {
        const char* what;
        std::uint32_t header;
        std::uint32_t sampleRate;
        int samplesPerFrame;
    } cases[] = {
        {"MPEG-1 L3 48", 0xFFFB9444, 48000, 1152},
        {"MPEG-1 L3 32 mono", 0xFFFB98C4, 32000, 1152},
        {"MPEG-2 L3 22.05", 0xFFF38044, 22050, 576},
        {"MPEG-2 L3 16", 0xFFF38844, 16000, 576},
        {"MPEG-2 L2 22.05", 0xFFF58004, 22050, 1152},
        {"MPEG-2.5 L3 11.025", 0xFFE38044, 11025, 576},
        {"MPEG-2.5 L3 8", 0xFFE34844, 8000, 576},
        {"MPEG-1 L2 44.1", 0xFFFDA004, 44100, 1152},
    };
    for (const auto& c : cases) {
        // The file name is reused; the source of one round goes out of scope before the next round
        // writes the file again.
        auto source = openBytes("props.mp3", makeStream(c.header, 40));
        EXPECT_EQ(source->stream().sampleRate(), c.sampleRate) << c.what;
        EXPECT_EQ(source->stream().samplesPerFrame(), c.samplesPerFrame) << c.what;
        EXPECT_FLOAT_EQ(source->stream().frameDurationMs(),
                        float(c.samplesPerFrame * 1000.0 / c.sampleRate))
            << c.what;
        EXPECT_EQ(source->stream().totalSamples(), 40u * std::uint64_t(c.samplesPerFrame))
            << c.what;
    }
}

TEST(TrackSourceOpen, Id3v23TagIsSkipped) {
    Bytes file = makeId3Tag(3, 4096);
    append(file, makeStream(kMpeg1L3Header, 30));
    auto source = openBytes("v23.mp3", file);
    EXPECT_EQ(source->trackFile().position(), 4106);
    EXPECT_EQ(source->stream().frameCount(), 30); // the tag's bytes are no frames
    // Rewinding goes back to the first frame behind the tag (10 header bytes + 4096), not to byte
    // 0.
    source->rewind();
    EXPECT_EQ(source->trackFile().position(), 4106);
}

TEST(TrackSourceOpen, Id3v2TagsOfEveryVersionAreSkipped) {
    // Not only their headers: their bodies may hold bytes that look like frames (a picture's).
    for (int version : {2, 3, 4}) {
        Bytes file = makeId3Tag(version, 1500);
        append(file, makeStream(kMpeg1L3Header, 30));
        auto source = openBytes("v2x.mp3", file);
        EXPECT_EQ(source->trackFile().position(), 1510) << version;
        EXPECT_EQ(source->stream().frameLength(), 417) << version;
        EXPECT_EQ(source->stream().frameCount(), 30) << version;
        source->rewind();
        EXPECT_EQ(source->trackFile().position(), 1510) << version;
    }
}

TEST(TrackSourceOpen, XingFlags15CountsFramesAndMeansVbr) {
    Bytes file = xingFirstFrame(15, 1000);
    append(file, makeStream(kMpeg1L3Header, 30));
    auto source = openBytes("xing15.mp3", file);
    ASSERT_TRUE(source->stream().xing().has_value());
    EXPECT_EQ(source->stream().xing()->flags, 15u);
    // The count is the tag's: the file holds only 31 frames, the Xing frame and 30 more.
    EXPECT_EQ(source->stream().frameCount(), 1000);
    // Without a LAME tag only the decoder's delay is left out.
    EXPECT_FLOAT_EQ(source->stream().durationSeconds(), (1000 * 1152 - 529) / 44100.0f);
    EXPECT_EQ(source->stream().xing()->quality, 80);
}

TEST(TrackSourceOpen, XingFlags7CountsFramesWithoutQuality) {
    Bytes file = xingFirstFrame(7, 500);
    append(file, makeStream(kMpeg1L3Header, 30));
    auto source = openBytes("xing7.mp3", file);
    ASSERT_TRUE(source->stream().xing().has_value());
    EXPECT_EQ(source->stream().frameCount(), 500);
    EXPECT_EQ(source->stream().xing()->quality, -1);
    EXPECT_EQ(source->stream().bitrate(), 128000);
}

TEST(TrackSourceOpen, XingIsReadFromTheFirstFrameFound) {
    // Two stray bytes before the first frame: the Xing tag is where the frame puts it.
    Bytes file = makeId3Tag(4, 20);
    // The ID3 tag takes 10 + 20 bytes, so this frame starts at 30 and its Xing tag at 66: the
    // offset 36 counts from the frame, not from the file.
    append(file, xingFirstFrame(1, 777));
    append(file, makeStream(kMpeg1L3Header, 30));
    auto source = openBytes("xingafter.mp3", file);
    ASSERT_TRUE(source->stream().xing().has_value());
    EXPECT_EQ(source->stream().frameCount(), 777);
}

TEST(TrackSourceOpen, ReopeningDropsThePreviousXing) {
    auto source = std::make_unique<TrackSource>();
    Bytes vbr = xingFirstFrame(15, 1000);
    append(vbr, makeStream(kMpeg1L3Header, 30));
    ASSERT_TRUE(source->open(writeTempFile("a.mp3", vbr).c_str()));
    // Same object, no close in between. This file has no tag, so a leftover from a.mp3 would show
    // as 1000 frames instead of 30.
    ASSERT_TRUE(source->open(writeTempFile("b.mp3", makeStream(kMpeg1L3Header, 30)).c_str()));
    EXPECT_FALSE(source->stream().xing().has_value());
    EXPECT_EQ(source->stream().frameCount(), 30);
}

struct RefusedCase {
    const char* what;
    Bytes bytes;
    OpenError error;
};

TEST(TrackSourceOpen, RefusedStreams) {
    Bytes layer1 = makeStream(0xFFFFC004, 60); // Layer I, 384 kbit/s, 44.1 kHz
    Bytes freeReserved;                        // free format with the reserved sampling index
    for (int i = 0; i < 30; ++i) {
        // This header gives neither a bitrate nor a sampling rate to work out a length from, so
        // makeFrame is told 417 directly.
        append(freeReserved, makeFrame(0xFFFB0C44, 417));
    }
    const RefusedCase cases[] = {
        {"Layer I", layer1, OpenError::NoConsistentFrames},
        {"free format, reserved sampling index", freeReserved, OpenError::NoConsistentFrames},
    };
    for (const RefusedCase& c : cases) {
        auto source = openBytes("refused.mp3", c.bytes, false);
        EXPECT_EQ(source->lastOpenError(), c.error) << c.what;
        EXPECT_NE(source->trackFile().path()[0], '\0')
            << c.what; // the file stays open with its path
    }
}

TEST(TrackSourceOpen, MissingFile) {
    auto source = std::make_unique<TrackSource>();
    EXPECT_FALSE(source->open("/nonexistent/track.mp3"));
    EXPECT_EQ(source->lastOpenError(), OpenError::CannotOpenFile);
    // Unlike a refused stream, a file that cannot be opened leaves no path behind.
    EXPECT_STREQ(source->trackFile().path(), "");
}

TEST(TrackSourceOpen, ModeChangeFailsTheWindowAndALaterOneSucceeds) {
    Bytes file;
    // Frames 0 to 5 alternate between mode 0 (stereo) and mode 1 (joint stereo), beginning with
    // mode 0, so neighbours disagree. The 30 stereo frames behind them give a window that agrees.
    for (int i = 0; i < 6; ++i) {
        append(file, makeFrame(i % 2 ? 0xFFFB9044 : 0xFFFB9004, 417)); // js, stereo, js, ...
    }
    append(file, makeStream(0xFFFB9004, 30));
    auto source = openBytes("modes.mp3", file);
    EXPECT_EQ(source->stream().header().mode, 0);
    EXPECT_EQ(source->trackFile().position(), 0); // decoding still starts at the region start
}

// K Layer I frames in front of a Layer III stream: each window that starts on one fails.
Bytes layer1Prefix(int count) {
    Bytes file = makeStream(0xFFFFC004, count);
    append(file, makeStream(kMpeg1L3Header, 20));
    return file;
}

TEST(TrackSourceOpen, ThirtyTwoWindowsAtMost) {
    auto found = openBytes("k31.mp3", layer1Prefix(31));
    EXPECT_EQ(found->stream().frameLength(), 417);
    auto missed = openBytes("k32.mp3", layer1Prefix(32), false);
    EXPECT_EQ(missed->lastOpenError(), OpenError::NoConsistentFrames);
}

TEST(TrackSourceOpen, NoSyncAfterAFailedWindowIsReported) {
    // This one frame fails its window, and the zeros up to byte 6000 hold no further sync. The
    // later error is the one reported, not the failed window's NoConsistentFrames.
    Bytes file = makeFrame(0xFFFFC004, 416);
    file.resize(6000, 0);
    auto source = std::make_unique<TrackSource>();
    EXPECT_FALSE(source->open(writeTempFile("nosync.mp3", file).c_str()));
    EXPECT_EQ(source->lastOpenError(), OpenError::NoFrameSync);
}

TEST(TrackSourcePeek, StaysInsideTheRegion) {
    auto source = openBytes("peek.mp3", makeStream(kMpeg1L3Header, 12)); // 5004 bytes
    std::uint8_t buffer[2000];
    // From here 1441 bytes reach exactly to the region's end. One byte more gives 0 rather than
    // the part that would fit, and neither peek moves the position.
    TrackSourceTestPeer::file(*source).moveTo(5004 - 1441);
    EXPECT_EQ(TrackSourceTestPeer::file(*source).peek(buffer, 1441), 1441);
    EXPECT_EQ(source->trackFile().position(), 5004 - 1441);
    EXPECT_EQ(TrackSourceTestPeer::file(*source).peek(buffer, 1442), 0);
    EXPECT_EQ(source->trackFile().position(), 5004 - 1441);
    TrackSourceTestPeer::file(*source).skip(-100);
    EXPECT_EQ(source->trackFile().position(), 5004 - 1541);
}

// A valid start (for open), then the bytes under test at 12 frames in, then more frames.
std::unique_ptr<TrackSource> sourceWithGap(const Bytes& gap, long long& gapAt) {
    Bytes file = makeStream(kMpeg1L3Header, 12);
    gapAt = (long long)file.size();
    append(file, gap);
    append(file, makeStream(kMpeg1L3Header, 8));
    auto source = openBytes("resync.mp3", file);
    TrackSourceTestPeer::file(*source).moveTo(gapAt);
    return source;
}

// The search starts two bytes past the current position. With an empty gap the frame right here is
// passed over and the next, 417 bytes on, is found; with a one-byte gap the frame at 1 is passed
// over too, giving 418. The MPEG-2.5 case stops at its FF E3 at 2 although the next whole frame
// starts at 5, so sync bytes alone are enough.
TEST(TrackSourceResync, Cases) {
    struct Case {
        const char* what;
        Bytes gap;
        long long expected; // position after resync, relative to the gap
    } cases[] = {
        {"candidate two bytes on", {0x00, 0x00}, 2},
        {"garbage of three bytes", {0x12, 0x34, 0x56}, 3},
        {"sync at the current byte is not a candidate", {}, 417},
        {"candidate at offset 1 is passed over", {0x00}, 1 + 417},
        {"MPEG-2.5 nibble counts", {0x00, 0x00, 0xFF, 0xE3, 0x00}, 2},
        {"sync far ahead", Bytes(3000, 0), 3000},
    };
    for (const Case& c : cases) {
        long long gapAt = 0;
        auto source = sourceWithGap(c.gap, gapAt);
        EXPECT_TRUE(TrackSourceTestPeer::file(*source).resync()) << c.what;
        EXPECT_EQ(source->trackFile().position() - gapAt, c.expected) << c.what;
    }
}

TEST(TrackSourceResync, FailsWhenTheRegionEndsFirst) {
    Bytes file = makeStream(kMpeg1L3Header, 12);
    file.resize(file.size() + 3000, 0);
    auto source = openBytes("resyncend.mp3", file);
    TrackSourceTestPeer::file(*source).moveTo(12 * 417);
    EXPECT_FALSE(TrackSourceTestPeer::file(*source).resync());
}

TEST(TrackSourceSeek, ConstantRateOffsetsCountFromTheRegion) {
    // The MP3 data sits behind 1234 player bytes in a larger file. Frame 100 is 100 * 417 = 41700
    // bytes into the region, so 42934 in the file; leaving out the region's start would land
    // elsewhere.
    WrappedFileContents c;
    c.player.assign(1234, 0x11);
    const Bytes mp3 = makeStream(kMpeg1L3Header, 200);
    c.mp3.assign(mp3.begin(), mp3.end());
    const std::vector<unsigned char> wrapped = buildWrappedFile(c);
    auto source = openBytes("seek.exe", Bytes(wrapped.begin(), wrapped.end()));
    source->seekToFrame(100);
    EXPECT_EQ(source->frameIndex(), 100u);
    EXPECT_EQ(source->trackFile().position(), 1234 + 41700);
}

TEST(TrackSourceSeek, XingTableOfContents) {
    Bytes file = xingFirstFrame(15, 1000);
    append(file, makeStream(kMpeg1L3Header, 100));
    auto source = openBytes("xingseek.mp3", file);
    source->seekToFrame(500);
    // Frame 500 of 1000 is 50 percent and entry 50 is 128, so the target is half of the 101 * 417
    // = 42117 bytes, cut to 21058. The real size counts, not the tag's byte count.
    EXPECT_EQ(source->trackFile().position(), (long long)(128.0 * double(file.size()) / 256.0));
    source->seekToFrame(0);
    EXPECT_EQ(source->trackFile().position(), 0);
}

TEST(TrackSourceSeek, XingWithoutTableOrFramesUsesTheFrameLength) {
    // Seeking through the table needs both a frame count and a table. With either missing, the
    // offset is 10 * 417 from the first audio frame.
    for (std::uint32_t flags : {3u, 6u}) { // no table; no frame count
        Bytes file = xingFirstFrame(flags, 1000);
        append(file, makeStream(kMpeg1L3Header, 100));
        auto source = openBytes("xingnotoc.mp3", file);
        // Frame 10 counts from the first frame behind the Xing frame, which holds no audio.
        source->seekToFrame(10);
        EXPECT_EQ(source->trackFile().position(), 417 + 4170) << flags;
    }
    // A Xing frame count of 0 cannot give a percentage.
    Bytes file = xingFirstFrame(5, 0);
    append(file, makeStream(kMpeg1L3Header, 100));
    auto zero = openBytes("xingzero.mp3", file);
    zero->seekToFrame(10);
    EXPECT_EQ(zero->trackFile().position(), 417 + 4170);
}

} // namespace

namespace {

// FF FB E0 44: MPEG-1 Layer III, 320 kbit/s, 44.1 kHz, joint stereo: 1044-byte frames.
constexpr std::uint32_t kMpeg1L3At320 = 0xFFFBE044;

TEST(TrackClock, AVariableRateWithoutAFrameCountIsRefinedWhilePlaying) {
    // Three 128 kbit/s frames open the stream, 200 at 320 kbit/s follow: the scan's three
    // frames alone would promise 501 frames. The frame headers of the first 64 KiB come near
    // the 203 there are; decoding them all gives the count exactly.
    Bytes file = makeStream(kMpeg1L3Header, 3);
    append(file, makeStream(kMpeg1L3At320, 200));
    auto source = openBytes("vbr-no-xing.mp3", file);
    EXPECT_FALSE(source->stream().exactLength());
    // Still an estimate: 3 percent of 203 is about 6, so 197 to 209 pass.
    EXPECT_NEAR(source->stream().frameCount(), 203, 203 * 0.03);
    std::int16_t pcm[kMaxFramePcmBytes / 2];
    int frames = 0;
    // Decoding has to run to the end, where a call yields no bytes, before the count can be
    // expected to be exact.
    while (source->decodeNextFrame(pcm).bytes > 0) {
        ++frames;
    }
    EXPECT_EQ(frames, 203);
    EXPECT_EQ(source->stream().frameCount(), 203);
    EXPECT_EQ(source->stream().totalSamples(), 203u * 1152);
    EXPECT_FLOAT_EQ(source->stream().durationSeconds(), 203 * 1152 / 44100.0f);
}

TEST(TrackClock, AConstantRateStreamKeepsItsEstimateWhilePlaying) {
    auto source = openBytes("cbr-clock.mp3", makeStream(kMpeg1L3Header, 50));
    std::int16_t pcm[kMaxFramePcmBytes / 2];
    while (source->decodeNextFrame(pcm).bytes > 0) {
        // Checked after each decoded frame: a count that followed the frames decoded so far would
        // read 1, 2, 3 instead of 50.
        EXPECT_EQ(source->stream().frameCount(), 50);
    }
}

} // namespace
