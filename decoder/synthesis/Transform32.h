#pragma once

#include "decoder/synthesis/SynthesisState.h"

// The 32-point cosine transform of the synthesis filterbank, as a fast butterfly factorisation:
//   out[k] = sum over n = 0..31 of x[n * stride] * cos((2n + 1) * k * pi / 64),  k = 0..31
// up to single-precision rounding of every stored intermediate (each sum and product is formed in
// double precision and then rounded to single precision).

// Fills the 31 butterfly coefficients 0.5 / cos((2p + 1) * pi / (4n)) for n = 16, 8, 4, 2, 1.
// Example: entry 0 = 0.50060302, entry 15 = 10.190008, entry 30 = 0.70710677.
void buildCosineTable(float (&table)[synthesisCosineCount]);

// `stride` is 1 or 2 (interleaved Layer II stereo). `out` receives 32 values. Uses the fastest
// variant this processor supports; all variants give identical results.
void transform32(const float (&cosineTable)[synthesisCosineCount], const float* x, int stride,
                 float* out);

using TransformKernel = void (*)(const float (&cosineTable)[synthesisCosineCount], const float* x,
                                 int stride, float* out);
// The variant that runs on every machine.
void transform32Portable(const float (&cosineTable)[synthesisCosineCount], const float* x,
                         int stride, float* out);
// The AVX2 variant, or nullptr when this machine or build has none.
TransformKernel transformKernelAvx2();

// Both channels of an interleaved stereo slot (channel c of subband s at x[2s + c]): the same
// results as transform32 with stride 2 on x and on x + 1.
void transform32Pair(const float (&cosineTable)[synthesisCosineCount], const float* x, float* left,
                     float* right);

using TransformPairKernel = void (*)(const float (&cosineTable)[synthesisCosineCount],
                                     const float* x, float* left, float* right);
void transform32PairPortable(const float (&cosineTable)[synthesisCosineCount], const float* x,
                             float* left, float* right);
// The AVX2 variant, or nullptr when this machine or build has none.
TransformPairKernel transformPairKernelAvx2();

// Two independent slots of 32 values at once (consecutive Layer III slots): the same results as
// transform32 with stride 1 on `first` and on `second`.
void transform32Two(const float (&cosineTable)[synthesisCosineCount], const float* first,
                    const float* second, float* firstOut, float* secondOut);

using TransformTwoKernel = void (*)(const float (&cosineTable)[synthesisCosineCount],
                                    const float* first, const float* second, float* firstOut,
                                    float* secondOut);
void transform32TwoPortable(const float (&cosineTable)[synthesisCosineCount], const float* first,
                            const float* second, float* firstOut, float* secondOut);
// The AVX2 variant, or nullptr when this machine or build has none.
TransformTwoKernel transformTwoKernelAvx2();
