#pragma once

#include <cstdint>

// The polyphase synthesis history of one decoder: a ring of the last 16 transforms per output
// channel, the ring positions and the transform's butterfly coefficients.
//
// Each ring is 512 values of history followed by a copy of its first 64 values, rewritten
// whenever a transform lands at position 0 or 32. The window step then reads runs of up to 52
// consecutive values from any 32-aligned base without wrapping; index i and i + 512 always hold
// the same value.
inline constexpr int synthesisRingSize = 512;   // 16 transforms of 32 values
inline constexpr int synthesisRingMirror = 64;  // copy of the ring's first two transforms
inline constexpr int synthesisCosineCount = 31; // 16 + 8 + 4 + 2 + 1 butterfly coefficients

struct SynthesisState {
    // Index 0: left or mono, 1: right.
    alignas(32) float ring[2][synthesisRingSize + synthesisRingMirror] = {};
    // Write position of each ring, a multiple of 32 in 0..480. Layer II steps position 0 for
    // both channels; Layer III steps position 1 for ring 1.
    std::int32_t ringPosition[2] = {};
    float cosineTable[synthesisCosineCount] = {};
    bool cosineTablePending = false; // cosineTable must be built before use
};
