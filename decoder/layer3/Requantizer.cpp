// Layer III requantisation with short-block reordering, mid/side and intensity stereo, and the
// alias-reduction butterflies.
#include "decoder/layer3/Layer3Internal.h"
#include "decoder/synthesis/CpuPath.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if TUNPAK_AVX2_VARIANTS
#include <immintrin.h>
#endif

namespace {

// One integer with the band factor f. Magnitudes below 32 use the single-precision table,
// larger ones the double-precision power.
inline float convertValue(const float* powTable, const double* large, std::int32_t v, float f) {
    if (static_cast<std::uint32_t>(v + 32) < 64u) {
        return f * powTable[v + 32]; // powTable[32] is 0: zero stays 0
    }
    const std::int32_t magnitude = std::min(v < 0 ? -v : v, kMaxQuantized);
    const double p = large[magnitude];
    return static_cast<float>(static_cast<double>(f) * (v < 0 ? -p : p));
}

// Converts `count` integers with the band factor f, writing every `stride`-th float; returns
// whether any was non-zero.
inline bool convertRun(const float* powTable, const double* large, const std::int32_t* in,
                       float* out, int count, float f, int stride) {
    std::int32_t any = 0;
    for (int j = 0; j < count; ++j) {
        const std::int32_t v = in[j];
        any |= v;
        out[j * stride] = convertValue(powTable, large, v, f);
    }
    return any != 0;
}

#if TUNPAK_AVX2_VARIANTS

// Eight lines at a time. A magnitude below 32 takes its entry from the table's upper half, held
// in four registers (powTable[32 + a] for a = 0..31), with the integer's sign: the table is
// odd-symmetric (powTable[32 - a] = -powTable[32 + a] exactly), so the result is bit for bit the
// scalar code's.
__attribute__((target("avx2"))) inline __m256 lookUpSmall(const __m256 (&table)[4], __m256i v) {
    const __m256i a = _mm256_abs_epi32(v);
    const __m256 bit3 = _mm256_castsi256_ps(_mm256_slli_epi32(a, 28));
    const __m256 bit4 = _mm256_castsi256_ps(_mm256_slli_epi32(a, 27));
    const __m256 low = _mm256_blendv_ps(_mm256_permutevar8x32_ps(table[0], a),
                                        _mm256_permutevar8x32_ps(table[1], a), bit3);
    const __m256 high = _mm256_blendv_ps(_mm256_permutevar8x32_ps(table[2], a),
                                         _mm256_permutevar8x32_ps(table[3], a), bit3);
    const __m256 magnitude = _mm256_blendv_ps(low, high, bit4);
    const __m256i sign = _mm256_and_si256(v, _mm256_set1_epi32(INT32_MIN));
    return _mm256_xor_ps(magnitude, _mm256_castsi256_ps(sign));
}

// All eight lanes converted: the small magnitudes through lookUpSmall, the others (when there
// are any) as v x |v|^(1/3) from the double-precision table times the widened factor, narrowed
// once, as the scalar code does. -32 is the one value of 32 or more the scalar code takes from
// the single-precision table; fixMinus32 redoes it.
__attribute__((target("avx2"))) inline __m256 convert8(const __m256 (&table)[4],
                                                       const double* large, __m256i v,
                                                       __m256 factor, __m256d wideFactor) {
    const __m256 small = _mm256_mul_ps(factor, lookUpSmall(table, v));
    const __m256i a = _mm256_abs_epi32(v);
    const __m256i isLarge = _mm256_cmpgt_epi32(a, _mm256_set1_epi32(31));
    if (_mm256_testz_si256(isLarge, isLarge))
        return small;
    const __m256i index = _mm256_min_epi32(a, _mm256_set1_epi32(kMaxQuantized));
    const __m256i signBit = _mm256_set1_epi64x(INT64_MIN);
    const __m256i signLow =
        _mm256_and_si256(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(v)), signBit);
    const __m256i signHigh =
        _mm256_and_si256(_mm256_cvtepi32_epi64(_mm256_extracti128_si256(v, 1)), signBit);
    // Every lane's index is in the table; the masked form only spares the unset source.
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const __m256d zero = _mm256_setzero_pd();
    const __m256d low =
        _mm256_xor_pd(_mm256_mask_i32gather_pd(zero, large, _mm256_castsi256_si128(index), all, 8),
                      _mm256_castsi256_pd(signLow));
    const __m256d high = _mm256_xor_pd(
        _mm256_mask_i32gather_pd(zero, large, _mm256_extracti128_si256(index, 1), all, 8),
        _mm256_castsi256_pd(signHigh));
    const __m256 wide = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_mul_pd(wideFactor, high)),
                                        _mm256_cvtpd_ps(_mm256_mul_pd(wideFactor, low)));
    return _mm256_blendv_ps(small, wide, _mm256_castsi256_ps(isLarge));
}

__attribute__((target("avx2"))) inline void fixMinus32(const float* powTable, const double* large,
                                                       const std::int32_t* in, float* out, float f,
                                                       __m256i v, int n) {
    const __m256i minus32 = _mm256_cmpeq_epi32(v, _mm256_set1_epi32(-32));
    unsigned lanes =
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(minus32))) & ((1u << n) - 1u);
    while (lanes != 0) {
        const int i = __builtin_ctz(lanes);
        out[i] = convertValue(powTable, large, in[i], f);
        lanes &= lanes - 1;
    }
}

__attribute__((target("avx2"))) bool convertRunAvx2(const float* powTable, const double* large,
                                                    const std::int32_t* in, float* out, int count,
                                                    float f) {
    const __m256 table[4] = {_mm256_loadu_ps(powTable + 32), _mm256_loadu_ps(powTable + 40),
                             _mm256_loadu_ps(powTable + 48), _mm256_loadu_ps(powTable + 56)};
    const __m256 factor = _mm256_set1_ps(f);
    const __m256d wideFactor = _mm256_set1_pd(static_cast<double>(f));
    __m256i any = _mm256_setzero_si256();
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + j));
        any = _mm256_or_si256(any, v);
        _mm256_storeu_ps(out + j, convert8(table, large, v, factor, wideFactor));
        fixMinus32(powTable, large, in + j, out + j, f, v, 8);
    }
    const int n = count - j;
    if (n > 0) {
        // Masked loads never touch the lines past the band; a masked store is slow on some
        // processors, so the results go through a buffer.
        const __m256i mask =
            _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i v = _mm256_maskload_epi32(in + j, mask);
        any = _mm256_or_si256(any, v);
        alignas(32) float values[8];
        _mm256_store_ps(values, convert8(table, large, v, factor, wideFactor));
        std::memcpy(out + j, values, sizeof(float) * static_cast<std::size_t>(n));
        fixMinus32(powTable, large, in + j, out + j, f, v, n);
    }
    return !_mm256_testz_si256(any, any);
}

#endif

// Every variant converts exactly as convertRun with stride 1.
constexpr ConvertRunKernel convertRunByLevel[cpuLevelCount] =
    TUNPAK_BY_CPU_LEVEL(&convertRunPortable, &convertRunAvx2);

} // namespace

bool convertRunPortable(const float* powTable, const double* large, const std::int32_t* in,
                        float* out, int count, float f) {
    return convertRun(powTable, large, in, out, count, f, 1);
}

ConvertRunKernel convertRunKernelAvx2() {
    return detectCpuLevel() == CpuLevel::Avx2 ? convertRunByLevel[int(CpuLevel::Avx2)] : nullptr;
}

void dequantize(Layer3State& l3, const std::int32_t* in, float* out, std::int32_t& nonzeroLines,
                const ScaleFactors& sf, const GranuleInfo& gi, BandInfo& bandInfo,
                int mixedLongBands) {
    const std::int32_t n = nonzeroLines;
    const float g = l3.gainTable[std::clamp(gi.global_gain + 6, 0, 261)];
    int longBands = 22;
    int firstShort = 12;
    if (gi.block_type == 2) {
        longBands = gi.mixed_block_flag ? mixedLongBands : 0;
        firstShort = gi.mixed_block_flag ? 3 : 0;
    }
    bandInfo.firstShortBand = firstShort;
    bandInfo.longBandCount = longBands;
    bandInfo.maxBand = -1;
    for (int w = 0; w < 3; ++w)
        bandInfo.maxShortBand[w] = firstShort - 1;
    bandInfo.isShort = 0;

    const int scale = gi.scalefac_scale & 1;
    const float* powTable = l3.powTable;
    const double* large = largePowerTable();
    const std::int8_t* pretab = kPretab[gi.preflag ? 1 : 0];
    const ConvertRunKernel convertLong = convertRunByLevel[int(cpuLevelAtStart)];
    int pos = 0;
    for (int b = 0; b < longBands; ++b) {
        const float f = static_cast<float>(static_cast<double>(g) *
                                           l3.scaleTable[scale][pretab[b]][sf.longBands[b] & 31]);
        const int width = l3.longBandWidth[b];
        if (convertLong(powTable, large, in + pos, out + pos, width, f))
            bandInfo.maxBand = b;
        pos += width;
        if (pos >= n)
            break;
    }
    bandInfo.maxLongBand = bandInfo.maxBand;
    if (firstShort == 12) {
        std::memset(out + pos, 0, sizeof(float) * static_cast<std::size_t>(kLayer3Lines - pos));
        return;
    }

    float windowGain[3];
    for (int w = 0; w < 3; ++w) {
        windowGain[w] =
            static_cast<float>(static_cast<double>(g) * l3.subblockTable[gi.subblock_gain[w] & 7]);
    }
    for (int b = firstShort; b < 13; ++b) {
        const int width = l3.shortBandWidth[b];
        if (pos + 3 * width > kLayer3Lines)
            break;
        for (int w = 0; w < 3; ++w) {
            const float f = static_cast<float>(static_cast<double>(windowGain[w]) *
                                               l3.scaleTable[scale][0][sf.shortBands[w][b] & 31]);
            // Window w's lines of the band become every third line, so that the three windows
            // of one frequency are neighbours.
            if (convertRun(powTable, large, in + pos + w * width, out + pos + w, width, f, 3)) {
                bandInfo.maxShortBand[w] = b;
            }
        }
        pos += 3 * width;
        if (pos >= n)
            break;
    }
    std::memset(out + pos, 0, sizeof(float) * static_cast<std::size_t>(kLayer3Lines - pos));
    nonzeroLines = pos;
    bandInfo.isShort = 1;
    bandInfo.maxBand =
        std::max({bandInfo.maxShortBand[0], bandInfo.maxShortBand[1], bandInfo.maxShortBand[2]});
}

void midSide(float* left, float* right, int count) {
    for (int i = 0; i < count; ++i) {
        const float m = left[i];
        const float s = right[i];
        left[i] = m + s;
        right[i] = m - s;
    }
}

namespace {

// Start line of the band after `maxBand` (0 when no band holds a value).
inline int regionStart(const Layer3State& l3, const BandInfo& bi) {
    if (bi.maxBand < 0)
        return 0;
    return bi.isShort ? l3.shortBandEnd3[bi.maxBand] : l3.longBandEnd[bi.maxBand];
}

// Positions above 7 cannot be coded by a conforming encoder; like the illegal position 7 they
// leave the channels as decoded.
constexpr std::int32_t kMpeg1IllegalPosition = 7;

// The last band of each kind has no scale factor of its own: intensity stereo there takes the
// position of the band before it, whether or not that band is itself in the intensity region (as
// mpg123 and ffmpeg decode it).
constexpr int kLastLongBand = 21;
constexpr int kLastShortBand = 12;

// Splits the mono signal of one long band into the two channels by the band's ratios; false
// once the lines the granule holds are used up.
inline bool splitLongBand(const float ratio[2], float* left, float* right, int width, int& line,
                          int& budget) {
    for (int j = 0; j < width; ++j) {
        if (--budget < 0)
            return false;
        const float x = left[line];
        right[line] = ratio[1] * x;
        left[line] = ratio[0] * x;
        ++line;
    }
    return true;
}

} // namespace

namespace {

// The intensity region of a long block: the bands above the right channel's last value. `ratioOf`
// gives the (left, right) factors of a band from its position.
template <typename RatioOf>
void intensityLong(const Layer3State& l3, float* left, float* right, const ScaleFactors& rightSf,
                   const BandInfo& bi, int count, RatioOf ratioOf) {
    int line = regionStart(l3, bi);
    int budget = count - line;
    for (int b = bi.maxBand + 1; b <= kLastLongBand; ++b) {
        const int coded = b < kLastLongBand ? b : b - 1;
        if (!splitLongBand(ratioOf(rightSf.longBands[coded]), left, right, l3.longBandWidth[b],
                           line, budget))
            return;
    }
}

// The intensity region of a short block, window by window: each window's bands above the right
// channel's last value in that window, up to the left channel's last one.
template <typename RatioOf>
void intensityShort(const Layer3State& l3, float* left, float* right, const ScaleFactors& rightSf,
                    const BandInfo bandInfo[2], RatioOf ratioOf) {
    const BandInfo& bi = bandInfo[1];
    // A mixed block whose right channel has nothing in its short part: the region starts in the
    // long part, above its last value.
    const int firstShort = bi.firstShortBand;
    if (firstShort > 0 && bi.maxShortBand[0] < firstShort && bi.maxShortBand[1] < firstShort &&
        bi.maxShortBand[2] < firstShort) {
        int line = bi.maxLongBand < 0 ? 0 : l3.longBandEnd[bi.maxLongBand];
        int unlimited = kLayer3Lines;
        for (int b = bi.maxLongBand + 1; b < bi.longBandCount; ++b) {
            splitLongBand(ratioOf(rightSf.longBands[b]), left, right, l3.longBandWidth[b], line,
                          unlimited);
        }
    }
    for (int w = 0; w < 3; ++w) {
        const int first = bi.maxShortBand[w];
        const int last = std::min(bandInfo[0].maxShortBand[w], kLastShortBand);
        int line = (first < 0 ? 0 : l3.shortBandEnd3[first]) + w;
        for (int b = first + 1; b <= last; ++b) {
            const int coded = b < kLastShortBand ? b : b - 1;
            const float* ratio = ratioOf(rightSf.shortBands[w][coded]);
            const float l = ratio[0];
            const float r = ratio[1];
            for (int j = 0; j < l3.shortBandWidth[b] && line < kLayer3Lines; ++j) {
                const float x = left[line];
                right[line] = r * x;
                left[line] = l * x;
                line += 3;
            }
        }
    }
}

} // namespace

void intensityMpeg1(const Layer3State& l3, float* left, float* right,
                    const ScaleFactors& rightScaleFactors, const BandInfo bandInfo[2], int count,
                    int msStereo) {
    const float(*ratios)[2] = l3.intensityRatios[msStereo & 1];
    auto ratioOf = [ratios](std::int32_t position) {
        return ratios[std::min(position, kMpeg1IllegalPosition)];
    };
    if (bandInfo[1].isShort)
        intensityShort(l3, left, right, rightScaleFactors, bandInfo, ratioOf);
    else
        intensityLong(l3, left, right, rightScaleFactors, bandInfo[1], count, ratioOf);
}

void intensityLsf(const Layer3State& l3, float* left, float* right,
                  const ScaleFactors& rightScaleFactors, const BandInfo bandInfo[2],
                  const LsfIntensityInfo& info, int count, int msStereo) {
    const float(*ratios)[2] = l3.lsfIntensityRatios[info.intensityScale & 1][msStereo & 1];
    auto ratioOf = [ratios](std::int32_t position) {
        return ratios[std::min(position, kLsfIntensityPositions - 1)];
    };
    if (bandInfo[1].isShort)
        intensityShort(l3, left, right, rightScaleFactors, bandInfo, ratioOf);
    else
        intensityLong(l3, left, right, rightScaleFactors, bandInfo[1], count, ratioOf);
}

namespace {

inline void antialiasBody(const Layer3State& l3, float* lines, int boundaries) {
    for (int k = 0; k < boundaries; ++k) {
        float* edge = lines + 18 * k + 17;
        for (int i = 0; i < 8; ++i) {
            const double cs = l3.aliasCoefficients[i][0];
            const double ca = l3.aliasCoefficients[i][1];
            const double a = edge[-i];
            const double b = edge[1 + i];
            edge[-i] = static_cast<float>(a * cs - b * ca);
            edge[1 + i] = static_cast<float>(b * cs + a * ca);
        }
    }
}

#if TUNPAK_AVX2_VARIANTS
// Four butterflies per vector: the lines below a boundary are taken in reverse order, so that
// lane i holds line 17 - i against line 18 + i. Products and sums are formed in double precision
// exactly as in the scalar body (the products of two single-precision values are exact; only
// the sum and the final narrowing round).
__attribute__((target("avx2"))) inline __m128 reversed4(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

__attribute__((target("avx2"))) void antialiasAvx2(const Layer3State& l3, float* lines,
                                                   int boundaries) {
    __m256d cs[2];
    __m256d ca[2];
    for (int h = 0; h < 2; ++h) {
        const float(*c)[2] = l3.aliasCoefficients + 4 * h;
        cs[h] = _mm256_setr_pd(c[0][0], c[1][0], c[2][0], c[3][0]);
        ca[h] = _mm256_setr_pd(c[0][1], c[1][1], c[2][1], c[3][1]);
    }
    for (int k = 0; k < boundaries; ++k) {
        float* edge = lines + 18 * k + 17;
        for (int h = 0; h < 2; ++h) {
            float* below = edge - 4 * h - 3; // lines 17 - 4h - 3 .. 17 - 4h, reversed
            float* above = edge + 4 * h + 1; // lines 18 + 4h .. 21 + 4h
            const __m256d a = _mm256_cvtps_pd(reversed4(_mm_loadu_ps(below)));
            const __m256d b = _mm256_cvtps_pd(_mm_loadu_ps(above));
            const __m256d newA = _mm256_sub_pd(_mm256_mul_pd(a, cs[h]), _mm256_mul_pd(b, ca[h]));
            const __m256d newB = _mm256_add_pd(_mm256_mul_pd(b, cs[h]), _mm256_mul_pd(a, ca[h]));
            _mm_storeu_ps(below, reversed4(_mm256_cvtpd_ps(newA)));
            _mm_storeu_ps(above, _mm256_cvtpd_ps(newB));
        }
    }
}
#endif

constexpr AntialiasKernel antialiasByLevel[cpuLevelCount] =
    TUNPAK_BY_CPU_LEVEL(&antialiasPortable, &antialiasAvx2);

} // namespace

void antialiasPortable(const Layer3State& l3, float* lines, int boundaries) {
    antialiasBody(l3, lines, boundaries);
}

AntialiasKernel antialiasKernelAvx2() {
    return detectCpuLevel() == CpuLevel::Avx2 ? antialiasByLevel[int(CpuLevel::Avx2)] : nullptr;
}

void antialias(const Layer3State& l3, float* lines, int boundaries) {
    antialiasByLevel[int(cpuLevelAtStart)](l3, lines, boundaries);
}
