#include "decoder/synthesis/Transform32.h"

#include "decoder/synthesis/CpuPath.h"

#include <cmath>

#if TUNPAK_AVX2_VARIANTS
#include <immintrin.h>
#endif

namespace {

// Rounds a double-precision result to the single precision every intermediate is stored in.
inline float single(double value) {
    return static_cast<float>(value);
}

// The butterfly's difference product: formed in double precision, stored in single.
inline float scaledDifference(float coefficient, float a, float b) {
    return single(static_cast<double>(coefficient) *
                  (static_cast<double>(a) - static_cast<double>(b)));
}

// Forward pass: m blocks of k values; sums into the block's first half, scaled differences into
// its second half with the coefficients at `offset`.
template <int m, int k>
inline void forwardPass(const float* cosines, int offset, const float* x, float* f) {
    for (int block = 0; block < m; ++block) {
        const int p0 = block * k;
        for (int j = 0; j < k / 2; ++j) {
            f[p0 + j] = x[p0 + j] + x[p0 + k - 1 - j];
            f[p0 + k / 2 + j] = scaledDifference(cosines[offset + j], x[p0 + j], x[p0 + k - 1 - j]);
        }
    }
}

// Back pass: m blocks of k values; interleaves the first half with neighbouring sums of the
// second half.
template <int m, int k> inline void backPass(const float* x, float* f) {
    for (int block = 0; block < m; ++block) {
        const int p0 = block * k;
        for (int j = 0; j < k / 2; ++j) {
            f[p0 + 2 * j] = x[p0 + j];
        }
        for (int j = 0; j < k / 2 - 1; ++j) {
            f[p0 + 2 * j + 1] = x[p0 + k / 2 + j] + x[p0 + k / 2 + j + 1];
        }
        f[p0 + k - 1] = x[p0 + k - 1];
    }
}

template <int stride> inline void transform(const float* cosines, const float* x, float* out) {
    float a[32];
    float b[32];
    for (int p = 0; p < 16; ++p) {
        const float lo = x[p * stride];
        const float hi = x[(31 - p) * stride];
        a[p] = lo + hi;
        a[16 + p] = scaledDifference(cosines[p], lo, hi);
    }
    forwardPass<2, 16>(cosines, 16, a, b);
    forwardPass<4, 8>(cosines, 24, b, a);
    forwardPass<8, 4>(cosines, 28, a, b);
    forwardPass<16, 2>(cosines, 30, b, a);
    backPass<8, 4>(a, b);
    backPass<4, 8>(b, a);
    backPass<2, 16>(a, b);
    backPass<1, 32>(b, out);
}

} // namespace

void buildCosineTable(float (&table)[synthesisCosineCount]) {
    const double pi = 4.0 * std::atan(1.0);
    int entry = 0;
    for (int n = 16; n >= 1; n /= 2) {
        for (int p = 0; p < n; ++p) {
            table[entry++] = single(0.5 / std::cos((2 * p + 1) * pi / (4 * n)));
        }
    }
}

void transform32Portable(const float (&cosineTable)[synthesisCosineCount], const float* x,
                         int stride, float* out) {
    if (stride == 2) {
        transform<2>(cosineTable, x, out);
    } else {
        transform<1>(cosineTable, x, out);
    }
}

#if TUNPAK_AVX2_VARIANTS

namespace {

#define TUNPAK_AVX2 __attribute__((target("avx2,fma")))

TUNPAK_AVX2 inline __m128 reversed(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

// c * (lo - hi) for four lanes, formed in double precision and stored in single.
TUNPAK_AVX2 inline __m128 scaledDifference4(__m256d c, __m128 lo, __m128 hi) {
    return _mm256_cvtpd_ps(
        _mm256_mul_pd(c, _mm256_sub_pd(_mm256_cvtps_pd(lo), _mm256_cvtps_pd(hi))));
}

TUNPAK_AVX2 inline __m256d coefficients4(const float* c) {
    return _mm256_cvtps_pd(_mm_loadu_ps(c));
}

// Forward pass over blocks of at least 8 values: four lanes at a time.
TUNPAK_AVX2 inline void forwardWide(const float* cosines, int offset, int k, const float* x,
                                    float* f) {
    for (int p0 = 0; p0 < 32; p0 += k) {
        for (int j = 0; j < k / 2; j += 4) {
            const __m128 lo = _mm_loadu_ps(x + p0 + j);
            const __m128 hi = reversed(_mm_loadu_ps(x + p0 + k - 4 - j));
            _mm_storeu_ps(f + p0 + j, _mm_add_ps(lo, hi));
            _mm_storeu_ps(f + p0 + k / 2 + j,
                          scaledDifference4(coefficients4(cosines + offset + j), lo, hi));
        }
    }
}

// Odd outputs of a back pass: g[j] + g[j + 1] for the four values of `g`, `next` holding the
// four after them.
TUNPAK_AVX2 inline __m128 neighbourSums(__m128 g, __m128 next) {
    const __m128 shifted =
        _mm_castsi128_ps(_mm_alignr_epi8(_mm_castps_si128(next), _mm_castps_si128(g), 4));
    return _mm_add_ps(g, shifted);
}
// The same for the last four values of a block, whose last odd output is the value itself.
TUNPAK_AVX2 inline __m128 neighbourSumsLast(__m128 g) {
    const __m128 shifted = _mm_shuffle_ps(g, g, _MM_SHUFFLE(3, 3, 2, 1));
    return _mm_blend_ps(_mm_add_ps(g, shifted), g, 0b1000);
}

// Back pass over blocks of k >= 8 values.
TUNPAK_AVX2 inline void backWide(int k, const float* x, float* f) {
    for (int p0 = 0; p0 < 32; p0 += k) {
        const int half = k / 2;
        for (int j = 0; j < half; j += 4) {
            const __m128 h = _mm_loadu_ps(x + p0 + j);
            const __m128 g = _mm_loadu_ps(x + p0 + half + j);
            const __m128 odd = j + 4 < half ? neighbourSums(g, _mm_loadu_ps(x + p0 + half + j + 4))
                                            : neighbourSumsLast(g);
            _mm_storeu_ps(f + p0 + 2 * j, _mm_unpacklo_ps(h, odd));
            _mm_storeu_ps(f + p0 + 2 * j + 4, _mm_unpackhi_ps(h, odd));
        }
    }
}

TUNPAK_AVX2 void transform32Avx2Impl(const float* cosines, const float* x, float* out) {
    alignas(16) float a[32];
    alignas(16) float b[32];
    // First stage: x[p] with x[31 - p].
    for (int p = 0; p < 16; p += 4) {
        const __m128 lo = _mm_loadu_ps(x + p);
        const __m128 hi = reversed(_mm_loadu_ps(x + 28 - p));
        _mm_store_ps(a + p, _mm_add_ps(lo, hi));
        _mm_store_ps(a + 16 + p, scaledDifference4(coefficients4(cosines + p), lo, hi));
    }
    forwardWide(cosines, 16, 16, a, b);
    forwardWide(cosines, 24, 8, b, a);
    // Blocks of 4, two at a time: lanes (p0, p0 + 1, p0 + 4, p0 + 5) against (p0 + 3, p0 + 2,
    // p0 + 7, p0 + 6).
    const __m256d c4 = _mm256_setr_pd(cosines[28], cosines[29], cosines[28], cosines[29]);
    for (int p0 = 0; p0 < 32; p0 += 8) {
        const __m128 v0 = _mm_load_ps(a + p0);
        const __m128 v1 = _mm_load_ps(a + p0 + 4);
        const __m128 lo = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(1, 0, 1, 0));
        const __m128 hi = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 3, 2, 3));
        const __m128 sum = _mm_add_ps(lo, hi);
        const __m128 product = scaledDifference4(c4, lo, hi);
        _mm_store_ps(b + p0, _mm_shuffle_ps(sum, product, _MM_SHUFFLE(1, 0, 1, 0)));
        _mm_store_ps(b + p0 + 4, _mm_shuffle_ps(sum, product, _MM_SHUFFLE(3, 2, 3, 2)));
    }
    // Blocks of 2, four at a time.
    const __m256d c2 = _mm256_set1_pd(cosines[30]);
    for (int p0 = 0; p0 < 32; p0 += 8) {
        const __m128 v0 = _mm_load_ps(b + p0);
        const __m128 v1 = _mm_load_ps(b + p0 + 4);
        const __m128 lo = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 hi = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 sum = _mm_add_ps(lo, hi);
        const __m128 product = scaledDifference4(c2, lo, hi);
        _mm_store_ps(a + p0, _mm_unpacklo_ps(sum, product));
        _mm_store_ps(a + p0 + 4, _mm_unpackhi_ps(sum, product));
    }
    // Back pass over blocks of 4: (x0, x2 + x3... ) as (x0, x2 + x3, x1, x3).
    for (int p0 = 0; p0 < 32; p0 += 4) {
        const __m128 v = _mm_load_ps(a + p0);
        const __m128 t = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 2, 0));
        const __m128 w = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 3, 0));
        _mm_store_ps(b + p0, _mm_blend_ps(t, _mm_add_ps(t, w), 0b0010));
    }
    backWide(8, b, a);
    backWide(16, a, b);
    backWide(32, b, out);
}

// Both channels of an interleaved stereo slot at once: every 8-value vector holds four values of
// the left channel in its low half and the same four of the right channel in its high half, so
// the in-lane shuffles of the single-channel code serve both. Value i of the working arrays
// lives at 2 * i (left) and 2 * i + 4 (right) for i a multiple of 4.
TUNPAK_AVX2 inline __m256 load8(const float* a, int i) {
    return _mm256_load_ps(a + 2 * i);
}
TUNPAK_AVX2 inline void store8(float* a, int i, __m256 v) {
    _mm256_store_ps(a + 2 * i, v);
}
TUNPAK_AVX2 inline __m256 reversed8(__m256 v) {
    return _mm256_permute_ps(v, _MM_SHUFFLE(0, 1, 2, 3));
}

TUNPAK_AVX2 inline __m256 scaledDifference8(__m256d c, __m256 lo, __m256 hi) {
    const __m128 left =
        scaledDifference4(c, _mm256_castps256_ps128(lo), _mm256_castps256_ps128(hi));
    const __m128 right =
        scaledDifference4(c, _mm256_extractf128_ps(lo, 1), _mm256_extractf128_ps(hi, 1));
    return _mm256_set_m128(right, left);
}

TUNPAK_AVX2 inline void forwardWidePair(const float* cosines, int offset, int k, const float* x,
                                        float* f) {
    for (int p0 = 0; p0 < 32; p0 += k) {
        for (int j = 0; j < k / 2; j += 4) {
            const __m256 lo = load8(x, p0 + j);
            const __m256 hi = reversed8(load8(x, p0 + k - 4 - j));
            store8(f, p0 + j, _mm256_add_ps(lo, hi));
            store8(f, p0 + k / 2 + j,
                   scaledDifference8(coefficients4(cosines + offset + j), lo, hi));
        }
    }
}

TUNPAK_AVX2 inline __m256 neighbourSumsPair(__m256 g, __m256 next) {
    const __m256 shifted = _mm256_castsi256_ps(
        _mm256_alignr_epi8(_mm256_castps_si256(next), _mm256_castps_si256(g), 4));
    return _mm256_add_ps(g, shifted);
}

TUNPAK_AVX2 inline __m256 neighbourSumsLastPair(__m256 g) {
    const __m256 shifted = _mm256_permute_ps(g, _MM_SHUFFLE(3, 3, 2, 1));
    return _mm256_blend_ps(_mm256_add_ps(g, shifted), g, 0b10001000);
}

TUNPAK_AVX2 inline void backWidePair(int k, const float* x, float* f) {
    for (int p0 = 0; p0 < 32; p0 += k) {
        const int half = k / 2;
        for (int j = 0; j < half; j += 4) {
            const __m256 h = load8(x, p0 + j);
            const __m256 g = load8(x, p0 + half + j);
            const __m256 odd = j + 4 < half ? neighbourSumsPair(g, load8(x, p0 + half + j + 4))
                                            : neighbourSumsLastPair(g);
            store8(f, p0 + 2 * j, _mm256_unpacklo_ps(h, odd));
            store8(f, p0 + 2 * j + 4, _mm256_unpackhi_ps(h, odd));
        }
    }
}

// Two transforms at once on `in`, in the paired layout above; the results go to `left` (the
// low halves) and `right` (the high halves).
TUNPAK_AVX2 inline void transformPairedAvx2(const float* cosines, const float* in, float* left,
                                            float* right) {
    alignas(32) float a[64];
    alignas(32) float b[64];
    for (int p = 0; p < 16; p += 4) {
        const __m256 lo = load8(in, p);
        const __m256 hi = reversed8(load8(in, 28 - p));
        store8(a, p, _mm256_add_ps(lo, hi));
        store8(a, 16 + p, scaledDifference8(coefficients4(cosines + p), lo, hi));
    }
    forwardWidePair(cosines, 16, 16, a, b);
    forwardWidePair(cosines, 24, 8, b, a);
    const __m256d c4 = _mm256_setr_pd(cosines[28], cosines[29], cosines[28], cosines[29]);
    for (int p0 = 0; p0 < 32; p0 += 8) {
        const __m256 v0 = load8(a, p0);
        const __m256 v1 = load8(a, p0 + 4);
        const __m256 lo = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 hi = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 3, 2, 3));
        const __m256 sum = _mm256_add_ps(lo, hi);
        const __m256 product = scaledDifference8(c4, lo, hi);
        store8(b, p0, _mm256_shuffle_ps(sum, product, _MM_SHUFFLE(1, 0, 1, 0)));
        store8(b, p0 + 4, _mm256_shuffle_ps(sum, product, _MM_SHUFFLE(3, 2, 3, 2)));
    }
    const __m256d c2 = _mm256_set1_pd(cosines[30]);
    for (int p0 = 0; p0 < 32; p0 += 8) {
        const __m256 v0 = load8(b, p0);
        const __m256 v1 = load8(b, p0 + 4);
        const __m256 lo = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 hi = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 sum = _mm256_add_ps(lo, hi);
        const __m256 product = scaledDifference8(c2, lo, hi);
        store8(a, p0, _mm256_unpacklo_ps(sum, product));
        store8(a, p0 + 4, _mm256_unpackhi_ps(sum, product));
    }
    for (int p0 = 0; p0 < 32; p0 += 4) {
        const __m256 v = load8(a, p0);
        const __m256 t = _mm256_permute_ps(v, _MM_SHUFFLE(3, 1, 2, 0));
        const __m256 w = _mm256_permute_ps(v, _MM_SHUFFLE(0, 0, 3, 0));
        store8(b, p0, _mm256_blend_ps(t, _mm256_add_ps(t, w), 0b00100010));
    }
    backWidePair(8, b, a);
    backWidePair(16, a, b);
    backWidePair(32, b, a);
    for (int i = 0; i < 32; i += 4) {
        const __m256 v = load8(a, i);
        _mm_storeu_ps(left + i, _mm256_castps256_ps128(v));
        _mm_storeu_ps(right + i, _mm256_extractf128_ps(v, 1));
    }
}

TUNPAK_AVX2 void transform32PairAvx2(const float (&cosineTable)[synthesisCosineCount],
                                     const float* x, float* left, float* right) {
    alignas(32) float in[64];
    // L0 R0 L1 R1 L2 R2 L3 R3 -> L0 L1 L2 L3 R0 R1 R2 R3
    const __m256i deinterleave = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    for (int i = 0; i < 32; i += 4) {
        store8(in, i, _mm256_permutevar8x32_ps(_mm256_loadu_ps(x + 2 * i), deinterleave));
    }
    transformPairedAvx2(cosineTable, in, left, right);
}

TUNPAK_AVX2 void transform32TwoAvx2(const float (&cosineTable)[synthesisCosineCount],
                                    const float* first, const float* second, float* firstOut,
                                    float* secondOut) {
    alignas(32) float in[64];
    for (int i = 0; i < 32; i += 4) {
        store8(in, i, _mm256_set_m128(_mm_loadu_ps(second + i), _mm_loadu_ps(first + i)));
    }
    transformPairedAvx2(cosineTable, in, firstOut, secondOut);
}

#undef TUNPAK_AVX2

struct Gathered {
    alignas(16) float data[32];
};

// The even values of 64, with vector stores so the transform's vector loads can take them
// straight from the store buffer.
__attribute__((target("avx2,fma"))) inline Gathered& gatherEven(const float* x,
                                                                Gathered& gathered) {
    for (int i = 0; i < 32; i += 4) {
        const __m128 v0 = _mm_loadu_ps(x + 2 * i);
        const __m128 v1 = _mm_loadu_ps(x + 2 * i + 4);
        _mm_store_ps(gathered.data + i, _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0)));
    }
    return gathered;
}

__attribute__((target("avx2,fma"))) void
transform32Avx2(const float (&cosineTable)[synthesisCosineCount], const float* x, int stride,
                float* out) {
    Gathered gathered;
    if (stride == 2) {
        transform32Avx2Impl(cosineTable, gatherEven(x, gathered).data, out);
    } else {
        transform32Avx2Impl(cosineTable, x, out);
    }
}

} // namespace

#endif

void transform32PairPortable(const float (&cosineTable)[synthesisCosineCount], const float* x,
                             float* left, float* right) {
    transform32Portable(cosineTable, x, 2, left);
    transform32Portable(cosineTable, x + 1, 2, right);
}

void transform32TwoPortable(const float (&cosineTable)[synthesisCosineCount], const float* first,
                            const float* second, float* firstOut, float* secondOut) {
    transform32Portable(cosineTable, first, 1, firstOut);
    transform32Portable(cosineTable, second, 1, secondOut);
}

namespace {

constexpr TransformKernel transformByLevel[cpuLevelCount] =
    TUNPAK_BY_CPU_LEVEL(&transform32Portable, &transform32Avx2);
constexpr TransformPairKernel pairByLevel[cpuLevelCount] =
    TUNPAK_BY_CPU_LEVEL(&transform32PairPortable, &transform32PairAvx2);
constexpr TransformTwoKernel twoByLevel[cpuLevelCount] =
    TUNPAK_BY_CPU_LEVEL(&transform32TwoPortable, &transform32TwoAvx2);

} // namespace

TransformKernel transformKernelAvx2() {
    return detectCpuLevel() == CpuLevel::Avx2 ? transformByLevel[int(CpuLevel::Avx2)] : nullptr;
}

TransformPairKernel transformPairKernelAvx2() {
    return detectCpuLevel() == CpuLevel::Avx2 ? pairByLevel[int(CpuLevel::Avx2)] : nullptr;
}

TransformTwoKernel transformTwoKernelAvx2() {
    return detectCpuLevel() == CpuLevel::Avx2 ? twoByLevel[int(CpuLevel::Avx2)] : nullptr;
}

void transform32(const float (&cosineTable)[synthesisCosineCount], const float* x, int stride,
                 float* out) {
    transformByLevel[int(cpuLevelAtStart)](cosineTable, x, stride, out);
}

void transform32Pair(const float (&cosineTable)[synthesisCosineCount], const float* x, float* left,
                     float* right) {
    pairByLevel[int(cpuLevelAtStart)](cosineTable, x, left, right);
}

void transform32Two(const float (&cosineTable)[synthesisCosineCount], const float* first,
                    const float* second, float* firstOut, float* secondOut) {
    twoByLevel[int(cpuLevelAtStart)](cosineTable, first, second, firstOut, secondOut);
}
