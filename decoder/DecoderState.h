#pragma once

#include "decoder/layer3/Layer3State.h"
#include "decoder/synthesis/SynthesisState.h"

#include <cstdint>

// Placeholder: the decoder core fills this record in (configuration, bit reader, tables,
// Layer II working arrays, subband samples, Layer3State, SynthesisState).

// Six 32-bit values published by the configuration, copied in this order by the player.
struct OutputFormat {
    std::int32_t channelCount = 0;
    std::int32_t totalSamplesPerFrame = 0; // all channels together
    std::int32_t sampleRate = 0;
    std::int32_t bitsPerSample = 0; // always 16
    std::int32_t frameLength = 0;   // without padding
    std::int32_t encoding = 0;      // always 0: linear PCM
};

// What a frame decoder returns; (0, 0) rejects the frame.
struct FrameResult {
    std::int32_t consumed = 0;
    std::int32_t pcmBytes = 0;
};

struct DecoderState {
    OutputFormat output;
    Layer3State layer3;
    SynthesisState synthesis;
};
