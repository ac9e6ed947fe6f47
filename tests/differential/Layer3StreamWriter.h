#pragma once

#include "tests/differential/MpegFrameHeader.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Writes Layer III frames bit by bit from a description of their content: header, side
// information, scale factors and the Huffman-coded spectrum. The writer derives what follows
// from the content (part2_3_length, main_data_begin, the CRC word) and checks that the rest is
// valid; it chooses nothing itself.
//
//   Layer3StreamWriter writer;
//   Layer3Frame frame;          // header, per granule and channel: side info, scale factors,
//   ...                         // values in coded order
//   writer.append(frame);       // false (with lastError()) when invalid or too big for the frame
//   std::vector<std::uint8_t> mp3 = writer.finish();

struct Layer3ScaleFactors {
    std::array<int, 22> longBands{};                 // 0..20 coded
    std::array<std::array<int, 13>, 3> shortBands{}; // [window][band], 0..11 coded
};

// One granule of one channel.
struct Layer3Channel {
    int global_gain = 150;
    int scalefac_compress = 0; // 4 bits MPEG-1, 9 bits MPEG-2/2.5
    int block_type = 0;        // window switching is on for 1, 2, 3
    bool mixed_block_flag = false;
    std::array<int, 3> table_select{1, 1, 1};
    std::array<int, 3> subblock_gain{};
    int region0_count = 0; // block type 0 only
    int region1_count = 0;
    bool preflag = false; // MPEG-1 only; MPEG-2 derives it from scalefac_compress
    int scalefac_scale = 0;
    bool count1TableB = false;
    int bigValues = 0;   // pairs
    int count1Quads = 0; // quadruples after the pairs, values -1..1
    Layer3ScaleFactors sf;
    // Quantised values in coded order (a short band's window 0 lines, then window 1, then 2).
    std::array<int, 576> values{};
};

struct Layer3Frame {
    MpegHeaderFields header;
    std::array<int, 2> scfsi{};                             // MPEG-1 only
    std::array<std::array<Layer3Channel, 2>, 2> granules{}; // [granule][channel]
};

inline int granuleCount(const Layer3Frame& f) {
    return f.header.version == MpegVersion::Mpeg1 ? 2 : 1;
}

// The scale-factor band boundaries of the frame's version and sample rate (in lines; short
// boundaries per window).
const std::int16_t* longBandBoundaries(const MpegHeaderFields& h);  // 23 values
const std::int16_t* shortBandBoundaries(const MpegHeaderFields& h); // 14 values

// Bit width of each coded scale factor of one channel (-1: not coded in this granule), and
// whether the LSF intensity form (right channel of an intensity frame) applies.
struct ScaleFactorWidths {
    std::array<int, 22> longBands{};
    std::array<int, 13> shortBands{};
};
ScaleFactorWidths scaleFactorWidths(const Layer3Frame& f, int granule, int channel);
// MPEG-2/2.5: whether scalefac_compress is read in its intensity form for this channel.
bool isIntensityRight(const Layer3Frame& f, int channel);
// The lines where big-value regions 1 and 2 start (before clamping to the big-value count).
std::array<int, 2> regionStarts(const Layer3Frame& f, const Layer3Channel& c);

class Layer3StreamWriter {
  public:
    // With `useReservoir` each frame's main data starts as early as the bit reservoir allows;
    // without it every frame holds its own main data (main_data_begin 0).
    explicit Layer3StreamWriter(bool useReservoir = true) : reservoir(useReservoir) {}

    bool append(const Layer3Frame& frame);
    const std::string& lastError() const { return error; }
    // main_data_begin of each frame appended so far.
    const std::vector<int>& mainDataBegins() const { return begins; }
    std::vector<std::uint8_t> finish() const;

  private:
    struct Pending {
        std::vector<std::uint8_t> head; // header, CRC and side information
        int slotStart = 0;              // in the main-data stream
        int slotBytes = 0;
    };
    bool reservoir;
    std::string error;
    std::vector<Pending> frames;
    std::vector<std::uint8_t> mainStream; // every frame's main data, back to back
    std::vector<int> begins;
    int slotsEnd = 0; // main-data bytes of all frames so far
};
