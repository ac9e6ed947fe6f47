#pragma once

#include "tests/support/Mpg123Oracle.h"
#include "tests/support/PcmCompare.h"

#include <cstdint>
#include <string>
#include <vector>

// A generated stream decoded by our decoder (frame by frame through decodeFrame, configured from
// the first header as the track source does) and by Debian's mpg123, and the two compared frame
// by frame.

struct OurDecoding {
    std::vector<std::int16_t> pcm;
    int channels = 0;
    int samplesPerFrame = 0; // per channel
    double passBandFraction = 30.0 / 32.0;
    int frames = 0;
    int rejectedFrame = -1; // first frame decodeFrame refused, -1 when none
    std::string error;      // why nothing was decoded
};

OurDecoding decodeWithOurDecoder(const std::vector<std::uint8_t>& stream);

// mpg123 -q -s --no-gapless on the stream (written to a temporary file); empty on failure.
std::vector<std::int16_t> decodeBytesWithMpg123(const std::vector<std::uint8_t>& stream);

struct FrameByFrame {
    PcmComparison whole;    // the stream, pass band as OurDecoding says
    int firstBadFrame = -1; // first frame whose difference exceeds the per-frame tolerance
    double badFrameRms = 0; // LSB, that frame's full-band RMS difference
    int badFrameMax = 0;
    int badFrameChannel = 0; // channel with the larger difference
    int badFrames = 0;
    int clippedReferenceSamples = 0; // reference samples at full scale: level too high
    int referenceFrames = 0;
};

// Per-frame tolerance: the reference rounds where we truncate, and the top subband (which we do
// not decode) carries nothing in the generated streams.
inline constexpr double kFrameRmsTolerance = 1.5;
inline constexpr int kFrameMaxTolerance = 6;

FrameByFrame compareFrameByFrame(const std::vector<std::int16_t>& reference,
                                 const OurDecoding& ours);
std::string describe(const FrameByFrame& c);
