/*
 * Checks readXingHeader, which reads the Xing or Info tag and the LAME extension from a first MP3
 * frame, and xingSeekOffset, which turns a percentage into a byte offset through the tag's table.
 * The header tests write a tag at a known offset into a generated frame, parse it and compare the
 * fields; the seek tests need no frame and pass a bare table. Where a XingInfo is parsed into
 * again, checks on it also show whether old values are cleared.
 */
#include "source/XingInfo.h"
#include "tests/source/StreamBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A first frame carrying a Xing header at `at` with the given flags and fields.
Bytes xingFrame(std::uint32_t header, int at, std::uint32_t flags) {
    Bytes frame = makeFrame(header, 417);
    std::memcpy(frame.data() + at, "Xing", 4);
    putBigEndian32(frame, std::size_t(at + 4), flags);
    std::size_t pos = std::size_t(at + 8);
    // An absent field takes no room. With the tag at 36, flags 15 put the fields at 44, 48, 52 and
    // 152, ending at 156; flags 9 put the quality at 48.
    if (flags & 1) {
        putBigEndian32(frame, pos, 1000);
        pos += 4;
    }
    if (flags & 2) {
        putBigEndian32(frame, pos, 417000);
        pos += 4;
    }
    if (flags & 4) {
        for (int i = 0; i < 100; ++i) {
            // The values 1 to 199 fit a byte and all differ, so a table read from a shifted
            // position shows in the entries checked.
            frame[pos + std::size_t(i)] = std::uint8_t(2 * i + 1);
        }
        pos += 100;
    }
    if (flags & 8) {
        putBigEndian32(frame, pos, 57);
    }
    return frame;
}

TEST(XingHeader, AllFieldsWithFlags15) {
    const Bytes frame = xingFrame(kMpeg1L3Header, 36, 15);
    XingInfo xing;
    ASSERT_TRUE(readXingHeader(frame.data(), std::int32_t(frame.size()), xing));
    EXPECT_EQ(xing.flags, 15u);
    EXPECT_EQ(xing.frames, 1000u);
    EXPECT_EQ(xing.bytes, 417000u);
    EXPECT_EQ(xing.toc[0], 1);
    EXPECT_EQ(xing.toc[99], 199);
    EXPECT_EQ(xing.quality, 57);
}

TEST(XingHeader, Flags7HasNoQuality) {
    const Bytes frame = xingFrame(kMpeg1L3Header, 36, 7);
    XingInfo xing;
    ASSERT_TRUE(readXingHeader(frame.data(), std::int32_t(frame.size()), xing));
    EXPECT_EQ(xing.flags, 7u);
    EXPECT_EQ(xing.frames, 1000u);
    EXPECT_EQ(xing.toc[50], 101);
    EXPECT_EQ(xing.quality, -1);
}

TEST(XingHeader, PresentFieldsAdvanceTheReadPosition) {
    // Flags 9: frames then quality, no byte count or table in between.
    const Bytes frame = xingFrame(kMpeg1L3Header, 36, 9);
    XingInfo xing;
    ASSERT_TRUE(readXingHeader(frame.data(), std::int32_t(frame.size()), xing));
    EXPECT_EQ(xing.frames, 1000u);
    EXPECT_EQ(xing.quality, 57);
}

TEST(XingHeader, TagOffsetFollowsVersionAndMode) {
    // The tag follows the 4 header bytes and the Layer III side information, whose length depends
    // on version and channels: 4 + 32 = 36, 4 + 17 = 21, 4 + 9 = 13.
    struct Case {
        std::uint32_t header;
        int at;
    } cases[] = {
        {0xFFFB9044, 36}, // MPEG-1 joint stereo
        {0xFFFB90C4, 21}, // MPEG-1 single channel
        {0xFFF38044, 21}, // MPEG-2 joint stereo
        {0xFFF380C4, 13}, // MPEG-2 single channel
        {0xFFE38044, 21}, // MPEG-2.5 joint stereo
    };
    for (const Case& c : cases) {
        XingInfo xing;
        const Bytes right = xingFrame(c.header, c.at, 1);
        EXPECT_TRUE(readXingHeader(right.data(), 417, xing)) << std::hex << c.header;
        // One byte off is refused: the tag is expected at the computed place, not searched for.
        const Bytes wrong = xingFrame(c.header, c.at + 1, 1);
        EXPECT_FALSE(readXingHeader(wrong.data(), 417, xing)) << std::hex << c.header;
        // The successful read above left flags at 1 in this object, so 0 shows that a failed read
        // clears it.
        EXPECT_EQ(xing.flags, 0u);
    }
}

TEST(XingHeader, InfoTagIsTheConstantRateTwin) {
    Bytes frame = xingFrame(kMpeg1L3Header, 36, 15);
    std::memcpy(frame.data() + 36, "Info", 4);
    XingInfo xing;
    ASSERT_TRUE(readXingHeader(frame.data(), std::int32_t(frame.size()), xing));
    EXPECT_TRUE(xing.constantRate);
    EXPECT_EQ(xing.frames, 1000u);
    std::memcpy(frame.data() + 36, "Xinf", 4);
    EXPECT_FALSE(readXingHeader(frame.data(), std::int32_t(frame.size()), xing));
}

TEST(XingHeader, FieldsBeyondTheAvailableBytesAreNotRead) {
    const Bytes frame = xingFrame(kMpeg1L3Header, 36, 15);
    XingInfo xing;
    // The table of contents ends at 36 + 16 + 100; the quality needs 4 more bytes.
    EXPECT_FALSE(readXingHeader(frame.data(), 36 + 16 + 100, xing));
    EXPECT_TRUE(readXingHeader(frame.data(), 36 + 16 + 104, xing));
    EXPECT_FALSE(readXingHeader(frame.data(), 30, xing));
}

TEST(XingSeek, InterpolatesInTheTable) {
    std::uint8_t toc[100];
    for (int i = 0; i < 100; ++i) {
        toc[i] = std::uint8_t(i * 2);
    }
    toc[50] = 128;
    toc[51] = 130;
    toc[99] = 200;
    const std::uint32_t region = 1000000;
    EXPECT_EQ(xingSeekOffset(toc, region, 50.0f), 128u * region / 256);
    // Halfway between 128 and 130 is 129, and 129 * 1000000 / 256 is cut to 503906.
    EXPECT_EQ(xingSeekOffset(toc, region, 50.5f), std::uint32_t(129.0 * region / 256));
    // Past the last entry the table interpolates towards 256.
    EXPECT_EQ(xingSeekOffset(toc, region, 99.5f), std::uint32_t(228.0 * region / 256));
    // There is no entry 100, so from 100 percent up the result stays at the region's length. NaN
    // needs its own care, as ordered comparisons with it are false.
    EXPECT_EQ(xingSeekOffset(toc, region, 100.0f), region);
    EXPECT_EQ(xingSeekOffset(toc, region, 250.0f), region);
    EXPECT_EQ(xingSeekOffset(toc, region, -3.0f), 0u);
    EXPECT_EQ(xingSeekOffset(toc, region, std::numeric_limits<float>::quiet_NaN()), 0u);
}

TEST(XingSeek, LargestRegionDoesNotOverflow) {
    // Entry 99 is 0 here, yet 100 percent still means the whole region. 256 * 0xFFFFFFFF needs 40
    // bits, and a float would round 0xFFFFFFFF up to 2^32, so neither is wide enough for this
    // result.
    std::uint8_t toc[100] = {};
    EXPECT_EQ(xingSeekOffset(toc, 0xFFFFFFFFu, 100.0f), 0xFFFFFFFFu);
}

} // namespace

namespace {

// A Xing frame with flags 15 and a LAME extension behind its fields (at 36 + 120).
Bytes lameFrame(const char* encoder, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
    Bytes frame = xingFrame(kMpeg1L3Header, 36, 15);
    // 156 is 36 + 8 for the tag and its flags, then 4 + 4 + 100 + 4 for the fields.
    std::memcpy(frame.data() + 156, encoder, std::strlen(encoder));
    frame[156 + 21] = b0;
    frame[156 + 22] = b1;
    frame[156 + 23] = b2;
    return frame;
}

TEST(LameTag, DelayAndPaddingAreTwo12BitNumbers) {
    // The middle byte is split between the two numbers: 24 02 88 gives a delay of 0x240 = 576 and
    // a padding of 0x288 = 648. The same bytes behind a GOGO name are not taken, and both numbers
    // stay 0.
    struct Case {
        const char* encoder;
        std::uint8_t b0, b1, b2;
        bool present;
        std::int32_t delay, padding;
    } cases[] = {
        {"LAME3.100", 0x24, 0x02, 0x88, true, 576, 648},
        {"LAME3.99r", 0xFF, 0xFF, 0xFF, true, 4095, 4095},
        {"Lavf58.76", 0x00, 0x10, 0x01, true, 1, 1},
        {"Lavc60.31", 0x21, 0x00, 0x00, true, 528, 0},
        {"GOGO3.12 ", 0x24, 0x02, 0x88, false, 0, 0}, // another layout: not read
        {"\0\0\0\0", 0x24, 0x02, 0x88, false, 0, 0},
    };
    for (const Case& c : cases) {
        const Bytes frame = lameFrame(c.encoder, c.b0, c.b1, c.b2);
        XingInfo xing;
        ASSERT_TRUE(readXingHeader(frame.data(), std::int32_t(frame.size()), xing)) << c.encoder;
        EXPECT_EQ(xing.lame.present, c.present) << c.encoder;
        EXPECT_EQ(xing.lame.encoderDelay, c.delay) << c.encoder;
        EXPECT_EQ(xing.lame.encoderPadding, c.padding) << c.encoder;
    }
}

TEST(LameTag, FollowsThePresentFieldsAndIsNotReadWhenCutShort) {
    // Flags 1: the frame count only, so the extension starts at 36 + 12.
    Bytes frame = xingFrame(kMpeg1L3Header, 36, 1);
    std::memcpy(frame.data() + 48, "LAME3.100", 9);
    frame[48 + 21] = 0x24;
    XingInfo xing;
    ASSERT_TRUE(readXingHeader(frame.data(), std::int32_t(frame.size()), xing));
    EXPECT_TRUE(xing.lame.present);
    EXPECT_EQ(xing.lame.encoderDelay, 576);
    // One byte short of the extension's end: the Xing fields stand, the extension is not read.
    ASSERT_TRUE(readXingHeader(frame.data(), 48 + kLameTagBytes - 1, xing));
    EXPECT_FALSE(xing.lame.present);
    EXPECT_EQ(xing.lame.encoderDelay, 0);
}

} // namespace
