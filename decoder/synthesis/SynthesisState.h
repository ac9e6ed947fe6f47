#pragma once

#include <cstdint>

// Placeholder, filled in by the synthesis: rings, positions, cosine table.
struct SynthesisState {
    float ring[2][512] = {};
    std::int32_t ringPosition[2] = {};
    float cosineTable[31] = {};
    bool cosineTablePending = false;
};
