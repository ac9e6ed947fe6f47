#include "decoder/synthesis/Synthesis.h"

#include "decoder/DecoderState.h"
#include "decoder/synthesis/Transform32.h"
#include "decoder/synthesis/WindowSlot.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int slotWidth = 32;       // subbands per time slot, samples per slot and channel
constexpr int layer2SlotWidth = 64; // Layer II slots hold 32 subbands x 2 channels
constexpr int granuleSlots = 18;    // time slots of one Layer III granule
constexpr int ringMask = synthesisRingSize - 1;

// Copies a transform just stored at `position` into the ring's mirror when it falls there.
inline void keepMirror(float* ring, int position) {
    if (position < synthesisRingMirror) {
        std::copy_n(ring + position, slotWidth, ring + synthesisRingSize + position);
    }
}

// Transforms one slot into `ring` at `position` and keeps the ring's mirror in step.
inline void storeTransform(SynthesisState& s, float* ring, int position, const float* x,
                           int stride) {
    transform32(s.cosineTable, x, stride, ring + position);
    keepMirror(ring, position);
}

inline int stepBack(int position) {
    return (position - slotWidth) & ringMask;
}

} // namespace

void resetSynthesis(DecoderState& state) {
    SynthesisState& s = state.synthesis;
    if (s.cosineTablePending) {
        buildCosineTable(s.cosineTable);
        s.cosineTablePending = false;
    }
    for (auto& ring : s.ring) {
        std::fill(std::begin(ring), std::end(ring), 0.0f);
    }
    s.ringPosition[0] = 0;
    s.ringPosition[1] = 0;
}

void synthesizeMono(DecoderState& state, const float* slots, std::int16_t* pcm, int slotCount) {
    SynthesisState& s = state.synthesis;
    int position = s.ringPosition[0];
    for (int t = 0; t < slotCount; ++t) {
        storeTransform(s, s.ring[0], position, slots + layer2SlotWidth * t, 1);
        windowSlot(s.ring[0], position, pcm + slotWidth * t, 1);
        position = stepBack(position);
    }
    s.ringPosition[0] = position;
}

void synthesizeStereo(DecoderState& state, const float* slots, std::int16_t* pcm, int slotCount) {
    SynthesisState& s = state.synthesis;
    int position = s.ringPosition[0];
    for (int t = 0; t < slotCount; ++t) {
        const float* slot = slots + layer2SlotWidth * t;
        std::int16_t* out = pcm + 2 * slotWidth * t;
        transform32Pair(s.cosineTable, slot, s.ring[0] + position, s.ring[1] + position);
        keepMirror(s.ring[0], position);
        keepMirror(s.ring[1], position);
        windowSlotStereo(s.ring[0], s.ring[1], position, out);
        position = stepBack(position);
    }
    s.ringPosition[0] = position;
}

namespace {

// The 18 slots of a Layer III granule, transformed two at a time. The second transform of a pair
// lands where the window of the first still reads the oldest history, so it waits in `later`
// until that window is done. `window(t, position)` writes slot t's samples.
template <typename Window>
inline void granuleSlotPairs(SynthesisState& s, float* ring, int& position, const float* granule,
                             Window window) {
    for (int t = 0; t < granuleSlots; t += 2) {
        alignas(32) float later[slotWidth];
        transform32Two(s.cosineTable, granule + slotWidth * t, granule + slotWidth * (t + 1),
                       ring + position, later);
        keepMirror(ring, position);
        window(t, position);
        position = stepBack(position);
        std::copy_n(later, slotWidth, ring + position);
        keepMirror(ring, position);
        window(t + 1, position);
        position = stepBack(position);
    }
}

} // namespace

void synthesizeGranuleMono(DecoderState& state, const float* granule, std::int16_t* pcm,
                           int /*channel*/) {
    SynthesisState& s = state.synthesis;
    float* ring = s.ring[0];
    granuleSlotPairs(s, ring, s.ringPosition[0], granule, [&](int t, int position) {
        windowSlot(ring, position, pcm + slotWidth * t, 1);
    });
}

void synthesizeGranuleStereo(DecoderState& state, const float* granule, std::int16_t* pcm,
                             int channel) {
    SynthesisState& s = state.synthesis;
    const int c = channel != 0 ? 1 : 0;
    float* ring = s.ring[c];
    granuleSlotPairs(s, ring, s.ringPosition[c], granule, [&](int t, int position) {
        windowSlotChannel(ring, position, pcm + 2 * slotWidth * t, c);
    });
}
