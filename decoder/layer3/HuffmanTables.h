#pragma once

#include <cstdint>

// Lookup tables of the Layer III Huffman codes, generated from the standard's codeword list by
// decoder/layer3/generator/HuffmanTableGenerator.cpp.
//
// Node entries (32 bits): a node of width w is 2^w entries indexed by the next w bits.
//   leaf: bit 31 clear; bits 0-7 = the code's remaining length (1..w), bits 8-15 = x, 16-23 = y.
//   link: bit 31 set; bits 24-27 = the child's width (the w bits are consumed before descending);
//         bits 0-23 = the index of the child's first entry in kHuffmanNodes.

inline constexpr std::uint32_t kHuffmanLink = 0x80000000u;

// How a big-value table decodes.
enum HuffmanForm : std::int32_t {
    kHuffmanNoCode = 0,     // tables 0, 4, 14: every pair is (0, 0), no bits read
    kHuffmanSingleNode = 1, // tables 1, 2, 3, 5, 6: one node as wide as the longest code
    kHuffmanMultiNode = 2,  // tables 7..13, 15
    kHuffmanEscape = 3,     // tables 16..31: value 15 is followed by linbits
};

struct HuffmanTableDescriptor {
    std::int32_t root;  // index of the root node's first entry in kHuffmanNodes
    std::int32_t width; // root width in bits
    std::int32_t linbits;
    std::int32_t form;
};

extern const std::uint32_t kHuffmanNodes[];
extern const HuffmanTableDescriptor kHuffmanTables[32];
// Count-1 table A by the next 6 bits: (code length 1..6, pattern vwxy). Table B is the 4-bit
// pattern inverted and needs no storage.
extern const std::uint8_t kCount1TableA[64][2];
