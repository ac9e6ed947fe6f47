#pragma once

// A stand-in for the decoder, linked into the frame feeding retry tests instead of the real one,
// so that a frame rejected and then taken after a restart (which the real decoder never does)
// can be scripted.
//
// A window is accepted when it starts with FF Fx/Ex: it consumes the frame's length plus padding
// and writes 4608 PCM bytes whose first sample is the window's fourth byte.

#include "decoder/DecoderState.h"

#include <cstdint>
#include <set>

struct FakeDecoderScript {
    int resets = 0;
    int configures = 0;
    int calls = 0;
    std::set<int> rejectCalls;   // call numbers (from 1) rejected whatever the data
    bool marginWasDirty = false; // a window came with non-zero bytes behind `available`
    std::int32_t lastAvailable = 0;
    // Frames whose fourth byte is this value are accepted only by the first call after a
    // reset (like a frame that reaches into data a fresh decoder does not have).
    int onlyAfterResetMarker = -1;
    bool freshSinceReset = false;
    OutputFormat format; // what the last configuration published
};

extern FakeDecoderScript fakeDecoder;
