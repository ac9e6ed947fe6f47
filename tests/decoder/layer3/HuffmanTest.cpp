// Huffman decoding: every codeword of the standard's tables (when the shared code list is
// present), the count-1 rules and the tables without codes.
#include "decoder/layer3/HuffmanTables.h"
#include "decoder/layer3/Layer3BitReader.h"
#include "decoder/layer3/Layer3Internal.h"
#include "tests/support/BitWriter.h"
#include "tests/support/SharedData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Tests Huffman decoding by writing known codewords with BitWriter, decoding them through a Reader
// and comparing both the values and the number of bits taken. The tests built on readCodes take
// their codewords from a shared text list and skip when the shared data is absent; the others
// write their bits by hand. Output arrays are prefilled with a value the decoder should not
// produce there, so a line it left alone is told apart from one it wrote. The array below gives
// the escape width by table number; tables 16 to 23 share one code list, 24 to 31 another, and
// differ in this width.
constexpr int kLinbits[32] = {0, 0, 0, 0, 0, 0, 0,  0,  0, 0, 0, 0, 0, 0, 0,  0,
                              1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};

// Keeps its own copy of the bits, because r reads from that buffer while the test decodes. A
// copied Reader would still read the buffer of the one it was copied from, so construct it in
// place.
struct Reader {
    explicit Reader(const BitWriter& w) : bytes(w.bytes()) {
        bytes.resize(bytes.size() + 8, 0); // room for the reader's look-ahead
        // The padding has to be added first: resizing can move the buffer and would leave the
        // reader with a stale pointer.
        readerStart(r, bytes.data(), static_cast<std::int32_t>(bytes.size()), 0);
        // The end is a byte position and includes the padding here, so ordinary tests stay below
        // it. The overrun test lowers it by hand.
        r.end = static_cast<std::int32_t>(bytes.size());
    }
    std::vector<std::uint8_t> bytes;
    Layer3BitReader r{};
};

// One line of the code list. For tables A and B, x holds the four-value pattern as a number from 0
// to 15 and y stays 0; otherwise x and y are the decoded pair before escapes and signs.
struct Code {
    std::string table;
    int x = 0;
    int y = 0;
    std::string bits;
};

// A file that cannot be opened makes the first getline fail and gives an empty list, which the
// callers turn into a test failure.
std::vector<Code> readCodes() {
    std::vector<Code> codes;
    std::ifstream in(std::string(TUNPAK_TABLES_DIR) + "/huffman-codes.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        Code c;
        fields >> c.table;
        // The count-1 tables have one value column less, so reading them like the others would put
        // the bits into y.
        if (c.table == "A" || c.table == "B") {
            fields >> c.x >> c.bits;
        } else {
            fields >> c.x >> c.y >> c.bits;
        }
        codes.push_back(c);
    }
    return codes;
}

TEST(HuffmanTest, EveryBigValueCodewordDecodesToItsPair) {
    if (!sharedDataPresent())
        GTEST_SKIP() << sharedAbsentMessage();
    const std::vector<Code> codes = readCodes();
    ASSERT_FALSE(codes.empty()) << "no code list at " << TUNPAK_TABLES_DIR;
    int checked = 0;
    for (const Code& c : codes) {
        if (c.table == "A" || c.table == "B")
            continue;
        const int base = std::stoi(c.table);
        // A list entry named 16 or 24 stands for eight tables with the same codewords, so each
        // such code is tried with eight escape widths. Any other entry runs the loop once.
        const int last = base == 16 ? 23 : base == 24 ? 31 : base;
        for (int t = base; t <= last; ++t) {
            // Escapes carry all-ones linbits; non-zero values are negative.
            BitWriter w;
            w.putCode(c.bits.c_str());
            const int linbits = kLinbits[t];
            int x = c.x;
            int y = c.y;
            // The order in the stream is code, escape of x, sign of x, escape of y, sign of y. In
            // table 18, with 3 escape bits, a 15 is followed by 111 and becomes 15 + 7 = 22.
            if (linbits > 0 && x == 15) {
                w.put((1u << linbits) - 1, linbits);
                x += (1 << linbits) - 1;
            }
            // A zero has no sign bit. Writing one would shift all that follows and break the bit
            // count below.
            if (x != 0)
                w.putBit(1);
            if (linbits > 0 && y == 15) {
                w.put((1u << linbits) - 1, linbits);
                y += (1 << linbits) - 1;
            }
            if (y != 0)
                w.putBit(1);
            const std::size_t bits = w.bitCount();
            Reader reader(w);
            std::int32_t out[2] = {99, 99};
            decodeBigValues(reader.r, out, 2, t);
            ASSERT_EQ(out[0], -x) << "table " << t << " code " << c.bits;
            ASSERT_EQ(out[1], -y) << "table " << t << " code " << c.bits;
            // Right values are not enough: taking a bit too many or too few would only show in the
            // next pair, and here there is none.
            ASSERT_EQ(readerBitsUsed(reader.r), static_cast<std::int32_t>(bits))
                << "table " << t << " code " << c.bits;
            ++checked;
        }
    }
    // Guards against a list that opens but is cut short, which the loop alone would accept.
    EXPECT_GT(checked, 2000);
}

// Long runs of pairs, as a granule holds them: random codewords of each table with random signs
// and escape values, decoded in one call. Short codes with their signs, codes that need the tree,
// and escapes follow each other in every order, and every value and the bits taken must come out
// exactly.
TEST(HuffmanTest, RunsOfRandomPairsDecodeExactly) {
    if (!sharedDataPresent())
        GTEST_SKIP() << sharedAbsentMessage();
    const std::vector<Code> codes = readCodes();
    ASSERT_FALSE(codes.empty()) << "no code list at " << TUNPAK_TABLES_DIR;
    // A fixed seed gives the same codewords on each run, so a failure can be repeated.
    std::mt19937 rng(1215);
    for (int t = 1; t < 32; ++t) {
        if (t == 4 || t == 14)
            continue;
        // Maps a table to the name of its list entry: 18 looks up "16" and 27 looks up "24".
        const std::string name = std::to_string(t < 16 ? t : (t < 24 ? 16 : 24));
        std::vector<const Code*> table;
        for (const Code& c : codes) {
            if (c.table == name)
                table.push_back(&c);
        }
        ASSERT_FALSE(table.empty()) << "table " << t;
        const int linbits = kLinbits[t];
        // 288 pairs are 576 values, the full spectrum of one channel in a granule.
        constexpr int kPairs = 288;
        BitWriter w;
        std::vector<std::int32_t> expected;
        for (int i = 0; i < kPairs; ++i) {
            const Code& c = *table[rng() % table.size()];
            w.putCode(c.bits.c_str());
            for (int v : {c.x, c.y}) {
                if (linbits > 0 && v == 15) {
                    // The extra part may be 0, which leaves the value at 15 but still takes its
                    // escape bits. With 13 bits the largest result is 15 + 8191 = 8206.
                    const std::uint32_t extra = rng() & ((1u << linbits) - 1u);
                    w.put(extra, linbits);
                    v += static_cast<int>(extra);
                }
                if (v != 0) {
                    const std::uint32_t negative = rng() & 1u;
                    w.putBit(negative);
                    v = negative ? -v : v;
                }
                expected.push_back(v);
            }
        }
        Reader reader(w);
        std::vector<std::int32_t> out(2 * kPairs, 99);
        decodeBigValues(reader.r, out.data(), 2 * kPairs, t);
        for (int i = 0; i < 2 * kPairs; ++i)
            ASSERT_EQ(out[i], expected[i]) << "table " << t << " value " << i;
        EXPECT_EQ(readerBitsUsed(reader.r), static_cast<std::int32_t>(w.bitCount()))
            << "table " << t;
    }
}

TEST(HuffmanTest, EveryCount1CodewordDecodesToItsQuadruple) {
    if (!sharedDataPresent())
        GTEST_SKIP() << sharedAbsentMessage();
    const std::vector<Code> codes = readCodes();
    ASSERT_FALSE(codes.empty()) << "no code list at " << TUNPAK_TABLES_DIR;
    for (const Code& c : codes) {
        if (c.table != "A" && c.table != "B")
            continue;
        BitWriter w;
        w.putCode(c.bits.c_str());
        int signs = 0;
        for (int j = 0; j < 4; ++j) {
            // The highest pattern bit belongs to the first value. Pattern 11 (1011) is therefore
            // written with three signs and must decode to 1, 0, -1, 1.
            if (c.x & (8 >> j)) {
                w.putBit(signs % 2); // alternate signs: +, -, +, -
                ++signs;
            }
        }
        Reader reader(w);
        std::int32_t out[4] = {9, 9, 9, 9};
        // The budget of 1000 bits is far above one codeword with its signs, so it cannot cut the
        // quadruple here.
        decodeCount1(reader.r, out, 4, 1000, c.table == "B", 0);
        int taken = 0;
        for (int j = 0; j < 4; ++j) {
            int expected = 0;
            if (c.x & (8 >> j)) {
                expected = taken % 2 == 0 ? 1 : -1;
                ++taken;
            }
            EXPECT_EQ(out[j], expected) << "table " << c.table << " pattern " << c.x;
        }
        EXPECT_EQ(readerBitsUsed(reader.r), static_cast<std::int32_t>(w.bitCount()));
    }
}

TEST(HuffmanTest, TablesWithoutCodesGiveZerosAndReadNothing) {
    for (int t : {0, 4, 14}) {
        BitWriter w;
        // All-ones input and the prefill of 5 make sure the zeros are written by the decoder and
        // are neither read from the stream nor left over.
        w.put(0xFFFF, 16);
        Reader reader(w);
        std::int32_t out[10];
        std::fill(out, out + 10, 5);
        decodeBigValues(reader.r, out, 10, t);
        for (std::int32_t v : out)
            EXPECT_EQ(v, 0) << "table " << t;
        EXPECT_EQ(readerBitsUsed(reader.r), 0);
    }
}

// Count-1 results with table B, whose code is the pattern inverted.
struct Count1Case {
    // Each entry is one quadruple, first value in bit 8. The expected line count goes by pairs, so
    // a quadruple with only its first pair in use adds 2, not 4.
    std::vector<int> patterns;
    int expectedLines;
};

class Count1ResultTest : public testing::TestWithParam<Count1Case> {};

TEST_P(Count1ResultTest, CountsUpToTheLastNonZeroPair) {
    const Count1Case c = GetParam();
    BitWriter w;
    int bits = 0;
    for (int pattern : c.patterns) {
        // Pattern 8 is written as 0111, followed by one sign bit.
        w.put(~static_cast<unsigned>(pattern) & 15u, 4);
        bits += 4;
        for (int j = 0; j < 4; ++j) {
            if (pattern & (8 >> j)) {
                w.putBit(0);
                ++bits;
            }
        }
    }
    Reader reader(w);
    std::vector<std::int32_t> out(4 * c.patterns.size(), 7);
    // The budget is exactly the number of bits written, so the last quadruple must still be
    // accepted when it ends right on the limit.
    const int lines = decodeCount1(reader.r, out.data(), static_cast<int>(out.size()), bits, 1, 0);
    EXPECT_EQ(lines, c.expectedLines);
}

std::string caseName(const Count1Case& c) {
    std::string name = "Patterns";
    for (int pattern : c.patterns)
        name += "_" + std::to_string(pattern);
    return name;
}

// GoogleTest lists and reports a case by this instead of the bytes of the struct.
void PrintTo(const Count1Case& c, std::ostream* os) {
    *os << caseName(c);
}

INSTANTIATE_TEST_SUITE_P(Patterns, Count1ResultTest,
                         testing::Values(Count1Case{{0, 0, 0}, 0}, // all 1111 codes: nothing
                                         Count1Case{{0, 8, 0}, 4 * 1 + 2}, // v only: 4q + 2
                                         Count1Case{{0, 0, 1}, 4 * 2 + 4}, // y: 4q + 4
                                         Count1Case{{2, 4, 0},
                                                    4 * 1 + 2}, // w in the last non-zero quadruple
                                         Count1Case{{15}, 4}),
                         [](const auto& info) { return caseName(info.param); });

// The quadruple needs 8 bits against a budget of 6, so it is cleared instead of kept in part. The
// last argument tells how many lines stand before the output pointer, here the four big values.
TEST(HuffmanTest, Count1OverBudgetDropsTheLastQuadruple) {
    BitWriter w;
    w.put(~15u & 15u, 4); // pattern 1111
    w.put(0, 4);          // four positive signs
    Reader reader(w);
    std::int32_t out[8] = {3, 3, 3, 3, 3, 3, 3, 3};
    // Budget 6: the code (4 bits) fits, its signs (4 bits) do not.
    decodeCount1(reader.r, out + 4, 4, 6, 1, 4);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(out[4 + j], 0);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(out[j], 3) << "the big values stay";
}

TEST(HuffmanTest, NegativeBudgetWithoutQuadruplesDropsTheEndOfTheBigValues) {
    BitWriter w;
    w.put(0, 8);
    Reader reader(w);
    std::int32_t out[8] = {3, 3, 3, 3, 3, 3, 3, 3};
    // With the budget already below zero no quadruple is decoded, and the clearing reaches back
    // into the lines before the output pointer. The last argument limits that reach: 4 lets it
    // clear out[0] to out[3], 0 forbids it.
    EXPECT_EQ(decodeCount1(reader.r, out + 4, 4, -5, 0, 4), 0);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(out[j], 0);
    // Nothing before line 0 is touched.
    std::int32_t first[4] = {3, 3, 3, 3};
    EXPECT_EQ(decodeCount1(reader.r, first, 4, -5, 0, 0), 0);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(first[j], 3);
}

TEST(HuffmanTest, DecodingStopsWhenTheReaderPassesItsEnd) {
    BitWriter w;
    for (int i = 0; i < 64; ++i)
        w.putCode("1"); // table 1: code 1 is (0, 0)
    Reader reader(w);
    // Twenty pairs of one bit each are asked for, but only 8 bits lie before this end. The test
    // fixes that decoding stops before the last pair, not the exact pair where it stops.
    reader.r.end = 1; // the channel's data ends after the first byte
    std::vector<std::int32_t> out(40, 9);
    decodeBigValues(reader.r, out.data(), 40, 1);
    EXPECT_TRUE(readerOverrun(reader.r));
    EXPECT_EQ(out.back(), 9) << "pairs after the overrun are not decoded";
}

} // namespace
