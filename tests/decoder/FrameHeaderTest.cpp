/*
 * Checks how the four bytes of an MPEG audio header are taken apart and how the frame length and
 * bit rate follow from them. With a listed bit rate the header alone is enough; free format (index
 * 0) has the length measured as the distance to the next matching header, so those cases build
 * chains of frames. Lengths are given without padding, and 0 stands for no usable header. The
 * closing cases search a block for a header and check the count of bytes skipped before it.
 */
#include "decoder/FrameHeader.h"
#include "tests/source/StreamBuilder.h"

#include <gtest/gtest.h>

namespace {

// The bytes b1 to b3 follow a fixed 0xFF, so b1 holds the rest of the sync, the version, the layer
// and the protection bit.
struct LengthCase {
    const char* what;
    std::uint8_t b1, b2, b3;
    std::int32_t length;  // without padding
    std::int32_t bitrate; // bits per second
    // 1 for the twelve-bit sync 0xFFF, 2 for 0xFFE; a header without a sync gets 0.
    std::int32_t syncKind;
    std::int32_t id;
    Layer layer;
};

// One line per version, layer and sampling index, plus the rejected codes.
const LengthCase kLengthCases[] = {
    {"MPEG-1 L3 128k 44.1", 0xFB, 0x90, 0x44, 417, 128000, 1, 1, Layer::III},
    {"MPEG-1 L3 128k 48", 0xFB, 0x94, 0x44, 384, 128000, 1, 1, Layer::III},
    {"MPEG-1 L3 128k 32", 0xFB, 0x98, 0x44, 576, 128000, 1, 1, Layer::III},
    {"MPEG-1 L3 32k 44.1", 0xFB, 0x10, 0xC4, 104, 32000, 1, 1, Layer::III},
    {"MPEG-1 L3 320k 44.1", 0xFB, 0xE0, 0x44, 1044, 320000, 1, 1, Layer::III},
    {"MPEG-1 L3 320k 32 CRC", 0xFA, 0xE8, 0xC4, 1440, 320000, 1, 1, Layer::III},
    {"MPEG-1 L2 192k 44.1", 0xFD, 0xA0, 0x04, 626, 192000, 1, 1, Layer::II},
    {"MPEG-1 L2 384k 32", 0xFD, 0xE8, 0x04, 1728, 384000, 1, 1, Layer::II},
    {"MPEG-1 L2 32k 48", 0xFD, 0x14, 0xC4, 96, 32000, 1, 1, Layer::II},
    {"MPEG-1 L1 384k 44.1", 0xFF, 0xC0, 0x04, 416, 384000, 1, 1, Layer::I},
    {"MPEG-1 L1 448k 48", 0xFF, 0xE4, 0x04, 448, 448000, 1, 1, Layer::I},
    {"MPEG-1 L1 32k 44.1", 0xFF, 0x10, 0x04, 32, 32000, 1, 1, Layer::I},
    {"MPEG-2 L3 64k 22.05", 0xF3, 0x80, 0x44, 208, 64000, 1, 0, Layer::III},
    {"MPEG-2 L3 64k 24", 0xF3, 0x84, 0x44, 192, 64000, 1, 0, Layer::III},
    {"MPEG-2 L3 64k 16", 0xF3, 0x88, 0x44, 288, 64000, 1, 0, Layer::III},
    {"MPEG-2 L3 160k 16", 0xF3, 0xE8, 0x44, 720, 160000, 1, 0, Layer::III},
    {"MPEG-2 L2 64k 22.05", 0xF5, 0x80, 0x04, 417, 64000, 1, 0, Layer::II},
    {"MPEG-2 L2 8k 24", 0xF5, 0x14, 0xC4, 48, 8000, 1, 0, Layer::II},
    {"MPEG-2 L1 256k 22.05", 0xF7, 0xE0, 0x04, 556, 256000, 1, 0, Layer::I},
    {"MPEG-2.5 L3 64k 11.025", 0xE3, 0x80, 0x44, 417, 64000, 2, 0, Layer::III},
    {"MPEG-2.5 L3 32k 8", 0xE3, 0x48, 0xC4, 288, 32000, 2, 0, Layer::III},
    {"MPEG-2.5 L3 8k 12", 0xE3, 0x14, 0xC4, 48, 8000, 2, 0, Layer::III},
    {"reserved version: E sync, ID 1", 0xEB, 0x90, 0x44, 417, 128000, 2, 1, Layer::III},
    {"bit-rate index 15", 0xFB, 0xF0, 0x44, 0, 0, 1, 1, Layer::III},
    {"layer 0", 0xF9, 0x90, 0x44, 0, 0, 1, 1, Layer::Reserved},
};

TEST(FrameHeader, LengthsAndBitratesForEveryVersionAndLayer) {
    for (const LengthCase& c : kLengthCases) {
        const std::uint8_t bytes[4] = {0xFF, c.b1, c.b2, c.b3};
        FrameHeader h;
        // Starts at -1 because the rejected rows expect 0 to be written, not the variable left
        // alone.
        std::int32_t bitrate = -1;
        EXPECT_EQ(parseFrameHeaderAndBitrate(bytes, 4, h, bitrate), c.length) << c.what;
        EXPECT_EQ(bitrate, c.bitrate) << c.what;
        // The header fields are checked for the rejected rows as well: a length of 0 does not mean
        // that they are unset once a sync was found.
        EXPECT_EQ(h.syncKind, c.syncKind) << c.what;
        EXPECT_EQ(h.ID, c.id) << c.what;
        EXPECT_EQ(h.layer, c.layer) << c.what;
    }
}

TEST(FrameHeader, SampleRatesForEveryVersion) {
    struct {
        std::uint8_t b1;
        // The 0xFFE sync halves the rate that the ID bit selects: 22050 becomes 11025 with ID 0,
        // and 44100 becomes 22050 with ID 1.
        std::int32_t rates[3]; // by sampling index 0..2
    } cases[] = {{0xFB, {44100, 48000, 32000}},
                 {0xF3, {22050, 24000, 16000}},
                 {0xE3, {11025, 12000, 8000}},
                 {0xEB, {22050, 24000, 16000}}}; // E sync with ID 1: halved MPEG-1
    for (const auto& c : cases) {
        for (int index = 0; index < 3; ++index) {
            // The shift binds tighter than the OR: the sampling index goes to bits 3 and 2 below
            // bit-rate index 9, so index 2 gives 0x98.
            const std::uint8_t bytes[4] = {0xFF, c.b1, std::uint8_t(0x90 | index << 2), 0x44};
            FrameHeader h;
            ASSERT_TRUE(readFrameHeaderFields(bytes, h));
            EXPECT_EQ(sampleRateHz(h), c.rates[index]) << std::hex << int(c.b1) << " " << index;
        }
    }
}

TEST(FrameHeader, FieldsComeFromTheirBits) {
    // ID 1, Layer II, CRC present; bit-rate index 10, 32 kHz, padded, private bit;
    // dual channel, mode extension 3, copyright, original, emphasis 2.
    const std::uint8_t bytes[4] = {0xFF, 0xFC, 0xAB, 0xBE};
    FrameHeader h;
    // In binary, 0xFC is 1111 1 10 0, 0xAB is 1010 10 1 1 and 0xBE is 10 11 1 1 10, split at the
    // field borders.
    parseFrameHeader(bytes, 4, h);
    EXPECT_EQ(h.protection_bit, 0);
    EXPECT_EQ(h.bitrate_index, 10);
    EXPECT_EQ(h.sampling_frequency, 2);
    EXPECT_EQ(h.padding_bit, 1);
    EXPECT_EQ(h.private_bit, 1);
    EXPECT_EQ(h.mode, 2);
    EXPECT_EQ(h.mode_extension, 3);
    EXPECT_EQ(h.copyright, 1);
    EXPECT_EQ(h.original_copy, 1);
    EXPECT_EQ(h.emphasis, 2);
}

TEST(FrameHeader, ReservedSamplingIndexGivesNoLength) {
    // 0x9C is 1001 11 00: a valid bit-rate index with sampling index 3. There is no rate to divide
    // by, so each of the three functions has to answer 0.
    const std::uint8_t bytes[4] = {0xFF, 0xFB, 0x9C, 0x44};
    FrameHeader h;
    EXPECT_EQ(parseFrameHeader(bytes, 4, h), 0);
    EXPECT_EQ(sampleRateHz(h), 0);
    EXPECT_EQ(tableFrameLength(h), 0);
}

TEST(FrameHeader, NoSyncWritesOnlyTheSyncKind) {
    const std::uint8_t notFF[4] = {0xFE, 0xFB, 0x90, 0x44};
    // The upper nibble D is neither E nor F, so it fails both kinds of sync although the first
    // byte is 0xFF.
    const std::uint8_t nibbleD[4] = {0xFF, 0xD2, 0x90, 0x44};
    for (const auto* bytes : {notFF, nibbleD}) {
        FrameHeader h;
        // Values that the parser would not leave by chance: the 7 must be overwritten, and the
        // layer must survive.
        h.syncKind = 7;
        h.layer = Layer::I;
        EXPECT_EQ(parseFrameHeader(bytes, 4, h), 0);
        EXPECT_EQ(h.syncKind, 0);
        EXPECT_EQ(h.layer, Layer::I);
    }
}

TEST(FrameHeader, FewerThanFourBytesAreNoHeader) {
    const std::uint8_t bytes[4] = {0xFF, 0xFB, 0x90, 0x44};
    FrameHeader h;
    // The bytes form a good header, so the count of 3 alone causes the refusal.
    EXPECT_EQ(parseFrameHeader(bytes, 3, h), 0);
}

// Lays frames with the same header back to back, which puts a matching header at each multiple of
// frameLength.
Bytes freeFormatStream(std::uint32_t header, int frameLength, int count) {
    Bytes stream;
    for (int i = 0; i < count; ++i) {
        append(stream, makeFrame(header, frameLength));
    }
    return stream;
}

TEST(FreeFormat, UnpaddedChainGivesTheFrameLength) {
    // FF FB 00 44: free format, 44.1 kHz; frames of 417 bytes.
    const Bytes stream = freeFormatStream(0xFFFB0044, 417, 30);
    FrameHeader h;
    std::int32_t bitrate = 0;
    EXPECT_EQ(parseFrameHeaderAndBitrate(stream.data(), std::int32_t(stream.size()), h, bitrate),
              417);
    // The length formula turned round: bit rate = length x 44100 / 144, written as 882 x 1000 /
    // 2880. For 417 bytes that is 127706 and not 128000, as the rounding of the length cannot be
    // undone.
    EXPECT_EQ(bitrate, 417 * 882 * 1000 / 2880);
    // Fewer bytes than the stream's 12510 give the same length, with the last frame in view
    // incomplete.
    EXPECT_EQ(freeFormatFrameLength(stream.data(), 10000), 417);
}

TEST(FreeFormat, PaddedFirstFrameCountsWithoutItsPadding) {
    // The next header lies 418 bytes on, and the first frame's padding is taken off. Its padding
    // bit differs from that of its successors, so the match must ignore that bit.
    Bytes stream = makeFrame(0xFFFB0244, 418); // padded
    append(stream, freeFormatStream(0xFFFB0044, 417, 20));
    EXPECT_EQ(freeFormatFrameLength(stream.data(), std::int32_t(stream.size())), 417);
}

TEST(FreeFormat, BrokenChainMovesToTheNextMatch) {
    Bytes stream = freeFormatStream(0xFFFB0044, 417, 30);
    // The first candidate, 417, expects a header at 834 and fails there. The next match is at
    // 1251, and its multiples 2502 and 3753 miss the damaged header.
    stream[2 * 417 + 1] = 0x00; // the third header no longer matches
    // The next match whose chain holds is the fourth frame, three frames long.
    EXPECT_EQ(freeFormatFrameLength(stream.data(), 10000), 3 * 417);
}

// The limit applies to the place where a failed search would resume, not to the frame length: 2500
// is still found when no false match comes before it.
TEST(FreeFormat, SearchGivesUpOnceItWouldRestartAt2000) {
    Bytes frames = freeFormatStream(0xFFFB0044, 2500, 4);
    EXPECT_EQ(freeFormatFrameLength(frames.data(), 10000), 2500);
    // A stray header copy at 2000 whose chain breaks ends the search there.
    putBigEndian32(frames, 2000, 0xFFFB0044);
    EXPECT_EQ(freeFormatFrameLength(frames.data(), 10000), 0);
    // At 1990 the search may go on and finds the real successor.
    frames[2000] = 0;
    // Without its two sync bytes the stray copy cannot match any more; its other two bytes may
    // stay.
    frames[2001] = 0;
    putBigEndian32(frames, 1990, 0xFFFB0044);
    EXPECT_EQ(freeFormatFrameLength(frames.data(), 10000), 2500);
}

TEST(FreeFormat, RefusedWhenTooShortOrAlone) {
    const Bytes tinyFrames = freeFormatStream(0xFFFB0044, 20, 40);
    // 20-byte frames: the first match at or after 24 is 40, a two-frame candidate.
    EXPECT_EQ(freeFormatFrameLength(tinyFrames.data(), std::int32_t(tinyFrames.size())), 40);
    const Bytes single = makeFrame(0xFFFB0044, 3000);
    // A lone frame has no successor to measure the distance to, however long it is.
    EXPECT_EQ(freeFormatFrameLength(single.data(), 3000), 0);
    // Two bytes do not even hold the header to be matched.
    EXPECT_EQ(freeFormatFrameLength(single.data(), 2), 0);
}

TEST(FreeFormat, ReservedSamplingIndexIsRefused) {
    // The chain is as regular as in the accepted streams of 417 bytes; 0x0C sets sampling index 3,
    // and that alone makes the result 0.
    const Bytes stream = freeFormatStream(0xFFFB0C44, 417, 30);
    FrameHeader h;
    EXPECT_EQ(parseFrameHeader(stream.data(), std::int32_t(stream.size()), h), 0);
}

TEST(FreeFormat, BitrateForEachLayerAndVersion) {
    struct Case {
        std::uint32_t header;
        std::int32_t bitrate;
    } cases[] = {
        {0xFFFB0044, 417 * 882 * 1000 / 2880}, // MPEG-1 Layer III
        {0xFFF30044, 417 * 441 * 1000 / 1440}, // MPEG-2 Layer III
        {0xFFE30044, 417 * 441 * 500 / 1440},  // MPEG-2.5 Layer III
        {0xFFFD0044, 417 * 882 * 1000 / 2880}, // MPEG-1 Layer II
        {0xFFFF0044, 417 * 882 * 1000 / 960},  // MPEG-1 Layer I
    };
    for (const Case& c : cases) {
        const Bytes stream = freeFormatStream(c.header, 417, 30);
        FrameHeader h;
        std::int32_t bitrate = 0;
        EXPECT_EQ(parseFrameHeaderAndBitrate(stream.data(), 10000, h, bitrate), 417) << c.header;
        EXPECT_EQ(bitrate, c.bitrate) << std::hex << c.header;
    }
}

TEST(FreeFormat, LongFramesGiveTheirBitrateWithoutOverflow) {
    // 3000-byte frames at 48 kHz: 3000 x 960 x 1000 does not fit 32 bits.
    const Bytes stream = freeFormatStream(0xFFFB0444, 3000, 4);
    FrameHeader h;
    std::int32_t bitrate = 0;
    EXPECT_EQ(parseFrameHeaderAndBitrate(stream.data(), 10000, h, bitrate), 3000);
    // 3000 x 960 x 1000 = 2880000000 is above the signed 32-bit limit of 2147483647; divided by
    // 2880 it gives exactly 1000000.
    EXPECT_EQ(bitrate, 1000000);
}

TEST(FindFrameHeader, SkipsToTheFirstSync) {
    // The 0xFF at offset 2 is followed by 0x00 and is no sync, so the scan has to go on past it to
    // offset 5.
    Bytes block = {0x00, 0x12, 0xFF, 0x00, 0x7F};
    append(block, makeFrame(kMpeg1L3Header, 417));
    FrameHeader h;
    std::int32_t bitrate = 0, skipped = -1;
    EXPECT_EQ(findFrameHeader(block.data(), std::int32_t(block.size()), h, bitrate, skipped), 417);
    EXPECT_EQ(skipped, 5);
    EXPECT_EQ(bitrate, 128000);
}

TEST(FindFrameHeader, TriesOnlyTheFirstCandidate) {
    // FF F0 0x: a sync with bit-rate index... F0 is layer 0: the result is 0 though a good
    // header follows.
    Bytes block = {0xFF, 0xF0, 0x00, 0x00};
    append(block, makeFrame(kMpeg1L3Header, 417));
    FrameHeader h;
    std::int32_t bitrate = 0, skipped = -1;
    EXPECT_EQ(findFrameHeader(block.data(), std::int32_t(block.size()), h, bitrate, skipped), 0);
    // The candidate stands at offset 0 and is counted as found, although its length is 0.
    EXPECT_EQ(skipped, 0);
}

TEST(FindFrameHeader, NoSyncLeavesSkippedUnchanged) {
    // No 0xFF here has E or F in the nibble behind it, and the last one has no byte behind it, so
    // the scan must not look there.
    const Bytes block = {0x00, 0xFF, 0x12, 0xFF, 0xD0, 0xFE, 0xFF};
    FrameHeader h;
    std::int32_t bitrate = 0, skipped = -1;
    EXPECT_EQ(findFrameHeader(block.data(), std::int32_t(block.size()), h, bitrate, skipped), 0);
    EXPECT_EQ(skipped, -1);
}

TEST(FindFrameHeader, SyncInTheLastTwoBytesIsNoHeader) {
    const Bytes block = {0x00, 0x00, 0xFF, 0xFB};
    FrameHeader h;
    std::int32_t bitrate = 0, skipped = -1;
    EXPECT_EQ(findFrameHeader(block.data(), 4, h, bitrate, skipped), 0);
    // Unlike in a block without a sync, the position is reported. A length of 0 with a written
    // count tells the caller where a header may continue in the next block.
    EXPECT_EQ(skipped, 2);
}

} // namespace
