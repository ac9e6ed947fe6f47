/*
 * Exercises bitmapFromPackedDib, which decodes a bitmap header, its colour table or masks and its
 * pixel rows into a Surface, and answers damaged input with a null one. Small blocks assembled
 * byte by byte by put32 and dib feed a table of formats and refusals. The other tests load skin
 * bitmaps through packedDibOf, then cut them short, overwrite header bytes at random, or compare
 * decoded pixels with the formula that describes the picture.
 */
#include "ui/skin/PackedDib.h"

#include "SkinTestFiles.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Appends the least significant byte first, the order of BMP fields, whatever the host's own
// order: 0xF800 becomes 00 F8 00 00.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(std::uint8_t(v >> (8 * i)));
    }
}

// A packed DIB: 40-byte info header, `extra` (colour table or masks), pixel rows as given.
std::vector<std::uint8_t> dib(int width, int height, int bits, std::uint32_t compression,
                              std::uint32_t colorsUsed, const std::vector<std::uint8_t>& extra,
                              const std::vector<std::uint8_t>& rows) {
    // Fields are appended in the order of BITMAPINFOHEADER, so their order here is the format.
    // Nothing is checked against the rest, which lets the cases describe impossible bitmaps.
    std::vector<std::uint8_t> out;
    put32(out, 40);
    put32(out, std::uint32_t(width));
    // A negative height means rows stored top first. The conversion wraps it to two's complement,
    // so -2 is written as FE FF FF FF.
    put32(out, std::uint32_t(height));
    // Planes and bits per pixel are 16-bit fields, hence a low byte and a zero high byte for each.
    out.push_back(1);
    out.push_back(0);
    out.push_back(std::uint8_t(bits));
    out.push_back(0);
    put32(out, compression);
    // The size of the rows really given, even where width and height call for more, as in the
    // "rows missing" case.
    put32(out, std::uint32_t(rows.size()));
    put32(out, 0);
    put32(out, 0);
    // Lands at offset 32. With 8 bits or fewer per pixel, 0 stands for the full table.
    put32(out, colorsUsed);
    put32(out, 0);
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

// Colour table entries are blue, green, red, reserved.
const std::vector<std::uint8_t> kTwoColours = {0, 0, 255, 0, 255, 0, 0, 0}; // red, blue

struct DecodeCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<Pixel> expected; // row by row, top first; empty = refused
    // The height is not stored: it follows from expected.size() / width. Refused cases put 0 here,
    // and it is never read for them.
    int width;
};

std::vector<DecodeCase> decodeCases() {
    const Pixel red = rgbPixel(255, 0, 0), blue = rgbPixel(0, 0, 255), green = rgbPixel(0, 255, 0);
    // Red, green and blue masks, in that order: 5, 6 and 5 bits. The bytes E0 07 form 0x07E0,
    // which is pure green.
    std::vector<std::uint8_t> masks565;
    put32(masks565, 0xF800);
    put32(masks565, 0x07E0);
    put32(masks565, 0x001F);
    // Rows are padded to a multiple of four bytes, so three 1-bit pixels still take four. The
    // leftmost pixel is the highest bit: 0b101 gives indexes 1, 0, 1, that is blue, red, blue.
    return {
        // 1 bit, 3 x 2, bottom-up: the bottom row first in the bytes.
        {"1-bit bottom-up",
         dib(3, 2, 1, 0, 2, kTwoColours, {0b10100000, 0, 0, 0, 0b01000000, 0, 0, 0}),
         {red, blue, red, blue, red, blue},
         3},
        {"1-bit top-down",
         dib(3, -2, 1, 0, 2, kTwoColours, {0b10100000, 0, 0, 0, 0b01000000, 0, 0, 0}),
         {blue, red, blue, red, blue, red},
         3},
        {"4-bit", dib(3, 1, 4, 0, 2, kTwoColours, {0x01, 0x00, 0, 0}), {red, blue, red}, 3},
        // Index 5 lies beyond the two used colours: black.
        {"8-bit index past the table",
         dib(2, 1, 8, 0, 2, kTwoColours, {1, 5, 0, 0}),
         {blue, rgbPixel(0, 0, 0)},
         2},
        {"16-bit 5-5-5", dib(2, 1, 16, 0, 0, {}, {0x00, 0x7C, 0x1F, 0x00}), {red, blue}, 2},
        {"16-bit 5-6-5 bit fields",
         dib(2, 1, 16, 3, 0, masks565, {0x00, 0xF8, 0xE0, 0x07}),
         {red, green},
         2},
        {"24-bit with row padding",
         dib(1, 2, 24, 0, 0, {}, {255, 0, 0, 0, 0, 0, 255, 0}),
         {red, blue},
         1},
        {"32-bit", dib(1, 1, 32, 0, 0, {}, {0, 255, 0, 0}), {green}, 1},
        // Damaged headers: refused without reading past the block.
        {"rows missing", dib(4, 4, 24, 0, 0, {}, {1, 2, 3}), {}, 0},
        {"colour table past the end", dib(1, 1, 8, 0, 0x40000000, {}, {0, 0, 0, 0}), {}, 0},
        {"zero width", dib(0, 1, 24, 0, 0, {}, {0, 0, 0, 0}), {}, 0},
        {"huge height", dib(1, 0x7FFFFFFF, 1, 0, 2, kTwoColours, {0, 0, 0, 0}), {}, 0},
        {"most negative height",
         dib(1, int(0x80000000u), 1, 0, 2, kTwoColours, {0, 0, 0, 0}),
         {},
         0},
        {"run-length compression", dib(1, 1, 8, 1, 2, kTwoColours, {0, 0, 0, 0}), {}, 0},
        {"bit fields on 24 bits", dib(1, 1, 24, 3, 0, masks565, {0, 0, 0, 0}), {}, 0},
        {"2 bits per pixel", dib(1, 1, 2, 0, 0, {}, {0, 0, 0, 0}), {}, 0},
        {"header shorter than 40", std::vector<std::uint8_t>(39, 0), {}, 0},
        {"header size past the block",
         [] {
             auto bytes = dib(1, 1, 24, 0, 0, {}, {0, 0, 0, 0});
             // Turns the header size from 40 (0x28) into 0x1028, or 4136, in a block of only 44
             // bytes.
             bytes[1] = 0x10;
             return bytes;
         }(),
         {},
         0},
    };
}

TEST(BitmapFromPackedDib, DecodesEachFormatAndRefusesDamagedOnes) {
    for (const DecodeCase& c : decodeCases()) {
        SCOPED_TRACE(c.name);
        Surface image = bitmapFromPackedDib(c.bytes);
        if (c.expected.empty()) {
            EXPECT_TRUE(image.isNull());
            continue;
        }
        // Fatal, like the two checks below, because the pixel loop relies on the image existing
        // and having the expected size.
        ASSERT_FALSE(image.isNull());
        ASSERT_EQ(image.width(), c.width);
        // With the width already checked, the product also settles the height: six expected pixels
        // at width 3 mean two rows.
        ASSERT_EQ(std::size_t(image.width()) * std::size_t(image.height()), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            // Undoes the row-by-row order: at width 3, entry 4 is pixel (1, 1).
            int x = int(i) % c.width, y = int(i) / c.width;
            EXPECT_EQ(image.pixel(x, y), c.expected[i]) << "pixel " << x << "," << y;
        }
    }
}

TEST(BitmapFromPackedDib, EveryTruncationOfARealSkinIsRefused) {
    std::vector<std::uint8_t> sheet = packedDibOf("controls8.bmp");
    // An empty sheet would run the loop below zero times and pass without testing anything.
    ASSERT_FALSE(sheet.empty());
    // The whole sheet has to decode, or the refusals below would prove nothing about the cut.
    EXPECT_FALSE(bitmapFromPackedDib(sheet).isNull());
    // The step is odd, so the cuts fall at all four alignments within a 4-byte row unit, starting
    // from an empty block.
    for (std::size_t length = 0; length < sheet.size(); length += 97) {
        // A separate copy of exactly this length, so the rest of the sheet does not follow the cut
        // in the same vector.
        std::vector<std::uint8_t> cut(sheet.begin(), sheet.begin() + std::ptrdiff_t(length));
        EXPECT_TRUE(bitmapFromPackedDib(cut).isNull()) << length;
    }
}

// Damaged headers of a real skin: every result is a null image or one no larger than the limit.
TEST(BitmapFromPackedDib, MutatedHeadersStayInsideTheBlock) {
    const std::vector<std::uint8_t> original = packedDibOf("controls8.bmp");
    ASSERT_FALSE(original.empty());
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    // Offsets 0 to 39 are the header, 40 to 55 the sixteen bytes after it. Draws may repeat an
    // offset or the value already there, so a round changes at most six bytes.
    std::uniform_int_distribution<int> headerByte(0, 55), byteValue(0, 255), count(1, 6);
    for (int round = 0; round < 3000; ++round) {
        // Starts again from the intact block, so damage does not pile up from round to round.
        std::vector<std::uint8_t> bytes = original;
        for (int n = count(random); n > 0; --n) {
            bytes[std::size_t(headerByte(random))] = std::uint8_t(byteValue(random));
        }
        Surface image = bitmapFromPackedDib(bytes);
        // Either outcome is fine, since some changes leave a decodable header; only the size of an
        // accepted image is bounded.
        if (!image.isNull()) {
            ASSERT_LE(image.width(), 4096);
            ASSERT_LE(image.height(), 4096);
        }
    }
}

TEST(BitmapFromPackedDib, EightBitSkinWith256EntriesUsesItsOwnPalette) {
    std::vector<std::uint8_t> bytes = packedDibOf("background8.bmp");
    ASSERT_GE(bytes.size(), 40u);
    EXPECT_EQ(bytes[32], 0) << "colours-used 0: the full 256-entry table";
    Surface image = bitmapFromPackedDib(bytes);
    ASSERT_EQ(sizeOf(image), std::pair(256, 128));
    // Index (x / 4 + (y / 4) * 64) % 256 -> (i, 7i mod 256, 255 - i); entry 0 is (1, 2, 3).
    for (auto [x, y] : {std::pair{0, 0}, std::pair{5, 0}, std::pair{255, 127}, std::pair{17, 9}}) {
        // For (17, 9): 4 + 2 * 64 = 132, so the colour is (132, 924 % 256 = 156, 123). Blocks of 4
        // x 4 pixels share an index.
        int i = (x / 4 + (y / 4) * 64) % 256;
        Pixel expected = i == 0 ? rgbPixel(1, 2, 3) : rgbPixel(i, (i * 7) % 256, 255 - i);
        EXPECT_EQ(image.pixel(x, y), expected) << x << "," << y;
    }
}

TEST(BitmapFromPackedDib, TwentyFourBitSkinWithoutColoursUsedHasNoPalette) {
    std::vector<std::uint8_t> bytes = packedDibOf("tile24.bmp");
    Surface image = bitmapFromPackedDib(bytes);
    ASSERT_EQ(sizeOf(image), std::pair(23, 10));
    // The picture's colour is (11x, 23y, x * y), each modulo 250: (242, 207, 198) at this last
    // pixel. A row is 23 * 3 = 69 bytes padded to 72, so a decoder that ignored the padding would
    // drift.
    EXPECT_EQ(image.pixel(22, 9), rgbPixel((22 * 11) % 250, (9 * 23) % 250, (22 * 9) % 250));
    EXPECT_EQ(image.pixel(3, 0), rgbPixel(33, 0, 0));
}

} // namespace
