#include "playback/SpectrumButterflies.h"

#if TUNPAK_AVX2_VARIANTS
#include <immintrin.h>
#endif

using Complex = SpectrumAnalyzer::Complex;
using StageTwiddles = SpectrumAnalyzer::StageTwiddles;

namespace {

inline void butterfly(Complex& upper, Complex& lower, const Complex& w) {
    const Complex t = {w.re * lower.re - w.im * lower.im, lower.im * w.re + w.im * lower.re};
    lower = {upper.re - t.re, upper.im - t.im};
    upper = {upper.re + t.re, upper.im + t.im};
}

} // namespace

void stagePassPortable(Complex* work, int length, int half, StageTwiddles twiddles,
                       const int* positions, int pairCount, int singleCount) {
    const int span = 2 * half;
    // Block by block, so that each pass walks the work array once in order (the butterflies of
    // a stage are independent: the order does not change a single result).
    for (int block = 0; block < length; block += span) {
        Complex* upperRow = work + block;
        Complex* lowerRow = upperRow + half;
        if (positions == nullptr) {
            const Complex* w = twiddles.first;
            for (int j = 0; j < half; ++j, w += twiddles.stride) {
                butterfly(upperRow[j], lowerRow[j], *w);
            }
            continue;
        }
        for (int k = 0; k < pairCount; ++k) {
            const int j = positions[k];
            butterfly(upperRow[j], lowerRow[j], twiddles[j]);
            butterfly(upperRow[j + 1], lowerRow[j + 1], twiddles[j + 1]);
        }
        for (int k = pairCount; k < pairCount + singleCount; ++k) {
            const int j = positions[k];
            butterfly(upperRow[j], lowerRow[j], twiddles[j]);
        }
    }
}

void firstStagesPassPortable(Complex* work, const int* starts, const double* samples,
                             const int* reverse, const Complex* twiddles, int transformLength) {
    constexpr int length = 1 << SpectrumAnalyzer::kLoadBlockStages;
    for (int q = 0; q < 4; ++q) {
        Complex* block = work + starts[q];
        if (samples != nullptr) {
            for (int j = 0; j < length; ++j) {
                block[j] = {samples[q + reverse[j]], 0.0};
            }
        }
        for (int half = 1; half < length; half *= 2) {
            const StageTwiddles stage = {twiddles, transformLength / (2 * half)};
            stagePassPortable(block, length, half, stage, nullptr, 0, 0);
        }
    }
}

#if TUNPAK_AVX2_VARIANTS

namespace {

// Only "avx2", never "fma": a fused multiply-add rounds once where the portable code rounds twice,
// and the compiler may fuse a product and a sum on its own wherever the target allows it.
#define TUNPAK_AVX2_ONLY __attribute__((target("avx2")))

// Complex values as interleaved (re, im) doubles. With A = l x (w.re, w.re) and
// B = (l.im, l.re) x (w.im, w.im), addsub gives (A.re - B.re, A.im + B.im): exactly the portable
// t.re = w.re l.re - w.im l.im and t.im = l.im w.re + w.im l.re (a product is the same whichever
// factor comes first, and the sums keep their order).

// Two butterflies, at two neighbouring positions or in two blocks.
TUNPAK_AVX2_ONLY inline void butterflies2(__m256d& upper, __m256d& lower, __m256d w) {
    const __m256d a = _mm256_mul_pd(lower, _mm256_movedup_pd(w));
    const __m256d b = _mm256_mul_pd(_mm256_permute_pd(lower, 0b0101), _mm256_permute_pd(w, 0b1111));
    const __m256d t = _mm256_addsub_pd(a, b);
    lower = _mm256_sub_pd(upper, t);
    upper = _mm256_add_pd(upper, t);
}

TUNPAK_AVX2_ONLY inline void butterfly1(Complex* upper, Complex* lower, const Complex* w) {
    const __m128d l = _mm_loadu_pd(&lower->re);
    const __m128d wv = _mm_loadu_pd(&w->re);
    const __m128d a = _mm_mul_pd(l, _mm_movedup_pd(wv));
    const __m128d b = _mm_mul_pd(_mm_shuffle_pd(l, l, 0b01), _mm_unpackhi_pd(wv, wv));
    const __m128d t = _mm_addsub_pd(a, b);
    const __m128d u = _mm_loadu_pd(&upper->re);
    _mm_storeu_pd(&lower->re, _mm_sub_pd(u, t));
    _mm_storeu_pd(&upper->re, _mm_add_pd(u, t));
}

// Half span 1: a block is one (upper, lower) pair, so two blocks fill a register pair once their
// halves are regrouped.
TUNPAK_AVX2_ONLY void firstStageAvx2(Complex* work, int length, const Complex* twiddles) {
    if (length < 4) {
        butterfly1(work, work + 1, twiddles);
        return;
    }
    const __m256d w = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(twiddles));
    for (int block = 0; block < length; block += 4) {
        double* at = &work[block].re;
        const __m256d first = _mm256_loadu_pd(at);      // upper 0, lower 0
        const __m256d second = _mm256_loadu_pd(at + 4); // upper 1, lower 1
        __m256d upper = _mm256_permute2f128_pd(first, second, 0x20);
        __m256d lower = _mm256_permute2f128_pd(first, second, 0x31);
        butterflies2(upper, lower, w);
        _mm256_storeu_pd(at, _mm256_permute2f128_pd(upper, lower, 0x20));
        _mm256_storeu_pd(at + 4, _mm256_permute2f128_pd(upper, lower, 0x31));
    }
}

// Positions j and j + 1.
TUNPAK_AVX2_ONLY inline void butterflies2At(Complex* upper, Complex* lower, StageTwiddles w,
                                            int j) {
    __m256d u = _mm256_loadu_pd(&upper[j].re);
    __m256d l = _mm256_loadu_pd(&lower[j].re);
    butterflies2(u, l, _mm256_loadu2_m128d(&w[j + 1].re, &w[j].re));
    _mm256_storeu_pd(&upper[j].re, u);
    _mm256_storeu_pd(&lower[j].re, l);
}

// The same position in two neighbouring blocks, one in each half of a register.
TUNPAK_AVX2_ONLY inline void butterflies2Blocks(Complex* upper, Complex* lower, int span,
                                                const Complex* w) {
    __m256d u = _mm256_loadu2_m128d(&upper[span].re, &upper->re);
    __m256d l = _mm256_loadu2_m128d(&lower[span].re, &lower->re);
    butterflies2(u, l, _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(w)));
    _mm256_storeu2_m128d(&upper[span].re, &upper->re, u);
    _mm256_storeu2_m128d(&lower[span].re, &lower->re, l);
}

TUNPAK_AVX2_ONLY void stagePassAvx2(Complex* work, int length, int half, StageTwiddles twiddles,
                                    const int* positions, int pairCount, int singleCount) {
    const int span = 2 * half;
    if (positions == nullptr) {
        if (half == 1) {
            firstStageAvx2(work, length, &twiddles[0]);
            return;
        }
        // half >= 2 and even: two neighbouring positions per register.
        for (int block = 0; block < length; block += span) {
            Complex* upperRow = work + block;
            Complex* lowerRow = upperRow + half;
            for (int j = 0; j < half; j += 2) {
                butterflies2At(upperRow, lowerRow, twiddles, j);
            }
        }
        return;
    }
    // Neighbouring positions share a register; a position alone shares one with itself in the
    // next block.
    const int* singles = positions + pairCount;
    int block = 0;
    for (; block + 2 * span <= length; block += 2 * span) {
        Complex* upperRow = work + block;
        Complex* lowerRow = upperRow + half;
        for (int k = 0; k < pairCount; ++k) {
            const int j = positions[k];
            butterflies2At(upperRow, lowerRow, twiddles, j);
            butterflies2At(upperRow + span, lowerRow + span, twiddles, j);
        }
        for (int k = 0; k < singleCount; ++k) {
            const int j = singles[k];
            butterflies2Blocks(upperRow + j, lowerRow + j, span, &twiddles[j]);
        }
    }
    if (block < length) { // one block (the last stage's)
        Complex* upperRow = work + block;
        Complex* lowerRow = upperRow + half;
        for (int k = 0; k < pairCount; ++k) {
            const int j = positions[k];
            butterflies2At(upperRow, lowerRow, twiddles, j);
        }
        for (int k = 0; k < singleCount; ++k) {
            const int j = singles[k];
            butterfly1(upperRow + j, lowerRow + j, &twiddles[j]);
        }
    }
}

// The four blocks side by side, block q in lane q, real and imaginary parts apart: every
// butterfly of these stages pairs two entries of one block, so four of them are one butterfly of
// whole registers, the twiddle broadcast. Two stages at a time on four entries held in registers
// (stage s pairs a, a + h and a + 2h, a + 3h; stage s + 1 then a, a + 2h and a + h, a + 3h), so
// the 2^7 entries pass through memory four times, not seven.
struct Lanes {
    __m256d re;
    __m256d im;
};

// t = w x l keeps the portable products and order: t.re = w.re l.re - w.im l.im,
// t.im = l.im w.re + w.im l.re.
TUNPAK_AVX2_ONLY inline void butterflyLanes(Lanes& upper, Lanes& lower, const Complex& w) {
    const __m256d wRe = _mm256_set1_pd(w.re);
    const __m256d wIm = _mm256_set1_pd(w.im);
    const __m256d tRe = _mm256_sub_pd(_mm256_mul_pd(wRe, lower.re), _mm256_mul_pd(wIm, lower.im));
    const __m256d tIm = _mm256_add_pd(_mm256_mul_pd(lower.im, wRe), _mm256_mul_pd(wIm, lower.re));
    lower = {_mm256_sub_pd(upper.re, tRe), _mm256_sub_pd(upper.im, tIm)};
    upper = {_mm256_add_pd(upper.re, tRe), _mm256_add_pd(upper.im, tIm)};
}

// Stages s and s + 1 (half spans h and 2h) on entries a, a + h, a + 2h, a + 3h, a = block + j.
// `stride`: stage s's in the twiddle table.
TUNPAK_AVX2_ONLY inline void twoStagesLanes(Lanes& x0, Lanes& x1, Lanes& x2, Lanes& x3, int half,
                                            int j, const Complex* twiddles, int stride) {
    const Complex& first = twiddles[j * stride];
    butterflyLanes(x0, x1, first);
    butterflyLanes(x2, x3, first);
    butterflyLanes(x0, x2, twiddles[j * (stride / 2)]);
    butterflyLanes(x1, x3, twiddles[(j + half) * (stride / 2)]);
}

// Entry j of the four blocks, from the history or from the work array.
TUNPAK_AVX2_ONLY inline Lanes loadLanes(const Complex* work, const int* starts,
                                        const double* samples, const int* reverse, int j) {
    if (samples != nullptr) {
        // Blocks 0..3 take the samples reverse[j] .. reverse[j] + 3.
        return {_mm256_loadu_pd(samples + reverse[j]), _mm256_setzero_pd()};
    }
    const __m256d even = _mm256_set_m128d(_mm_loadu_pd(&work[starts[2] + j].re),
                                          _mm_loadu_pd(&work[starts[0] + j].re));
    const __m256d odd = _mm256_set_m128d(_mm_loadu_pd(&work[starts[3] + j].re),
                                         _mm_loadu_pd(&work[starts[1] + j].re));
    return {_mm256_unpacklo_pd(even, odd), _mm256_unpackhi_pd(even, odd)};
}

TUNPAK_AVX2_ONLY inline void storeLanes(Complex* work, const int* starts, int j, const Lanes& x) {
    const __m256d even = _mm256_unpacklo_pd(x.re, x.im); // blocks 0 and 2
    const __m256d odd = _mm256_unpackhi_pd(x.re, x.im);  // blocks 1 and 3
    _mm_storeu_pd(&work[starts[0] + j].re, _mm256_castpd256_pd128(even));
    _mm_storeu_pd(&work[starts[1] + j].re, _mm256_castpd256_pd128(odd));
    _mm_storeu_pd(&work[starts[2] + j].re, _mm256_extractf128_pd(even, 1));
    _mm_storeu_pd(&work[starts[3] + j].re, _mm256_extractf128_pd(odd, 1));
}

TUNPAK_AVX2_ONLY void firstStagesAvx2(Complex* work, const int* starts, const double* samples,
                                      const int* reverse, const Complex* twiddles,
                                      int transformLength) {
    static_assert(SpectrumAnalyzer::kLoadBlockStages == 7, "stages 1-2, 3-4, 5-6, then 7");
    constexpr int length = 1 << SpectrumAnalyzer::kLoadBlockStages;
    Lanes lanes[length];
    // Stages 1 and 2 straight from the source.
    for (int a = 0; a < length; a += 4) {
        Lanes x0 = loadLanes(work, starts, samples, reverse, a);
        Lanes x1 = loadLanes(work, starts, samples, reverse, a + 1);
        Lanes x2 = loadLanes(work, starts, samples, reverse, a + 2);
        Lanes x3 = loadLanes(work, starts, samples, reverse, a + 3);
        twoStagesLanes(x0, x1, x2, x3, 1, 0, twiddles, transformLength / 2);
        lanes[a] = x0;
        lanes[a + 1] = x1;
        lanes[a + 2] = x2;
        lanes[a + 3] = x3;
    }
    for (int half = 4; half <= 16; half *= 4) {
        for (int block = 0; block < length; block += 4 * half) {
            for (int j = 0; j < half; ++j) {
                // Copies, so that the four stay in registers between the two stages.
                Lanes* x = lanes + block + j;
                Lanes x0 = x[0];
                Lanes x1 = x[half];
                Lanes x2 = x[2 * half];
                Lanes x3 = x[3 * half];
                twoStagesLanes(x0, x1, x2, x3, half, j, twiddles, transformLength / (2 * half));
                x[0] = x0;
                x[half] = x1;
                x[2 * half] = x2;
                x[3 * half] = x3;
            }
        }
    }
    // Stage 7 straight into the work array.
    const int stride = transformLength / length;
    for (int j = 0; j < length / 2; ++j) {
        Lanes upper = lanes[j];
        Lanes lower = lanes[j + length / 2];
        butterflyLanes(upper, lower, twiddles[j * stride]);
        storeLanes(work, starts, j, upper);
        storeLanes(work, starts, j + length / 2, lower);
    }
}

} // namespace

#endif

SpectrumAnalyzer::StagePass stagePassFor(CpuLevel level) {
    static constexpr SpectrumAnalyzer::StagePass byLevel[cpuLevelCount] =
        TUNPAK_BY_CPU_LEVEL(&stagePassPortable, &stagePassAvx2);
    return byLevel[static_cast<int>(level)];
}

SpectrumAnalyzer::FirstStagesPass firstStagesPassFor(CpuLevel level) {
    static constexpr SpectrumAnalyzer::FirstStagesPass byLevel[cpuLevelCount] =
        TUNPAK_BY_CPU_LEVEL(&firstStagesPassPortable, &firstStagesAvx2);
    return byLevel[static_cast<int>(level)];
}
