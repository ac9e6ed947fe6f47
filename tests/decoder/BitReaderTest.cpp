/*
 * Exercises a reader that hands out bits from a bounded byte range, highest bit first. A test
 * calls startBits with a begin and an end pointer, then mixes getBits and skipBits on the same
 * reader, whose position carries over between calls. Some tests also check next and held, so they
 * fix when bytes are loaded, not just which values come back.
 */
#include "decoder/BitReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(BitReaderTest, ReadsHeaderFieldsMostSignificantBitFirst) {
    // Fields cross byte borders: 12 ones use up 0xFF and the top half of 0xFD, whose low half 1101
    // then yields 6 and 1.
    const std::uint8_t bytes[] = {0xFF, 0xFD, 0x90, 0x64, 0, 0, 0, 0};
    BitReader r;
    startBits(r, bytes, bytes + sizeof bytes);
    const struct {
        int bits;
        std::uint32_t value;
    } fields[] = {{12, 4095}, {3, 6}, {1, 1}, {6, 36}, {1, 0}, {1, 0}, {4, 6}};
    for (const auto& f : fields) {
        EXPECT_EQ(getBits(r, f.bits), f.value) << f.bits;
    }
}

TEST(BitReaderTest, GetBitsLoadsUntilMoreThan24BitsAreHeld) {
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    BitReader r;
    startBits(r, bytes, bytes + sizeof bytes);
    EXPECT_EQ(getBits(r, 1), 0u);
    EXPECT_EQ(r.next, bytes + 4);
    EXPECT_EQ(r.held, 31);
    EXPECT_EQ(getBits(r, 20), 0x2040u); // bits 1..20 of 01 02 03 04
}

TEST(BitReaderTest, SkipBitsPassesWholeBytesWithoutLoadingThem) {
    const std::uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0xA7, 0x77, 0x88};
    BitReader r;
    startBits(r, bytes, bytes + sizeof bytes);
    getBits(r, 20);
    // Nine bits fit in the 12 left from the first four bytes, so nothing is loaded and 3 remain.
    getBits(r, 9);
    ASSERT_EQ(r.held, 3);
    skipBits(r, 13); // 3 held + one whole byte (0x55) + 2 bits of 0xA7
    EXPECT_EQ(r.held, 6);
    EXPECT_EQ(r.next, bytes + 6);
    EXPECT_EQ(getBits(r, 6), 0xA7u & 0x3Fu);
}

TEST(BitReaderTest, SkipWithinHeldBitsLoadsNothing) {
    const std::uint8_t bytes[] = {0xF0, 0x0F, 0xAA, 0x55, 0x00};
    BitReader r;
    startBits(r, bytes, bytes + sizeof bytes);
    getBits(r, 4);
    const std::uint8_t* next = r.next;
    skipBits(r, 4);
    EXPECT_EQ(r.next, next);
    EXPECT_EQ(getBits(r, 8), 0x0Fu);
}

// Everything beyond the readable bytes reads as zero; the guard bytes behind them are never
// touched, however many bits a damaged frame asks for.
TEST(BitReaderTest, NeverReadsPastTheEnd) {
    for (int size = 0; size <= 6; ++size) {
        // The guard bytes are 0xFF so that a stray read shows up as ones.
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size) + 8, 0xFF);
        const std::uint8_t* end = buffer.data() + size;
        BitReader r;
        startBits(r, buffer.data(), end);
        int bitsRead = 0;
        for (int i = 0; i < 40; ++i) {
            const std::uint32_t v = getBits(r, 7);
            const int firstBit = bitsRead;
            bitsRead += 7;
            // A read starting before the end may still contain real bits: with size 1, the second
            // starts at bit 7.
            if (firstBit >= 8 * size) {
                ASSERT_EQ(v, 0u) << "size " << size << " read " << i;
            }
            ASSERT_LE(r.next, end) << "size " << size;
        }
        skipBits(r, 1000);
        EXPECT_LE(r.next, end);
        EXPECT_EQ(getBits(r, 20), 0u);
        skipBits(r, 3);
        EXPECT_EQ(getBits(r, 16), 0u);
        EXPECT_LE(r.next, end);
    }
}

TEST(BitReaderTest, SkipToTheLastReadableByteStillLoadsIt) {
    const std::uint8_t bytes[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0xC3};
    BitReader r;
    startBits(r, bytes, bytes + sizeof bytes);
    // Forty bits pass exactly five bytes, leaving just the last one to load.
    skipBits(r, 40);
    EXPECT_EQ(getBits(r, 8), 0xC3u);
    EXPECT_EQ(getBits(r, 8), 0u);
}

} // namespace
