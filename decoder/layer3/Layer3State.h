#pragma once

#include "decoder/synthesis/Synthesis.h"

#include <cstdint>

struct DecoderState;
struct FrameResult;

// Everything the Layer III decoder keeps: configuration, the parsed side information of the
// current frame, the bit reservoir, the spectra (which double as the IMDCT overlap store) and the
// tables built at configuration. A fixed-size part of DecoderState, zeroed by the decoder reset.

inline constexpr int kLayer3ReservoirBytes = 8192;
// Bytes held before the reservoir is moved to the front: leaves room for one 1500-byte frame.
inline constexpr int kLayer3ReservoirMoveThreshold = kLayer3ReservoirBytes - 1500;
inline constexpr int kLayer3Lines = 576; // spectral lines per granule and channel
// MPEG-2 intensity positions: up to 5-bit scale factors. Position 7 is the illegal one in every
// band, whatever its scale-factor width (as mpg123 and ffmpeg decode it; a band of 0 bits
// thus codes position 0, and the largest value of a wider band is an ordinary position).
inline constexpr int kLsfIntensityPositions = 32;
inline constexpr int kLsfIllegalPosition = 7;

using Layer3FrameDecoder = FrameResult (*)(DecoderState& state, const std::uint8_t* frame,
                                           std::int32_t available, std::int16_t* pcm);
using Layer3GranuleHandler = void (*)(DecoderState& state, std::int16_t* pcm, int slot);

// One granule of one channel, in bitstream order.
struct GranuleInfo {
    std::int32_t part2_3_length;
    std::int32_t big_values;
    std::int32_t global_gain; // already lowered by 2 in mid/side frames
    std::int32_t scalefac_compress;
    std::int32_t window_switching_flag;
    std::int32_t block_type;
    std::int32_t mixed_block_flag;
    std::int32_t table_select[3];
    std::int32_t subblock_gain[3];
    std::int32_t region0_count;
    std::int32_t region1_count;
    std::int32_t preflag;
    std::int32_t scalefac_scale;
    std::int32_t count1table_select;
};

// long[21], long[22] and short[w][12] are never read from the stream and stay 0.
struct ScaleFactors {
    std::int32_t longBands[23];
    std::int32_t shortBands[3][13]; // [window][band]
};

// Written by the dequantisation; tells the stereo stages where each channel's signal ends.
struct BandInfo {
    std::int32_t isShort;        // 1 when the block has short bands
    std::int32_t maxBand;        // highest band with a non-zero value, -1 when none
    std::int32_t firstShortBand; // 0 pure short, 3 mixed, 12 long
    std::int32_t longBandCount;  // 22 long, 0 pure short, mixedLongBands for mixed
    std::int32_t maxShortBand[3];
    std::int32_t maxLongBand; // highest long band with a value (a mixed block's long part), or -1
};

// The right channel's scale-factor grouping of an LSF intensity-stereo granule. Intensity stereo
// reads only intensityScale: the illegal position does not depend on the groups' widths.
struct LsfIntensityInfo {
    std::int32_t bandCount[3];
    std::int32_t slen[3];
    std::int32_t intensityScale;
};

// Reads the reservoir MSB first through a 32-bit buffer refilled a byte at a time. Positions are
// byte offsets into `data`; bytes at and past `limit` (the end of the reservoir) read as zero, so a
// damaged frame can never read outside it.
struct Layer3BitReader {
    const std::uint8_t* data;
    std::uint64_t buffer; // the low `held` bits are the unread ones; bits above are stale
    std::int32_t held;    // 0..32
    std::int32_t next;    // next byte to load
    std::int32_t start;   // byte where reading started
    std::int32_t end;     // end of the current channel's part 2/3 data (with look-ahead)
    std::int32_t limit;
};

struct Layer3State {
    // Configuration.
    Layer3FrameDecoder frameDecoder;
    SynthesisEntry synthesisEntry;
    Layer3GranuleHandler granuleHandler;
    std::int32_t bandLimit;
    std::int32_t bandLimitLong;
    std::int32_t bandLimitShort;
    std::int32_t bandLimitSubbands;
    std::int32_t mixedLongBands;
    std::int32_t longBandWidth[22];
    std::int32_t shortBandWidth[13];
    std::int32_t longBandEnd[22];
    std::int32_t shortBandEnd3[13];
    std::int32_t outValues;
    std::int32_t outBytes;
    std::int32_t halfOutBytes;
    std::int32_t frameBytes;
    std::int32_t configuredChannels;

    // The current frame.
    std::int32_t isMpeg1;
    std::int32_t isMpeg25;
    std::int32_t sampleRateIndex;
    std::int32_t padding;
    std::int32_t paddedFrameBytes;
    std::int32_t crcBytes;
    std::int32_t mode;
    std::int32_t mode_extension;
    std::int32_t msStereo;
    std::int32_t intensityStereo;
    std::int32_t channels;
    std::int32_t main_data_begin;
    std::int32_t scfsi[2];
    GranuleInfo granule[2][2]; // [slot][channel]

    // The bit reservoir.
    std::uint8_t mainData[kLayer3ReservoirBytes];
    std::int32_t mainDataFill;
    std::int32_t mainDataStart;
    std::int32_t mainBitPos;
    Layer3BitReader reader;

    // Spectral data. A slot holds the granule's lines, then its overlap for the next granule.
    float spectrum[2][2][kLayer3Lines]; // [channel][slot][line]
    // Huffman output of the channel being decoded; the requantisation writes it, reordered for
    // short blocks, into the channel's spectrum slot, so no separate reorder buffer is needed.
    std::int32_t quantized[kLayer3Lines];
    std::int32_t nonzeroLines[2][2]; // [slot][channel]
    ScaleFactors scaleFactors[2][2]; // [slot][channel]
    BandInfo bandInfo[2][2];         // [slot][channel]
    LsfIntensityInfo lsfIntensity;
    std::int32_t lsfGranuleSlot;
    float hybridOut[kLayer3Lines]; // 18 time slots x 32 subbands

    // Tables built at configuration.
    float gainTable[262];
    float scaleTable[2][4][32];
    float powTable[64];
    float subblockTable[8];
    float aliasCoefficients[8][2]; // (cs, ca)
    float intensityRatios[2][8][2];
    float lsfIntensityRatios[2][2][kLsfIntensityPositions][2]; // [scale][mid/side][position]
    float windows[4][36];        // rows 0, 1, 3 negated from 9 on; row 2 negated at 3..11
    float imdct36Matrix[18][24]; // long transform, folded outputs, rows padded for vector code
    float imdct12Matrix[6][8];   // short transform, folded outputs, rows padded
    // Long transform with the window applied, by window row 0, 1, 3 (index 0, 1, 2): columns
    // 0..17 are the 18 output slots, 18..35 the new overlap; padded for vector code.
    float windowedImdct36[3][18][40];
};
