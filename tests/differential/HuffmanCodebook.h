#pragma once

#include <cstdint>

// The Layer III Huffman codes seen from the encoder's side: the codeword of every pair of a
// big-value table and of every count-1 pattern, read back out of the decoder's lookup trees
// (decoder/layer3/HuffmanTables.h). A stream coded with these and decoded by an independent
// decoder checks the trees as a side effect.

struct HuffmanCode {
    std::uint32_t bits = 0; // the codeword, right-aligned
    int length = 0;         // 0: no such code
};

// Largest value (before the escape) a big-value table codes: 0 for the tables without codes
// (0, 4, 14), 1, 2, 3, 5, 7 or 15 for the others.
int huffmanTableMaxValue(int table);
int huffmanTableLinbits(int table);

// Code of the pair (x, y) of table 1..31 (x, y = 0..15; escaped values count as 15).
HuffmanCode huffmanPairCode(int table, int x, int y);
// Code of a count-1 pattern vwxy (bit 3 = v) in table A (tableB false) or B.
HuffmanCode count1Code(bool tableB, int pattern);
