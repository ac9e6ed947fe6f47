// Layer III IMDCT (36-point long, 3 x 12-point short), windowing and overlap, and the granule
// output handlers that pass each channel's 18 time slots to the polyphase synthesis.
#include "decoder/layer3/Layer3Internal.h"
#include "decoder/synthesis/CpuPath.h"

#include <algorithm>
#include <cstring>

// The transforms are evaluated as small matrix products on folded outputs: the 36 outputs of a
// long IMDCT follow from 18 of them by symmetry (12 of a short one from 6). The products
// vectorise well, which beats a scalar butterfly network; the hot functions are built twice, for
// AVX2 and for the baseline, and CpuPath picks one for the running CPU.

namespace {

// Eight floats handled as one vector (AVX register in the AVX2 build, two SSE registers in the
// baseline build).
typedef float Lanes8 __attribute__((vector_size(32)));

inline void imdct18Kernel(const float (*matrix)[24], float* values) {
    float acc[24] = {};
    for (int k = 0; k < 18; ++k) {
        const float x = values[k];
        const float* row = matrix[k];
        for (int j = 0; j < 24; ++j)
            acc[j] += x * row[j];
    }
    std::memcpy(values, acc, 18 * sizeof(float));
}

inline void imdct6x3Kernel(const float (*matrix)[8], float* values) {
    float acc[3][8] = {};
    for (int k = 0; k < 6; ++k) {
        const float* row = matrix[k];
        for (int w = 0; w < 3; ++w) {
            const float x = values[3 * k + w];
            for (int j = 0; j < 8; ++j)
                acc[w][j] += x * row[j];
        }
    }
    for (int w = 0; w < 3; ++w)
        std::memcpy(values + 6 * w, acc[w], 6 * sizeof(float));
}

} // namespace

void imdct18(const Layer3State& l3, float* values) {
    imdct18Kernel(l3.imdct36Matrix, values);
}

void imdct6x3(const Layer3State& l3, float* values) {
    imdct6x3Kernel(l3.imdct12Matrix, values);
}

namespace {

// Odd time slots of odd subbands change sign when `invert` is set (see invertOddSubbands).
template <bool invert> inline float slotValue(float v, int s, int t) {
    return invert && (s & 1) != 0 && (t & 1) != 0 ? -v : v;
}

// The bodies are inlined into one function per CPU level, each compiled for its level. With
// `invert`, the result is that of invertOddSubbands after the plain filter.
template <bool invert>
[[gnu::always_inline]] inline int hybridFilterBody(const Layer3State& l3, float* input,
                                                   const float* previous, float* out, int blockType,
                                                   int longLines, int lines, int previousLines,
                                                   int normalWindowSubbands) {
    const int windowRow = blockType == 2 ? 0 : (blockType & 3);
    const int longSubbands = (longLines + 17) / 18;
    const int shortSubbands = (lines + 17) / 18;
    const int previousSubbands = (previousLines + 17) / 18;

    // Long subbands: one product with the windowed transform gives the 18 output slots and the
    // 18 overlap values.
    const int windowIndex = windowRow == 3 ? 2 : windowRow;
    for (int s = 0; s < longSubbands; ++s) {
        const float(*matrix)[40] = l3.windowedImdct36[s < normalWindowSubbands ? 0 : windowIndex];
        float* v = input + 18 * s;
        const float* prev = previous + 18 * s;
        // Five 8-lane accumulators held in registers across the 18 input lines.
        Lanes8 acc[5] = {};
        for (int k = 0; k < 18; ++k) {
            const float x = v[k];
            for (int c = 0; c < 5; ++c) {
                Lanes8 row;
                std::memcpy(&row, matrix[k] + 8 * c, sizeof row);
                acc[c] += x * row;
            }
        }
        float result[40];
        std::memcpy(result, acc, sizeof result);
        for (int t = 0; t < 18; ++t) {
            out[32 * t + s] = slotValue<invert>(result[t] + prev[t], s, t);
        }
        std::memcpy(v, result + 18, 18 * sizeof(float));
    }

    const float* ws = l3.windows[2];
    for (int s = longSubbands; s < shortSubbands; ++s) {
        float* v = input + 18 * s;
        const float* prev = previous + 18 * s;
        imdct6x3Kernel(l3.imdct12Matrix, v);
        for (int i = 0; i < 3; ++i) {
            out[32 * i + s] = slotValue<invert>(prev[i], s, i);
            out[32 * (3 + i) + s] = slotValue<invert>(prev[3 + i], s, 3 + i);
            out[32 * (6 + i) + s] = slotValue<invert>(ws[i] * v[3 + i] + prev[6 + i], s, 6 + i);
            out[32 * (9 + i) + s] = slotValue<invert>(v[5 - i] * ws[3 + i] + prev[9 + i], s, 9 + i);
            out[32 * (12 + i) + s] = slotValue<invert>(
                v[9 + i] * ws[i] + v[2 - i] * ws[6 + i] + prev[12 + i], s, 12 + i);
            out[32 * (15 + i) + s] = slotValue<invert>(
                v[i] * ws[9 + i] + v[11 - i] * ws[3 + i] + prev[15 + i], s, 15 + i);
        }
        float overlap[18] = {};
        for (int i = 0; i < 3; ++i) {
            overlap[i] = v[8 - i] * ws[6 + i] + v[15 + i] * ws[i];
            overlap[3 + i] = v[17 - i] * ws[3 + i] + v[6 + i] * ws[9 + i];
            overlap[6 + i] = ws[6 + i] * v[14 - i];
            overlap[9 + i] = ws[9 + i] * v[12 + i];
        }
        std::memcpy(v, overlap, sizeof overlap);
    }

    const int done = std::max(longSubbands, shortSubbands);
    for (int s = done; s < previousSubbands; ++s) {
        const float* prev = previous + 18 * s;
        for (int t = 0; t < 18; ++t)
            out[32 * t + s] = slotValue<invert>(prev[t], s, t);
    }
    const int active = std::max(done, previousSubbands);
    for (int s = active; s < l3.bandLimitSubbands; ++s) {
        for (int t = 0; t < 18; ++t)
            out[32 * t + s] = 0.0f;
    }
    if (invert && (active & 1) != 0 && active < 32) {
        // The inversion covers whole pairs of subbands: an odd count also takes the next one.
        for (int t = 1; t < 18; t += 2)
            out[32 * t + active] = -out[32 * t + active];
    }
    return 18 * active;
}

[[gnu::always_inline]] inline void invertOddSubbandsBody(float* out, int lines) {
    const int active = (lines + 17) / 18;
    const int odd = (active + 1) / 2;
    for (int t = 1; t < 18; t += 2) {
        for (int i = 0; i < odd; ++i) {
            out[32 * t + 2 * i + 1] = -out[32 * t + 2 * i + 1];
        }
    }
}

using HybridFilterKernel = int (*)(const Layer3State&, float*, const float*, float*, int, int, int,
                                   int, int);
using InvertKernel = void (*)(float*, int);

int hybridFilterBaseline(const Layer3State& l3, float* input, const float* previous, float* out,
                         int blockType, int longLines, int lines, int previousLines,
                         int normalWindowSubbands) {
    return hybridFilterBody<false>(l3, input, previous, out, blockType, longLines, lines,
                                   previousLines, normalWindowSubbands);
}

int hybridFilterInvertedBaseline(const Layer3State& l3, float* input, const float* previous,
                                 float* out, int blockType, int longLines, int lines,
                                 int previousLines, int normalWindowSubbands) {
    return hybridFilterBody<true>(l3, input, previous, out, blockType, longLines, lines,
                                  previousLines, normalWindowSubbands);
}

void invertOddSubbandsBaseline(float* out, int lines) {
    invertOddSubbandsBody(out, lines);
}

#if TUNPAK_AVX2_VARIANTS
__attribute__((target("avx2"))) int hybridFilterAvx2(const Layer3State& l3, float* input,
                                                     const float* previous, float* out,
                                                     int blockType, int longLines, int lines,
                                                     int previousLines, int normalWindowSubbands) {
    return hybridFilterBody<false>(l3, input, previous, out, blockType, longLines, lines,
                                   previousLines, normalWindowSubbands);
}

__attribute__((target("avx2"))) int hybridFilterInvertedAvx2(const Layer3State& l3, float* input,
                                                             const float* previous, float* out,
                                                             int blockType, int longLines,
                                                             int lines, int previousLines,
                                                             int normalWindowSubbands) {
    return hybridFilterBody<true>(l3, input, previous, out, blockType, longLines, lines,
                                  previousLines, normalWindowSubbands);
}

__attribute__((target("avx2"))) void invertOddSubbandsAvx2(float* out, int lines) {
    invertOddSubbandsBody(out, lines);
}
#endif

constexpr HybridFilterKernel hybridFilterByLevel[cpuLevelCount] =
    TUNPAK_BY_CPU_LEVEL(&hybridFilterBaseline, &hybridFilterAvx2);
constexpr HybridFilterKernel hybridFilterInvertedByLevel[cpuLevelCount] =
    TUNPAK_BY_CPU_LEVEL(&hybridFilterInvertedBaseline, &hybridFilterInvertedAvx2);
constexpr InvertKernel invertByLevel[cpuLevelCount] =
    TUNPAK_BY_CPU_LEVEL(&invertOddSubbandsBaseline, &invertOddSubbandsAvx2);

} // namespace

int hybridFilter(const Layer3State& l3, float* input, const float* previous, float* out,
                 int blockType, int longLines, int lines, int previousLines,
                 int normalWindowSubbands) {
    return hybridFilterByLevel[int(cpuLevelAtStart)](l3, input, previous, out, blockType, longLines,
                                                     lines, previousLines, normalWindowSubbands);
}

void invertOddSubbands(float* out, int lines) {
    invertByLevel[int(cpuLevelAtStart)](out, lines);
}

int hybridFilterInverted(const Layer3State& l3, float* input, const float* previous, float* out,
                         int blockType, int longLines, int lines, int previousLines,
                         int normalWindowSubbands) {
    return hybridFilterInvertedByLevel[int(cpuLevelAtStart)](
        l3, input, previous, out, blockType, longLines, lines, previousLines, normalWindowSubbands);
}

namespace {

void outputChannel(DecoderState& state, std::int16_t* pcm, int g, int ch) {
    Layer3State& l3 = state.layer3;
    const GranuleInfo& gi = l3.granule[g][ch];
    int n = l3.nonzeroLines[g][ch];
    int longLines = n;
    if (gi.block_type == 2) {
        longLines = gi.mixed_block_flag ? l3.longBandEnd[l3.mixedLongBands - 1] : 0;
    }
    n = std::min(n, l3.bandLimit);
    longLines = std::min(longLines, l3.bandLimit);
    // The mixed flag on a start or stop block puts the subbands of the mixed block's long part
    // under the normal window, as the reference decoder does.
    const int normalWindowSubbands =
        gi.mixed_block_flag ? (l3.longBandEnd[l3.mixedLongBands - 1] + 17) / 18 : 0;
    l3.nonzeroLines[g][ch] = hybridFilterInverted(l3, l3.spectrum[ch][g], l3.spectrum[ch][g ^ 1],
                                                  l3.hybridOut, gi.block_type, longLines, n,
                                                  l3.nonzeroLines[g ^ 1][ch], normalWindowSubbands);
    l3.synthesisEntry(state, l3.hybridOut, pcm, ch);
}

} // namespace

void outputGranuleMono(DecoderState& state, std::int16_t* pcm, int g) {
    outputChannel(state, pcm, g, 0);
}

void outputGranuleStereo(DecoderState& state, std::int16_t* pcm, int g) {
    const int channels = state.layer3.channels;
    for (int ch = 0; ch < channels; ++ch)
        outputChannel(state, pcm, g, ch);
    if (channels == 1) {
        // A single-channel frame in a two-channel stream: play it on both sides.
        for (int i = 0; i < 576; ++i)
            pcm[2 * i + 1] = pcm[2 * i];
    }
}
