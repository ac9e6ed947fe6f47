/*
 * Drives the decoder with synthetic Layer II frames and checks the published format, the consumed
 * and PCM byte counts and parts of the state. Most cases describe a header once and use it twice:
 * headerOf turns it into the configuration and silentFrame into frame bytes, so the two can also
 * be made to disagree on purpose. Configuration has to come before decoding, because the length
 * given there decides how many bytes a frame consumes. PCM buffers prefilled with 99 show that
 * refused frames write nothing. The closing case decodes a committed stream from exact-size
 * buffers, whole and cut short.
 */
#include "decoder/Decoder.h"

#include "Layer2TestSupport.h"
#include "decoder/Layer2.h"
#include "decoder/layer3/Layer3.h"
#include "decoder/synthesis/Synthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using namespace layer2test;

// A frame of `length + padding` bytes: the header, then all-zero allocations (silence).
std::vector<std::uint8_t> silentFrame(const HeaderFields& f, std::int32_t length) {
    BitWriter w;
    putHeader(w, f);
    // The configured length excludes padding, so the padding byte is added here: 626 becomes 627
    // when the padding field is 1.
    return w.padded(static_cast<std::size_t>(length + f.padding));
}

// Compares field by field, so a field added to OutputFormat needs its own term here or a
// difference in it goes unnoticed.
bool formatEquals(const OutputFormat& a, const OutputFormat& b) {
    return a.channelCount == b.channelCount && a.totalSamplesPerFrame == b.totalSamplesPerFrame &&
           a.sampleRate == b.sampleRate && a.bitsPerSample == b.bitsPerSample &&
           a.frameLength == b.frameLength && a.encoding == b.encoding;
}

struct FormatCase {
    const char* name;
    HeaderFields header;
    OutputFormat expected;
};

class DecoderFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DecoderFormatTest, PublishesFormatAndFrameResults) {
    const FormatCase& c = GetParam();
    auto state = newDecoder();
    const std::int32_t length = layer2FrameLength(headerOf(c.header));
    ASSERT_EQ(configureDecoder(*state, headerOf(c.header), length), DecoderStatus::Ok);
    EXPECT_TRUE(formatEquals(copyOutputFormat(*state), c.expected));

    // totalSamplesPerFrame already counts both channels, so only the two bytes per sample are
    // multiplied in: 2304 gives 4608 bytes, and 1152 for a single channel gives 2304.
    const std::int32_t pcmBytes = 2 * c.expected.totalSamplesPerFrame;
    // 1152 samples for each of two channels, the largest output of a Layer II frame.
    std::vector<std::int16_t> pcm(2304);
    // One state decodes all three frames. Going back to 0 after the padded frame shows that the
    // extra byte is taken from each frame's own header and is not carried over.
    for (int padding : {0, 1, 0}) {
        HeaderFields f = c.header;
        f.padding = padding;
        const auto frame = silentFrame(f, length);
        const FrameResult r =
            decodeFrame(*state, frame.data(), static_cast<std::int32_t>(frame.size()), pcm.data());
        EXPECT_EQ(r.consumed, length + padding);
        EXPECT_EQ(r.pcmBytes, pcmBytes);
    }
}

// GoogleTest lists and reports a case by this instead of the bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

// The expected frame length is 144 x bit rate / sampling rate, rounded down: 144 x 192000 / 44100
// = 626.9 gives 626. The bit-rate index depends on the version: index 8 is 128 kbit/s in MPEG-1
// but 64 kbit/s in MPEG-2, and both give 384 bytes at 48 and 24 kHz.
INSTANTIATE_TEST_SUITE_P(
    Streams, DecoderFormatTest,
    ::testing::Values(
        FormatCase{"Mpeg1Stereo44100", {1, 2, 1, 10, 0, 0, 0, 0}, {2, 2304, 44100, 16, 626, 0}},
        FormatCase{"Mpeg1Joint48000", {1, 2, 0, 8, 1, 0, 1, 2}, {2, 2304, 48000, 16, 384, 0}},
        FormatCase{"Mpeg1Mono48000", {1, 2, 1, 1, 1, 0, 3, 0}, {1, 1152, 48000, 16, 96, 0}},
        FormatCase{"Mpeg1Dual32000", {1, 2, 1, 10, 2, 0, 2, 0}, {2, 2304, 32000, 16, 864, 0}},
        FormatCase{"Mpeg2Stereo24000", {0, 2, 1, 8, 1, 0, 0, 0}, {2, 2304, 24000, 16, 384, 0}},
        FormatCase{"Mpeg2Mono16000", {0, 2, 1, 4, 2, 0, 3, 0}, {1, 1152, 16000, 16, 288, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The frame's header claims another bit rate than the configured one. The bytes consumed must
// still be the configured length plus the padding bit of the frame itself, 626 + 1, and not 417 +
// 1.
TEST(DecoderTest, FrameLengthComesFromTheConfigurationNotTheFrame) {
    auto state = newDecoder();
    const HeaderFields first{1, 2, 1, 10, 0, 0, 0, 0}; // 192 kbit/s: 626 bytes
    ASSERT_EQ(configureDecoder(*state, headerOf(first), 626), DecoderStatus::Ok);
    HeaderFields other = first;
    other.bitrate = 8; // 128 kbit/s would be 417 bytes
    other.padding = 1;
    const auto frame = silentFrame(other, 626);
    std::vector<std::int16_t> pcm(2304);
    const FrameResult r =
        decodeFrame(*state, frame.data(), static_cast<std::int32_t>(frame.size()), pcm.data());
    EXPECT_EQ(r.consumed, 627);
    EXPECT_EQ(r.pcmBytes, 4608);
}

// A refused frame consumes nothing and yields nothing, so a caller that advances by the consumed
// count stays where it is and has to find the next sync itself.
TEST(DecoderTest, RejectsFramesWithoutTheTwelveBitSync) {
    auto state = newDecoder();
    const HeaderFields first{1, 2, 1, 10, 0, 0, 0, 0};
    ASSERT_EQ(configureDecoder(*state, headerOf(first), 626), DecoderStatus::Ok);
    // The sync is twelve set bits: a first byte of 0xFF and an upper nibble of 0xF in the second.
    // 0xE5 and 0x7D each miss one bit of that nibble, while 0x00 fails in the first byte.
    const std::vector<std::vector<std::uint8_t>> frames = {
        {0xFF, 0xE5, 0xA0, 0x00}, // the MPEG-2.5 sync 0xFFE
        {0x00, 0xFD, 0xA0, 0x00},
        {0xFF, 0x7D, 0xA0, 0x00},
        {0xFF}, // too short to hold a sync
        {},
    };
    // 99 instead of 0, because silence written by mistake could not be told from an untouched
    // zeroed buffer.
    std::vector<std::int16_t> pcm(2304, 99);
    for (const auto& bytes : frames) {
        // A memory checker can catch a read past the end of this allocation. For the empty frame
        // data() may be null, so the size must be tested before the first byte is read.
        std::vector<std::uint8_t> frame(bytes); // exactly the readable bytes
        const FrameResult r =
            decodeFrame(*state, frame.data(), static_cast<std::int32_t>(frame.size()), pcm.data());
        EXPECT_EQ(r.consumed, 0);
        EXPECT_EQ(r.pcmBytes, 0);
    }
    EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](std::int16_t s) { return s == 99; }));
}

struct FailureCase {
    const char* name;
    HeaderFields header;
};

class DecoderConfigurationFailureTest : public ::testing::TestWithParam<FailureCase> {};

// A stream without an allocation table: every frame is consumed, none yields PCM.
TEST_P(DecoderConfigurationFailureTest, ConsumesFramesWithoutPcm) {
    const FailureCase& c = GetParam();
    auto state = newDecoder();
    // An arbitrary length that does not follow from the headers. Although the configuration fails,
    // the decoder has to keep it, since the consumed counts below are built on it.
    const std::int32_t length = 300;
    EXPECT_NE(configureDecoder(*state, headerOf(c.header), length), DecoderStatus::Ok);
    // A refused stream publishes an all-zero format, so a channel count or sampling rate of 0
    // tells a caller that there is no output to expect.
    EXPECT_TRUE(formatEquals(copyOutputFormat(*state), OutputFormat{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(state->synthesisEntry, &synthesizeMono);
    EXPECT_EQ(state->frameDecoder, &decodeLayer2Frame);
    std::vector<std::int16_t> pcm(2304, 99);
    for (int padding : {0, 1}) {
        HeaderFields f = c.header;
        f.padding = padding;
        const auto frame = silentFrame(f, length);
        const FrameResult r =
            decodeFrame(*state, frame.data(), static_cast<std::int32_t>(frame.size()), pcm.data());
        EXPECT_EQ(r.consumed, length + padding);
        EXPECT_EQ(r.pcmBytes, 0);
    }
    EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](std::int16_t s) { return s == 99; }));
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

// The first three break the rule on bit rate and channel count; the others have bit-rate index 15,
// sampling index 3 in either version, or a layer that is not supported.
INSTANTIATE_TEST_SUITE_P(Streams, DecoderConfigurationFailureTest,
                         ::testing::Values(FailureCase{"Stereo56kbps", {1, 2, 1, 3, 0, 0, 0, 0}},
                                           FailureCase{"Joint48kbps", {1, 2, 1, 2, 1, 0, 1, 0}},
                                           FailureCase{"Mono256kbps", {1, 2, 1, 12, 0, 0, 3, 0}},
                                           FailureCase{"BitrateIndex15", {1, 2, 1, 15, 0, 0, 0, 0}},
                                           FailureCase{"ReservedRate", {1, 2, 1, 10, 3, 0, 0, 0}},
                                           FailureCase{"Mpeg2ReservedRate",
                                                       {0, 2, 1, 8, 3, 0, 0, 0}},
                                           FailureCase{"LayerOne", {1, 3, 1, 10, 0, 0, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Layer II MPEG-1 forbids 32, 48, 56 and 80 kbit/s with two channels, and 224 kbit/s and more
// with one; the neighbouring rates are allowed. MPEG-2 Layer II allows every pair.
TEST(DecoderTest, ConfigurationSaysWhyAStreamIsRefused) {
    // The values of the header's two-bit mode field. Joint stereo and dual channel count as two
    // channels for the bit-rate rule.
    constexpr int stereo = 0, joint = 1, dual = 2, mono = 3;
    // The trailing numbers are kbit/s. The Layer III entry with sampling index 3 expects the
    // refusal for its rate and not for its layer.
    struct {
        HeaderFields header;
        DecoderStatus status;
    } cases[] = {
        {{1, 2, 1, 1, 0, 0, stereo, 0}, DecoderStatus::BitrateNotAllowedForMode}, // 32
        {{1, 2, 1, 2, 1, 0, joint, 0}, DecoderStatus::BitrateNotAllowedForMode},  // 48
        {{1, 2, 1, 3, 2, 0, dual, 0}, DecoderStatus::BitrateNotAllowedForMode},   // 56
        {{1, 2, 1, 5, 0, 0, joint, 0}, DecoderStatus::BitrateNotAllowedForMode},  // 80
        {{1, 2, 1, 4, 0, 0, stereo, 0}, DecoderStatus::Ok},                       // 64
        {{1, 2, 1, 6, 0, 0, dual, 0}, DecoderStatus::Ok},                         // 96
        {{1, 2, 1, 11, 1, 0, mono, 0}, DecoderStatus::BitrateNotAllowedForMode},  // 224
        {{1, 2, 1, 12, 0, 0, mono, 0}, DecoderStatus::BitrateNotAllowedForMode},  // 256
        {{1, 2, 1, 13, 2, 0, mono, 0}, DecoderStatus::BitrateNotAllowedForMode},  // 320
        {{1, 2, 1, 14, 0, 0, mono, 0}, DecoderStatus::BitrateNotAllowedForMode},  // 384
        {{1, 2, 1, 10, 0, 0, mono, 0}, DecoderStatus::Ok},                        // 192
        {{1, 2, 1, 1, 0, 0, mono, 0}, DecoderStatus::Ok},                         // 32
        {{1, 2, 1, 14, 0, 0, stereo, 0}, DecoderStatus::Ok},                      // 384
        {{0, 2, 1, 1, 0, 0, stereo, 0}, DecoderStatus::Ok},                       // MPEG-2 8
        {{0, 2, 1, 14, 0, 0, mono, 0}, DecoderStatus::Ok},                        // MPEG-2 160
        {{1, 2, 1, 15, 0, 0, stereo, 0}, DecoderStatus::ForbiddenBitrate},
        {{1, 2, 1, 10, 3, 0, stereo, 0}, DecoderStatus::ReservedSampleRate},
        {{1, 1, 1, 9, 3, 0, stereo, 0}, DecoderStatus::ReservedSampleRate},
        {{1, 3, 1, 10, 0, 0, stereo, 0}, DecoderStatus::UnsupportedLayer},
    };
    for (const auto& c : cases) {
        // A fresh state for each case, so that nothing set by an accepted stream can influence the
        // next verdict.
        auto state = newDecoder();
        const HeaderFields& f = c.header;
        // The cases carry no names, so a failure is identified by its header fields.
        SCOPED_TRACE(::testing::Message() << "id " << f.id << " layer " << f.layer << " index "
                                          << f.bitrate << " rate " << f.rate << " mode " << f.mode);
        // The length is the same 300 for all cases, which leaves the header as the sole cause of a
        // different status.
        EXPECT_EQ(configureDecoder(*state, headerOf(f), 300), c.status);
        if (c.status != DecoderStatus::Ok) {
            // Compares the characters and not the pointers. Two refusals may share a text as long
            // as it differs from that of Ok.
            EXPECT_STRNE(decoderStatusText(c.status), decoderStatusText(DecoderStatus::Ok));
        }
    }
}

TEST(DecoderTest, ResetClearsEverythingAndInstallsCallableEntries) {
    auto state = newDecoder();
    // Configuring first fills the tables and the format, so that the zeros checked below are the
    // work of the reset.
    ASSERT_EQ(configureDecoder(*state, headerOf({1, 2, 1, 10, 0, 0, 0, 0}), 626),
              DecoderStatus::Ok);
    resetDecoder(*state);
    // A pending flag means that the table is still to be built; the next configuration builds it
    // and clears the flag.
    EXPECT_TRUE(state->tablesPending);
    EXPECT_TRUE(state->synthesis.cosineTablePending);
    EXPECT_EQ(state->frameDecoder, &decodeLayer2Frame);
    EXPECT_EQ(state->synthesisEntry, &synthesizeMono);
    EXPECT_EQ(state->scaleFactorTable[0], 0.0f);
    EXPECT_EQ(state->synthesis.cosineTable[0], 0.0f);
    EXPECT_EQ(state->entryCount, 0);
    EXPECT_TRUE(formatEquals(copyOutputFormat(*state), OutputFormat{0, 0, 0, 0, 0, 0}));
}

TEST(DecoderTest, ConfigurationRebuildsTheTables) {
    auto state = newDecoder();
    ASSERT_EQ(configureDecoder(*state, headerOf({1, 2, 1, 10, 0, 0, 0, 0}), 626),
              DecoderStatus::Ok);
    EXPECT_FALSE(state->tablesPending);
    // Scale factor i is 32768 x 2^(1 - i/3): index 3 gives 32768 and index 0 gives 65536. A power
    // of two is exact in a float, hence the comparison without tolerance.
    EXPECT_EQ(state->scaleFactorTable[3], 32768.0f);
    for (int j = 0; j < 3; ++j) {
        // 124 is the highest code of a group of three five-level samples: 124 = 4 + 4 x 5 + 4 x
        // 25, so each digit is 4, and centring on zero subtracts 2.
        EXPECT_EQ(state->grouping5[124][j], 2);
    }
    EXPECT_FALSE(state->synthesis.cosineTablePending);
    // The first cosine factor is 1 / (2 cos(pi/64)) = 0.500603.
    EXPECT_FLOAT_EQ(state->synthesis.cosineTable[0], 0.50060302f);
}

TEST(DecoderTest, LayerThreeHeadersInstallTheLayerThreeDecoder) {
    auto state = newDecoder();
    // Layer code 1 is Layer III, where index 9 means 128 kbit/s and so 417 bytes at 44.1 kHz. The
    // returned status is not examined here.
    configureDecoder(*state, headerOf({1, 1, 1, 9, 0, 0, 1, 0}), 417);
    EXPECT_EQ(state->frameDecoder, &decodeLayer3Frame);
    EXPECT_FALSE(state->tablesPending); // the common tables are built for every layer
}

// A frame cut short by the end of the readable bytes decodes without reading beyond them;
// with the whole frame readable, extra margin behind it changes nothing.
TEST(DecoderTest, ReadsNothingBeyondTheAvailableBytes) {
    const auto stream = readFile(std::string(TUNPAK_FIXTURES_DIR) + "/l2-m1-44100-st-192.mp2");
    // Guards the iterator arithmetic below. No Layer II frame of a listed bit rate exceeds 1728
    // bytes (384 kbit/s at 32 kHz) without padding, so 2000 bytes hold a first frame.
    ASSERT_GE(stream.size(), 2000u) << "committed fixture l2-m1-44100-st-192.mp2 missing";
    const FrameHeader header = headerFromBytes(stream.data());
    const std::int32_t length = layer2FrameLength(header);
    std::vector<std::int16_t> exact(2304);
    std::vector<std::int16_t> margin(2304);
    {
        auto state = newDecoder();
        configureDecoder(*state, header, length);
        std::vector<std::uint8_t> frame(stream.begin(), stream.begin() + length);
        decodeFrame(*state, frame.data(), length, exact.data());
    }
    {
        // A second fresh state, because the synthesis filter carries history from frame to frame
        // and would make the two outputs differ.
        auto state = newDecoder();
        configureDecoder(*state, header, length);
        decodeFrame(*state, stream.data(), static_cast<std::int32_t>(stream.size()), margin.data());
    }
    EXPECT_EQ(exact, margin);
    // From the bare four-byte header, through cuts in the allocations and samples, to a frame that
    // lacks its last byte.
    for (std::int32_t cut : {4, 5, 10, 40, length / 2, length - 1}) {
        auto state = newDecoder();
        configureDecoder(*state, header, length);
        std::vector<std::uint8_t> frame(stream.begin(), stream.begin() + cut); // heap, exact size
        std::vector<std::int16_t> pcm(2304);
        const FrameResult r = decodeFrame(*state, frame.data(), cut, pcm.data());
        // The count is that of the whole frame even when fewer bytes were passed, so after a cut
        // of 4 it lies far beyond the buffer. A caller must compare it with what is left before
        // advancing.
        EXPECT_EQ(r.consumed, length + header.padding_bit) << cut;
        EXPECT_EQ(r.pcmBytes, 4608) << cut;
    }
}

} // namespace
