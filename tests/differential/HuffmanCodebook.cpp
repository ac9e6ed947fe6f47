/*
 * Turns the decoder's Huffman lookup tables round, so that a value pair or count-1 pattern gives
 * its codeword. The first query builds one shared Codebook, which stays constant afterwards. Its
 * constructor walks the lookup tree of each table that has codes and scans count-1 table A, while
 * the codes of table B are computed directly.
 */
#include "tests/differential/HuffmanCodebook.h"

#include "decoder/layer3/HuffmanTables.h"

#include <algorithm>
#include <array>

namespace {

struct Codebook {
    std::array<std::array<std::array<HuffmanCode, 16>, 16>, 32> pairs{};
    std::array<int, 32> maxValue{};
    std::array<HuffmanCode, 16> count1A{};

    Codebook() {
        for (int t = 0; t < 32; ++t) {
            const HuffmanTableDescriptor& d = kHuffmanTables[t];
            if (d.form != kHuffmanNoCode)
                walk(t, d.root, d.width, 0, 0);
        }
        // A 4-bit code fills four of the 64 entries, for example 20 to 23 for code 5. Only 20 has
        // its two low bits clear, and 20 >> 2 gives the code back.
        for (std::uint32_t index = 0; index < 64; ++index) {
            const int length = kCount1TableA[index][0];
            const int pattern = kCount1TableA[index][1];
            // Every entry that begins with the code holds it: the first one names it.
            if ((index & ((1u << (6 - length)) - 1)) == 0)
                count1A[pattern] = {index >> (6 - length), length};
        }
    }

    // Records the leaves of the node at `node` (width w) below the code prefix read so far.
    void walk(int table, std::int32_t node, int w, std::uint32_t prefix, int prefixLength) {
        for (std::uint32_t i = 0; i < (1u << w); ++i) {
            const std::uint32_t entry = kHuffmanNodes[node + static_cast<std::int32_t>(i)];
            if (entry & kHuffmanLink) {
                walk(table, static_cast<std::int32_t>(entry & 0xFFFFFFu),
                     static_cast<int>((entry >> 24) & 15u), (prefix << w) | i, prefixLength + w);
                continue;
            }
            const int length = static_cast<int>(entry & 0xFFu);
            // Shorter codes repeat here too. With w = 4 and length = 2, i = 8 passes and adds the
            // bits 10; below prefix 11 the codeword becomes 1110.
            if ((i & ((1u << (w - length)) - 1)) != 0)
                continue;
            const int x = static_cast<int>((entry >> 8) & 0xFFu);
            const int y = static_cast<int>((entry >> 16) & 0xFFu);
            pairs[table][x][y] = {(prefix << length) | (i >> (w - length)), prefixLength + length};
            maxValue[table] = std::max({maxValue[table], x, y});
        }
    }
};

const Codebook& codebook() {
    static const Codebook book;
    return book;
}

} // namespace

int huffmanTableMaxValue(int table) {
    return codebook().maxValue[static_cast<std::size_t>(table & 31)];
}

int huffmanTableLinbits(int table) {
    return kHuffmanTables[table & 31].linbits;
}

HuffmanCode huffmanPairCode(int table, int x, int y) {
    return codebook().pairs[static_cast<std::size_t>(table & 31)][static_cast<std::size_t>(x)]
                           [static_cast<std::size_t>(y)];
}

HuffmanCode count1Code(bool tableB, int pattern) {
    // Table B codes are the inverted pattern in 4 bits: pattern 5 gives 10.
    if (tableB)
        return {static_cast<std::uint32_t>(~pattern & 15), 4};
    return codebook().count1A[static_cast<std::size_t>(pattern & 15)];
}
