#pragma once

#include "decoder/Decoder.h"
#include "decoder/FrameHeader.h"

#include <cstdint>
#include <string>
#include <vector>

// Decodes a whole track exactly as the player does: TrackSource::open, then decodeNextFrame until
// it returns 0. With `gapless` off every frame comes out whole, the Xing/Info frame included.
struct DecodedTrack {
    bool opened = false;
    std::string error; // why the track did not open
    OutputFormat format;
    Layer layer = Layer::Reserved;
    bool hasXing = false;           // the first frame carries a Xing/Info header
    bool hasVbri = false;           // the first frame carries a VBRI header
    int samplesPerFrame = 0;        // per channel
    bool trimmed = false;           // a LAME tag's delay and padding were dropped
    std::uint64_t totalSamples = 0; // per channel, as the source announced at open
    double passBandFraction = 0;    // of Nyquist: where the decoder's output is complete
    std::vector<std::int16_t> pcm;
    std::size_t frames = 0;
};

DecodedTrack decodeTrack(const std::string& path, bool gapless = true);

// The part of the spectrum (fraction of Nyquist) that a decoder with these band limits reproduces
// completely: 31 subbands and at most `keptLines` of 576 spectral lines, less one subband width
// for the synthesis filter's transition band.
double passBandFraction(int keptLines);

// Compares a decoded track with a reference decoding of the same stream (negating ours). Both
// are aligned on their first sample; a reference that leaves out frames at the start (frames
// whose bit reservoir reaches before the stream start, which the player outputs as silence, or
// a Xing/Info frame) is aligned by dropping that many of our leading frames: the candidate with
// the smallest full-band difference is taken and its frame count returned in `skippedFrames`.
struct PcmComparison;
PcmComparison compareWithReference(const DecodedTrack& track,
                                   const std::vector<std::int16_t>& reference,
                                   std::size_t& skippedFrames);
