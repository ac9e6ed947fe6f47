/*
 * Turns one ring position into 32 clamped 16-bit samples, with a portable loop or an AVX2/FMA
 * version of the same sums. Both visit eight ring blocks 64 values apart and add two products per
 * block to each output, so the additions and their rounding happen in the same order. The
 * interleaved variants run that computation and then spread the samples over one channel's places
 * in a stereo slot. The entry points pick their variant from tables indexed by processor level.
 * The ring is only read, so the slot's transform must be stored in it before the call.
 */
#include "decoder/synthesis/WindowSlot.h"

#include "decoder/synthesis/CpuPath.h"
#include "decoder/synthesis/SynthesisState.h"
#include "decoder/synthesis/SynthesisWindow.h"

#if TUNPAK_AVX2_VARIANTS
#include <immintrin.h>
#endif

namespace {

// Masking stands in for a modulo, which holds only while synthesisRingSize is a power of two.
constexpr int ringMask = synthesisRingSize - 1;
constexpr double sampleMax = 32767.0;
constexpr double sampleMin = -32768.0;

// Truncation toward zero after clamping to the 16-bit range.
inline std::int16_t toSample(double sum) {
    // The clamp comes first because converting a double outside the range of int is undefined. In
    // range the cast drops the fraction: 32766.9 gives 32766 and -0.9 gives 0.
    if (sum >= sampleMax) {
        return static_cast<std::int16_t>(32767);
    }
    if (sum <= sampleMin) {
        return static_cast<std::int16_t>(-32768);
    }
    return static_cast<std::int16_t>(static_cast<int>(sum));
}

#if TUNPAK_AVX2_VARIANTS

// Four consecutive ring values in reverse order, widened to double.
__attribute__((target("avx2,fma"))) inline __m256d loadReversed(const float* p) {
    // Reversed runs start at base + 45 - 4g, one past a multiple of four from base, so this load
    // has to accept unaligned addresses.
    const __m128 v = _mm_loadu_ps(p);
    return _mm256_cvtps_pd(_mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)));
}

__attribute__((target("avx2,fma"))) inline __m256d loadForward(const float* p) {
    // This load faults off a 16-byte boundary, so the ring must be 16-byte aligned and position a
    // multiple of four.
    return _mm256_cvtps_pd(_mm_load_ps(p));
}

// Each lane is one output's sum, accumulated in the same order as the portable variant. The
// products of two floats are exact in double precision, so the fused multiply-add rounds exactly
// where the separate addition would. Yields the 32 sums clamped to the 16-bit range as 32-bit
// integers, packed to 16 bits with saturation (which the clamp makes exact).
__attribute__((target("avx2,fma"))) inline void windowSamplesAvx2(const float* ring, int position,
                                                                  __m128i (&samples)[4]) {
    const SynthesisWindowKernel& w = synthesisWindowKernel;
    __m256d acc[8];
    for (auto& a : acc) {
        a = _mm256_setzero_pd();
    }
    for (int k = 0; k < 8; ++k) {
        // Only the block start wraps: with position 480, k = 1 gives 544 & 511 = 32. Reads reach
        // base + 48, so for k = 0 they run to index 528, inside the mirror.
        const float* base = ring + ((position + 64 * k) & ringMask);
        for (int g = 0; g < 4; ++g) {
            const __m256d first = loadForward(base + 16 + 4 * g);
            const __m256d second = loadReversed(base + 45 - 4 * g);
            acc[g] = _mm256_fmadd_pd(first, _mm256_load_pd(w.first[g][k]), acc[g]);
            acc[g] = _mm256_fmadd_pd(second, _mm256_load_pd(w.second[g][k]), acc[g]);
        }
        // From output 16 on the directions swap: the first value moves down from base + 32 to base
        // + 17 while the second moves up from base + 32 to base + 47. A separate loop keeps the
        // first product added before the second, as the rounding order requires.
        for (int g = 4; g < 8; ++g) {
            const __m256d first = loadReversed(base + 45 - 4 * g);
            const __m256d second = loadForward(base + 16 + 4 * g);
            acc[g] = _mm256_fmadd_pd(first, _mm256_load_pd(w.first[g][k]), acc[g]);
            acc[g] = _mm256_fmadd_pd(second, _mm256_load_pd(w.second[g][k]), acc[g]);
        }
    }
    const __m256d hi = _mm256_set1_pd(sampleMax);
    const __m256d lo = _mm256_set1_pd(sampleMin);
    for (int g = 0; g < 8; g += 2) {
        // Clamping before the conversion matters, since an out-of-range double would become the
        // integer indefinite value.
        const __m128i a = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(acc[g], lo), hi));
        const __m128i b = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(acc[g + 1], lo), hi));
        samples[g / 2] = _mm_packs_epi32(a, b);
    }
}

__attribute__((target("avx2,fma"))) void windowKernelAvx2Impl(const float* ring, int position,
                                                              std::int16_t* out) {
    __m128i samples[4];
    windowSamplesAvx2(ring, position, samples);
    for (int i = 0; i < 4; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i), samples[i]);
    }
}

// Writes the samples at every other place of a 64-sample stereo slot, keeping the other
// channel's: each sample is doubled and blended into the block read back.
template <int channel>
__attribute__((target("avx2,fma"))) void windowInterleavedAvx2Impl(const float* ring, int position,
                                                                   std::int16_t* pcm) {
    // A set bit takes the new sample, a clear bit keeps what memory held: 0x55 selects the even
    // 16-bit lanes, 0xAA the odd ones.
    constexpr int mask = channel == 0 ? 0x55 : 0xAA;
    __m128i samples[4];
    windowSamplesAvx2(ring, position, samples);
    for (int i = 0; i < 4; ++i) {
        __m128i* at = reinterpret_cast<__m128i*>(pcm + 16 * i);
        // Doubling gives s0 s0 s1 s1 and so on, so each sample sits in both an even and an odd
        // lane and one shuffle serves either channel. The blend reads and rewrites all 64 places,
        // so the two channels must not be written concurrently.
        const __m128i low = _mm_unpacklo_epi16(samples[i], samples[i]);
        const __m128i high = _mm_unpackhi_epi16(samples[i], samples[i]);
        _mm_storeu_si128(at, _mm_blend_epi16(_mm_loadu_si128(at), low, mask));
        _mm_storeu_si128(at + 1, _mm_blend_epi16(_mm_loadu_si128(at + 1), high, mask));
    }
}

__attribute__((target("avx2,fma"))) void windowInterleavedAvx2(const float* ring, int position,
                                                               std::int16_t* pcm, int channel) {
    // The blend mask must be a compile-time constant, so the run-time channel selects one of two
    // instantiations.
    if (channel == 0) {
        windowInterleavedAvx2Impl<0>(ring, position, pcm);
    } else {
        windowInterleavedAvx2Impl<1>(ring, position, pcm);
    }
}

#endif

} // namespace

void windowKernelPortable(const float* ring, int position, std::int16_t* out) {
    const SynthesisWindowKernel& w = synthesisWindowKernel;
    double acc[32] = {};
    for (int k = 0; k < 8; ++k) {
        const float* base = ring + ((position + 64 * k) & ringMask);
        for (int j = 0; j < 32; ++j) {
            // Coefficients are grouped by four outputs to match one vector: output 13 uses
            // w.first[3][k][1].
            acc[j] += static_cast<double>(base[windowFirstOffset(j)]) * w.first[j / 4][k][j % 4];
            acc[j] += static_cast<double>(base[windowSecondOffset(j)]) * w.second[j / 4][k][j % 4];
        }
    }
    for (int j = 0; j < 32; ++j) {
        out[j] = toSample(acc[j]);
    }
}

void windowInterleavedPortable(const float* ring, int position, std::int16_t* pcm, int channel) {
    std::int16_t samples[32];
    windowKernelPortable(ring, position, samples);
    for (int j = 0; j < 32; ++j) {
        pcm[2 * j + channel] = samples[j];
    }
}

namespace {

// The AVX2 functions are declared only under TUNPAK_AVX2_VARIANTS, so the table names them through
// the macro instead of directly.
constexpr WindowKernel windowByLevel[cpuLevelCount] =
    TUNPAK_BY_CPU_LEVEL(&windowKernelPortable, &windowKernelAvx2Impl);
constexpr WindowInterleavedKernel interleavedByLevel[cpuLevelCount] =
    TUNPAK_BY_CPU_LEVEL(&windowInterleavedPortable, &windowInterleavedAvx2);

inline WindowKernel kernel() {
    return windowByLevel[int(cpuLevelAtStart)];
}

} // namespace

WindowKernel windowKernelAvx2() {
    // Going through the table keeps this compiling in builds that lack the AVX2 function.
    return detectCpuLevel() == CpuLevel::Avx2 ? windowByLevel[int(CpuLevel::Avx2)] : nullptr;
}

WindowKernel activeWindowKernel() {
    return kernel();
}

WindowInterleavedKernel windowInterleavedKernelAvx2() {
    return detectCpuLevel() == CpuLevel::Avx2 ? interleavedByLevel[int(CpuLevel::Avx2)] : nullptr;
}

void windowSlot(const float* ring, int position, std::int16_t* pcm, int stride) {
    if (stride == 1) {
        kernel()(ring, position, pcm);
        return;
    }
    // Only every stride-th place is written here, so pcm may already be shifted to the second
    // channel. windowSlotChannel instead needs the unshifted start of the slot.
    std::int16_t samples[32];
    kernel()(ring, position, samples);
    for (int j = 0; j < 32; ++j) {
        pcm[stride * j] = samples[j];
    }
}

void windowSlotChannel(const float* ring, int position, std::int16_t* pcm, int channel) {
    interleavedByLevel[int(cpuLevelAtStart)](ring, position, pcm, channel);
}

void windowSlotStereo(const float* left, const float* right, int position, std::int16_t* pcm) {
    const WindowInterleavedKernel k = interleavedByLevel[int(cpuLevelAtStart)];
    // The second call keeps the left samples that the first one has just stored.
    k(left, position, pcm, 0);
    k(right, position, pcm, 1);
}
