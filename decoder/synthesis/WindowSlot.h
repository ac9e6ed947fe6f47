#pragma once

#include <cstdint>

// The windowing step of the synthesis: 32 output samples from one ring (its 512 history values
// plus the mirror, see SynthesisState) at `position`, where the slot's transform was just stored.
// Each sample is a sum of 16 products of ring values and window coefficients, accumulated in
// double precision in a fixed order, truncated toward zero and clamped to 16 bits. Consecutive
// samples are `stride` (1, or 2 for interleaved stereo) apart in `pcm`.
void windowSlot(const float* ring, int position, std::int16_t* pcm, int stride);

// One channel of an interleaved stereo slot: the samples of channel c (0 or 1) land at
// pcm[2j + c]; the other channel's samples are kept. The same as windowSlot with stride 2 on
// pcm + c.
void windowSlotChannel(const float* ring, int position, std::int16_t* pcm, int channel);

// Both channels of a Layer II stereo slot at one shared position, interleaved (left first):
// the same as windowSlot with stride 2 on each ring.
void windowSlotStereo(const float* left, const float* right, int position, std::int16_t* pcm);

// Computes the 32 samples of one slot into out[0..31]. Every variant gives identical samples.
using WindowKernel = void (*)(const float* ring, int position, std::int16_t* out);

// The variant that runs on every machine.
void windowKernelPortable(const float* ring, int position, std::int16_t* out);
// The AVX2/FMA variant, or nullptr when this machine or build has none.
WindowKernel windowKernelAvx2();
// Writes one channel of an interleaved stereo slot, as windowSlotChannel.
using WindowInterleavedKernel = void (*)(const float* ring, int position, std::int16_t* pcm,
                                         int channel);
void windowInterleavedPortable(const float* ring, int position, std::int16_t* pcm, int channel);
// The AVX2/FMA variant, or nullptr when this machine or build has none.
WindowInterleavedKernel windowInterleavedKernelAvx2();

// The variant windowSlot uses: AVX2/FMA where the processor has it, else the portable one.
WindowKernel activeWindowKernel();
