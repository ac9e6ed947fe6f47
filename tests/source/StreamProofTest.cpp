// The first-frame scan on the streams people have: tag frames written in another mode than the
// music (ffmpeg's Xing frame), VBRI headers, streams too short for three frames, Layer II at its
// longest frames, encoders that switch between stereo and joint stereo. Each case is a stream of
// frames (a header and zeros) laid out to show one rule.
#include "source/TrackSource.h"
#include "tests/source/StreamBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// FF FB 90 04: the stream's header in plain stereo (ffmpeg writes its Xing frame so in front of
// joint-stereo music); FF FB 92 44 the joint-stereo header padded (418 bytes).
constexpr std::uint32_t kStereoHeader = 0xFFFB9004;
constexpr std::uint32_t kPaddedHeader = 0xFFFB9244;
constexpr std::uint32_t kMonoHeader = 0xFFFB90C4;
// MPEG-1 Layer III at 48 kHz, 128 kbit/s: 384 bytes.
constexpr std::uint32_t k48kHeader = 0xFFFB9444;

Bytes tagFrame(std::uint32_t header, const char* tag, std::uint32_t frames) {
    Bytes frame = makeFrame(header, 417);
    const bool mono = (header & 0xC0) == 0xC0;
    const std::size_t at = std::strcmp(tag, "VBRI") == 0 ? 36 : (mono ? 21 : 36);
    std::memcpy(frame.data() + at, tag, 4);
    if (std::strcmp(tag, "VBRI") == 0) {
        // version 1, delay, quality, bytes, frames; a table of 3 two-byte entries of 10 frames
        frame[at + 5] = 1;
        putBigEndian32(frame, at + 14, frames);
        const std::uint8_t table[] = {0, 3, 0, 1, 0, 2, 0, 10, 0x10, 0x4A, 0x10, 0x4A, 0x10, 0x4A};
        std::memcpy(frame.data() + at + 18, table, sizeof table);
    } else {
        putBigEndian32(frame, at + 4, 1); // flags: frame count
        putBigEndian32(frame, at + 8, frames);
    }
    return frame;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        append(all, p);
    }
    return all;
}

Bytes id3v1Tag() {
    Bytes tag(128, 0);
    std::memcpy(tag.data(), "TAG", 3);
    return tag;
}

struct ProofCase {
    const char* what;
    Bytes bytes;
    OpenError error;
    long long audioStart = 0; // where the stream starts (its tag frame included)
    std::int32_t frameCount = 0;
    const char* header = "none"; // "xing" or "vbri": the tag frame read
};

void PrintTo(const ProofCase& c, std::ostream* os) {
    *os << c.what;
}

class StreamProof : public testing::TestWithParam<ProofCase> {};

TEST_P(StreamProof, OpensOrRefusesWithItsReason) {
    const ProofCase& c = GetParam();
    auto source = std::make_unique<TrackSource>();
    const bool opened = source->open(writeTempFile("proof.mp3", c.bytes).c_str());
    EXPECT_EQ(source->lastOpenError(), c.error) << openErrorText(source->lastOpenError());
    EXPECT_EQ(opened, c.error == OpenError::None);
    if (!opened) {
        return;
    }
    EXPECT_EQ(source->stream().audioStart(), c.audioStart);
    EXPECT_EQ(source->stream().frameCount(), c.frameCount);
    const std::string header = source->stream().vbri()   ? "vbri"
                               : source->stream().xing() ? "xing"
                                                         : "none";
    EXPECT_EQ(header, c.header);
    // What the header counts is what the window shows: a VBRI stream is variable-rate.
    EXPECT_EQ(source->stream().headerSaysVariableRate(), header == "vbri");
}

const ProofCase kCases[] = {
    {"a stereo Xing frame before joint-stereo music",
     concat({tagFrame(kStereoHeader, "Xing", 40), makeStream(kMpeg1L3Header, 40)}), OpenError::None,
     0, 40, "xing"},
    {"a padded mono Xing frame before stereo music",
     concat({tagFrame(kMonoHeader | 0x0200, "Xing", 40), makeStream(kMpeg1L3Header, 40)}),
     OpenError::None, 0, 40, "xing"},
    {"a VBRI frame counts the frames behind it",
     concat({tagFrame(kStereoHeader, "VBRI", 30), makeStream(kMpeg1L3Header, 30)}), OpenError::None,
     0, 30, "vbri"},
    {"a Xing frame of another sampling rate is no tag of this stream",
     concat({tagFrame(k48kHeader, "Xing", 1000), makeStream(kMpeg1L3Header, 40)}), OpenError::None,
     417, 40},
    {"one frame alone", makeStream(kMpeg1L3Header, 1), OpenError::None, 0, 1},
    {"two frames behind a 20000-byte ID3v2 tag",
     concat({makeId3Tag(3, 20000), makeStream(kMpeg1L3Header, 2)}), OpenError::None, 20010, 2},
    {"a Xing frame and one frame",
     concat({tagFrame(kStereoHeader, "Xing", 1), makeStream(kMpeg1L3Header, 1)}), OpenError::None,
     0, 1, "xing"},
    {"two frames and an ID3v1 tag", concat({makeStream(kMpeg1L3Header, 2), id3v1Tag()}),
     OpenError::None, 0, 2},
    {"ten frames, shorter than a scan window", makeStream(kMpeg1L3Header, 10), OpenError::None, 0,
     10},
    {"stereo and joint stereo frames in turn",
     concat({makeStream(kStereoHeader, 1), makeStream(kPaddedHeader, 1),
             makeStream(kStereoHeader, 1), makeStream(kMpeg1L3Header, 30)}),
     OpenError::None, 0, 33},
    {"Layer II at 384 kbit/s and 32 kHz: 1728-byte frames", makeStream(0xFFFDE804, 30),
     OpenError::None, 0, 30},
    {"two frames and bytes that are no frame",
     concat({makeStream(kMpeg1L3Header, 2), Bytes(100, 0x55)}), OpenError::TooShort},
    {"a frame and a half",
     [] {
         Bytes s = makeStream(kMpeg1L3Header, 2);
         s.resize(600);
         return s;
     }(),
     OpenError::TooShort},
    {"a Xing frame and no music", tagFrame(kStereoHeader, "Xing", 0), OpenError::TooShort},
    {"an empty file", Bytes{}, OpenError::TooShort},
};

INSTANTIATE_TEST_SUITE_P(Cases, StreamProof, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ProofCase>& info) {
                             std::string name = info.param.what;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

} // namespace
