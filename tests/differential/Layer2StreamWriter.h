#pragma once

#include "tests/differential/MpegFrameHeader.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Writes one Layer II frame bit by bit from its content: bit allocation (as the values coded in
// the allocation fields), scale-factor selection, scale factors and sample codes. The writer
// checks the content against the stream's allocation table, adds the CRC word when the header
// asks for one and fills the rest of the frame with zero bits.
struct Layer2Frame {
    MpegHeaderFields header{MpegVersion::Mpeg1, 2};
    std::array<std::array<int, 2>, 32> allocation{}; // [subband][channel]: field value
    std::array<std::array<int, 2>, 32> scfsi{};
    std::array<std::array<std::array<int, 3>, 2>, 32> scaleFactors{}; // 0..62
    // Sample codes per subband, channel and sample (0..35): 0 .. levels - 1. Above the joint
    // stereo bound channel 0's codes serve both channels.
    std::array<std::array<std::array<int, 36>, 2>, 32> samples{};
};

// The allocation table of the frame's stream, or nullptr when its bit rate and mode have none.
struct Layer2AllocationTable;
const Layer2AllocationTable* layer2TableFor(const MpegHeaderFields& h);
int layer2Subbands(const Layer2AllocationTable& table);
// The group (0..3) of subband sb and its allocation field width.
int layer2AllocationWidth(const Layer2AllocationTable& table, int subband);
// Quantisation class of an allocation value (0: no samples).
int layer2Class(const Layer2AllocationTable& table, int subband, int value);
// Levels of a class: 3, 5, 7, 9, 15, 31, ... 65535.
int layer2Levels(int cls);
// First subband that joint stereo codes for both channels together (the subband count when
// there is none).
int layer2Bound(const MpegHeaderFields& h, int subbands);

// Bits of the frame's content after the header and CRC.
int layer2ContentBits(const Layer2Frame& f);
// The frame's bytes; empty with `error` set when the content is not valid or does not fit.
std::vector<std::uint8_t> writeLayer2Frame(const Layer2Frame& f, std::string& error);
