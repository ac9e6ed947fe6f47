#pragma once

#include <cstdint>

struct DecoderState;

// The four synthesis entries share one shape so the configuration can install whichever applies.
// `slots`: subband samples (Layer II: n slots of 64 values; Layer III: one channel's granule of
// 18 slots of 32 values). `pcm`: 16-bit destination. `countOrChannel`: the slot count for the
// Layer II entries, the channel index for the Layer III granule entries.
using SynthesisEntry = void (*)(DecoderState& state, const float* slots, std::int16_t* pcm,
                                int countOrChannel);

void resetSynthesis(DecoderState& state);
void synthesizeMono(DecoderState& state, const float* slots, std::int16_t* pcm, int slotCount);
void synthesizeStereo(DecoderState& state, const float* slots, std::int16_t* pcm, int slotCount);
void synthesizeGranuleMono(DecoderState& state, const float* granule, std::int16_t* pcm,
                           int channel);
void synthesizeGranuleStereo(DecoderState& state, const float* granule, std::int16_t* pcm,
                             int channel);
