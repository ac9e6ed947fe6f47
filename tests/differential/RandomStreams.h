#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A seeded grammar of random valid streams: every MPEG version, every mode and mode extension,
// CRC on and off, padding, Layer III side information (block types, mixed blocks, region splits,
// table choices, scfsi, pre-emphasis), scale factors and Huffman data with escapes, with and
// without the bit reservoir; Layer II allocations, scale-factor selections and samples within
// the stream's allocation table. The same seed gives the same stream.
//
// Left out: what mpg123 and ffmpeg decode differently from each other (mixed blocks at MPEG-2.5
// rates, mixed blocks with MPEG-2 intensity stereo, an MPEG-1 intensity frame whose right
// channel holds no value at all), content above the lines our decoder keeps (see
// contentLineLimit), Layer II at MPEG-2.5 rates and free format.

struct GeneratedStream {
    std::vector<std::uint8_t> bytes;
    std::string summary;             // the parameters fixed for the whole stream
    std::vector<std::string> frames; // one line per frame
    std::string error;               // why no stream could be generated
};

GeneratedStream randomLayer3Stream(std::uint64_t seed, int frames);
GeneratedStream randomLayer2Stream(std::uint64_t seed, int frames);

// Decodes the stream with our decoder and with mpg123 and compares them frame by frame. Empty
// when they agree; otherwise the seed, the stream, the first differing frame and the figures.
std::string differenceFromMpg123(const GeneratedStream& stream, std::uint64_t seed);
