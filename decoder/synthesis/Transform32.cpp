#include "decoder/synthesis/Transform32.h"

#include <atomic>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TUNPAK_HAVE_AVX2_TRANSFORM 1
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

#if TUNPAK_HAVE_AVX2_TRANSFORM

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

#undef TUNPAK_AVX2

bool processorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

void transform32Avx2(const float (&cosineTable)[synthesisCosineCount], const float* x, int stride,
                     float* out) {
    if (stride == 2) {
        float gathered[32];
        for (int i = 0; i < 32; ++i) {
            gathered[i] = x[2 * i];
        }
        transform32Avx2Impl(cosineTable, gathered, out);
    } else {
        transform32Avx2Impl(cosineTable, x, out);
    }
}

} // namespace

#endif

TransformKernel transformKernelAvx2() {
#if TUNPAK_HAVE_AVX2_TRANSFORM
    static const bool available = processorHasAvx2();
    return available ? &transform32Avx2 : nullptr;
#else
    return nullptr;
#endif
}

namespace {

void resolveTransform(const float (&cosineTable)[synthesisCosineCount], const float* x, int stride,
                      float* out);

// Constant-initialised, so it is valid even before static construction: the first call picks
// the variant for this processor and installs it.
constinit std::atomic<TransformKernel> selectedTransform{&resolveTransform};

void resolveTransform(const float (&cosineTable)[synthesisCosineCount], const float* x, int stride,
                      float* out) {
    const TransformKernel avx2 = transformKernelAvx2();
    const TransformKernel chosen = avx2 != nullptr ? avx2 : &transform32Portable;
    selectedTransform.store(chosen, std::memory_order_relaxed);
    chosen(cosineTable, x, stride, out);
}

} // namespace

void transform32(const float (&cosineTable)[synthesisCosineCount], const float* x, int stride,
                 float* out) {
    selectedTransform.load(std::memory_order_relaxed)(cosineTable, x, stride, out);
}
