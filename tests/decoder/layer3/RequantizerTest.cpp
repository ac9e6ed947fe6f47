// Configuration tables, requantisation with reordering, stereo processing and alias reduction.
#include "decoder/Decoder.h"
#include "decoder/layer3/Layer3.h"
#include "decoder/layer3/Layer3Internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

namespace {

// Checks the stages between Huffman decoding and the filter bank: band limits set by
// configuration, conversion of integers to scaled floats, stereo processing and the butterflies
// between subbands. The tables these stages use depend on the stream type, so most tests first
// build a decoder state from a header made here and then call one stage directly on its layer 3
// part. Expected values come from the formulas, worked out in the test. Where a stage also has a
// vector variant, its output is compared with the portable one byte by byte.
FrameHeader layer3Header(int id, int syncKind, int sampleRateIndex, int mode) {
    FrameHeader h;
    h.syncKind = syncKind;
    h.ID = id;
    h.layer = Layer::III;
    h.protection_bit = 1;
    h.bitrate_index = 9;
    h.sampling_frequency = sampleRateIndex;
    h.mode = mode;
    return h;
}

// The state is reset before it is configured, and the caller owns it. References to its layer3
// member are valid only while the returned pointer lives. The 417 passed here is the frame length
// that BandLimitTest expects back in the output format.
std::unique_ptr<DecoderState> configured(int id, int syncKind, int sampleRateIndex, int mode) {
    auto state = std::make_unique<DecoderState>();
    resetDecoder(*state);
    configureDecoder(*state, layer3Header(id, syncKind, sampleRateIndex, mode), 417);
    return state;
}

// One stream type with its expected limits. An id of 1 is MPEG-1; with id 0, syncKind 1 means
// MPEG-2 and 2 means MPEG-2.5. The limits count spectral lines, and the ones for long and short
// blocks can be lower than the general one, as 522 against 530 at 22050 Hz.
struct BandLimitCase {
    int id;
    int syncKind;
    int sampleRateIndex;
    int sampleRate;
    int bandLimit;
    int bandLimitLong;
    int bandLimitShort;
    // The general limit in subbands of 18 lines, rounded up: 558 / 18 is exactly 31, while 530 /
    // 18 is 29.4 and gives 30.
    int subbands;
};

class BandLimitTest : public testing::TestWithParam<BandLimitCase> {};

TEST_P(BandLimitTest, ConfigurationSetsLimitsAndFormat) {
    const BandLimitCase c = GetParam();
    auto state = configured(c.id, c.syncKind, c.sampleRateIndex, 1);
    const Layer3State& l3 = state->layer3;
    EXPECT_EQ(l3.bandLimit, c.bandLimit);
    EXPECT_EQ(l3.bandLimitLong, c.bandLimitLong);
    EXPECT_EQ(l3.bandLimitShort, c.bandLimitShort);
    EXPECT_EQ(l3.bandLimitSubbands, c.subbands);
    const OutputFormat f = copyOutputFormat(*state);
    EXPECT_EQ(f.channelCount, 2);
    EXPECT_EQ(f.sampleRate, c.sampleRate);
    // Counts the samples of both channels: MPEG-1 has 1152 for each, the lower sampling rates 576.
    EXPECT_EQ(f.totalSamplesPerFrame, c.id == 1 ? 2304 : 1152);
    EXPECT_EQ(f.bitsPerSample, 16);
    EXPECT_EQ(f.frameLength, 417);
    EXPECT_EQ(l3.mixedLongBands, c.id == 1 ? 8 : 6);
}

std::string caseName(const BandLimitCase& c) {
    // syncKind matters only when id is 0, so id has to be tested first.
    const char* version = c.id == 1 ? "Mpeg1" : c.syncKind == 1 ? "Mpeg2" : "Mpeg25";
    return version + std::string("At") + std::to_string(c.sampleRate);
}

// GoogleTest lists and reports a case by this instead of the bytes of the struct.
void PrintTo(const BandLimitCase& c, std::ostream* os) {
    *os << caseName(c);
}

INSTANTIATE_TEST_SUITE_P(Streams, BandLimitTest,
                         testing::Values(BandLimitCase{1, 1, 0, 44100, 558, 558, 558, 31},
                                         BandLimitCase{1, 1, 1, 48000, 558, 558, 558, 31},
                                         BandLimitCase{1, 1, 2, 32000, 558, 558, 558, 31},
                                         BandLimitCase{0, 1, 0, 22050, 530, 522, 522, 30},
                                         BandLimitCase{0, 1, 1, 24000, 548, 540, 540, 31},
                                         BandLimitCase{0, 1, 2, 16000, 530, 522, 522, 30},
                                         BandLimitCase{0, 2, 0, 11025, 530, 522, 522, 30},
                                         BandLimitCase{0, 2, 1, 12000, 530, 522, 522, 30},
                                         BandLimitCase{0, 2, 2, 8000, 558, 558, 498, 31}),
                         [](const auto& info) { return caseName(info.param); });

TEST(ConfigureLayer3Test, RefusesAHeaderThatIsNotLayer3) {
    auto state = std::make_unique<DecoderState>();
    resetDecoder(*state);
    FrameHeader h = layer3Header(1, 1, 0, 1);
    // The layer is the only field changed from a header the other tests configure with success, so
    // the refusal can only come from it.
    h.layer = Layer::II;
    EXPECT_EQ(configureLayer3(*state, h, 417, 24000), DecoderStatus::UnsupportedLayer);
}

// Gives each test an MPEG-1 state and neutral side information: a gain of 210, no scale factors
// and a long block. A test then sets only the field it is about, and an input of 1 comes out as
// 32768 unless that field changes it.
class DequantizeTest : public testing::Test {
  protected:
    void SetUp() override {
        state = configured(1, 1, 0, 1); // MPEG-1 44.1 kHz: long bands 4 lines wide at first
        gi = GranuleInfo{};
        gi.global_gain = 210;
        sf = ScaleFactors{};
    }
    Layer3State& l3() { return state->layer3; }
    std::unique_ptr<DecoderState> state;
    GranuleInfo gi{};
    ScaleFactors sf{};
    BandInfo bi{};
    std::int32_t in[576] = {};
    float out[576] = {};
};

TEST_F(DequantizeTest, GlobalGain210IsUnity) {
    in[0] = 1;
    in[1] = -2;
    in[2] = 100;
    // The line count is passed by reference, and dequantize may raise it, as the short-block tests
    // show. It therefore has to be a variable, set again for each call.
    std::int32_t n = 4;
    dequantize(l3(), in, out, n, sf, gi, bi, 8);
    // The result is sign x |value|^(4/3) x 2^((gain - 210) / 4) x 32768, so at gain 210 only the
    // power and the output scale remain. For -2 this is -32768 x 2.52, about -82570.
    EXPECT_FLOAT_EQ(out[0], 32768.0f);
    EXPECT_FLOAT_EQ(out[1], static_cast<float>(-32768.0 * std::pow(2.0, 4.0 / 3.0)));
    // 100^(4/3) is about 464, so the tolerance is one millionth of the result.
    EXPECT_NEAR(out[2], 32768.0 * std::pow(100.0, 4.0 / 3.0), 32768.0 * 464.0 * 1e-6);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_EQ(bi.maxBand, 0);
    EXPECT_EQ(bi.isShort, 0);
}

TEST_F(DequantizeTest, ScaleFactorAndPreEmphasisLowerTheBand) {
    gi.preflag = 1;
    // Doubles the step of one scale-factor unit from 2^-0.5 to 2^-1. Scale factor and pre-emphasis
    // add up to two units; with only one of them the result would be 16384.
    gi.scalefac_scale = 1;
    sf.longBands[11] = 1; // band 11 (lines 62..73) has pre-emphasis 1
    in[62] = 1;
    std::int32_t n = 64;
    dequantize(l3(), in, out, n, sf, gi, bi, 8);
    // 2^(-0.5 x 2 x (1 + 1)) = 1/4
    EXPECT_FLOAT_EQ(out[62], 8192.0f);
}

TEST_F(DequantizeTest, LongBlockConvertsTheWholeBandWhereTheLinesEnd) {
    in[5] = 1;
    in[7] = 1; // beyond the count, inside the same band
    std::int32_t n = 6;
    dequantize(l3(), in, out, n, sf, gi, bi, 8);
    EXPECT_EQ(n, 6);
    EXPECT_FLOAT_EQ(out[7], 32768.0f);
    EXPECT_EQ(bi.maxBand, 1);
    for (int i = 8; i < 576; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
}

TEST_F(DequantizeTest, ShortBlockReordersWindowsAndRoundsTheCountUp) {
    gi.block_type = 2;
    gi.window_switching_flag = 1;
    for (int j = 0; j < 4; ++j) {
        in[j] = 1;     // window 0
        in[4 + j] = 2; // window 1
        in[8 + j] = 3; // window 2
    }
    std::int32_t n = 10;
    dequantize(l3(), in, out, n, sf, gi, bi, 8);
    // A count of 10 ends inside window 2. Interleaving spreads that window over the whole band, so
    // the count has to grow to the full 3 x 4 lines.
    EXPECT_EQ(n, 12);
    const float one = 32768.0f;
    for (int j = 0; j < 4; ++j) {
        EXPECT_FLOAT_EQ(out[3 * j], one);
        EXPECT_FLOAT_EQ(out[3 * j + 1], static_cast<float>(one * std::pow(2.0, 4.0 / 3.0)));
        EXPECT_FLOAT_EQ(out[3 * j + 2], static_cast<float>(one * std::pow(3.0, 4.0 / 3.0)));
    }
    EXPECT_EQ(bi.isShort, 1);
    EXPECT_EQ(bi.maxBand, 0);
    EXPECT_EQ(bi.firstShortBand, 0);
    EXPECT_EQ(bi.longBandCount, 0);
}

TEST_F(DequantizeTest, SubblockGainScalesItsWindow) {
    // The window switching flag stays 0 here and the block is still treated as short: block_type
    // alone decides.
    gi.block_type = 2;
    gi.subblock_gain[1] = 1; // 2^-2
    in[4] = 1;               // window 1, line 0
    std::int32_t n = 12;
    dequantize(l3(), in, out, n, sf, gi, bi, 8);
    EXPECT_FLOAT_EQ(out[1], 8192.0f);
}

TEST_F(DequantizeTest, MixedBlockEndingInTheLongPartStillConvertsTheFirstShortBand) {
    gi.block_type = 2;
    gi.mixed_block_flag = 1;
    in[2] = 1;
    std::int32_t n = 10;
    dequantize(l3(), in, out, n, sf, gi, bi, 8);
    EXPECT_EQ(n, 12 + 3 * 4) << "long bands 0..2, then short band 3";
    EXPECT_EQ(bi.firstShortBand, 3);
    EXPECT_EQ(bi.longBandCount, 8);
    EXPECT_FLOAT_EQ(out[2], 32768.0f);
}

// The vector conversion of a long band gives the scalar conversion's floats bit for bit and the
// same "any non-zero" answer, whatever the band's width (whole groups of eight and a remainder)
// and wherever values of 32 and more (including the table's edge -32, 31, 32) fall.
TEST_F(DequantizeTest, ConversionVariantsAgreeBitForBit) {
    // A null pointer means the variant cannot be used, so it must be checked before the call.
    const ConvertRunKernel avx2 = convertRunKernelAvx2();
    if (avx2 == nullptr) {
        GTEST_SKIP() << "no AVX2 variant on this machine";
    }
    const struct {
        int width;
        std::int32_t fill; // 0: random small values; else placed at a few lines
    } cases[] = {{1, 0},   {4, 0},  {7, 0},   {8, 0},      {13, 0},     {158, 0},
                 {8, -32}, {6, 31}, {13, 32}, {20, -8206}, {158, 1000}, {9, 0x7fff}};
    const double* large = largePowerTable();
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped before
        // the remainders are taken.
        return seed >> 8;
    };
    for (const auto& c : cases) {
        for (int trial = 0; trial < 50; ++trial) {
            std::int32_t values[160 + 8] = {};
            for (int j = 0; j < c.width; ++j) {
                // Trial 0 stays all zero, so the cases without a fill value also cover the
                // "nothing non-zero" answer. Later trials give -31 to 31, below the values of 32
                // and more that the fill brings in.
                values[j] = trial == 0 ? 0 : static_cast<std::int32_t>(next() % 63) - 31;
            }
            if (c.fill != 0) {
                values[next() % c.width] = c.fill;
                // Both signs of the fill value are placed. The two picks may hit the same line, in
                // which case only the negated one remains.
                values[next() % c.width] = -c.fill;
            }
            const float f = static_cast<float>(1 + next() % 1000) * 0.37f;
            float expected[160 + 8];
            float actual[160 + 8];
            for (int j = 0; j < 160 + 8; ++j) {
                expected[j] = actual[j] = -7.0f; // lines past the band must stay untouched
            }
            const bool expectedAny =
                convertRunPortable(l3().powTable, large, values, expected, c.width, f);
            const bool actualAny = avx2(l3().powTable, large, values, actual, c.width, f);
            EXPECT_EQ(actualAny, expectedAny) << "width " << c.width << " trial " << trial;
            for (int j = 0; j < 160 + 8; ++j) {
                // Comparing bytes also tells 0.0 from -0.0, which == would treat as equal.
                ASSERT_EQ(std::memcmp(&actual[j], &expected[j], sizeof(float)), 0)
                    << "width " << c.width << " fill " << c.fill << " trial " << trial << " line "
                    << j << ": " << actual[j] << " vs " << expected[j];
            }
        }
    }
}

TEST(StereoTest, MidSideAddsAndSubtracts) {
    float left[4] = {3, 1, 0, 9};
    float right[4] = {1, 1, 2, 9};
    // The sum and difference are taken without the factor 1 / sqrt(2): 3 and 1 become 4 and 2.
    midSide(left, right, 3);
    EXPECT_EQ(left[0], 4);
    EXPECT_EQ(right[0], 2);
    EXPECT_EQ(left[2], 2);
    EXPECT_EQ(right[2], -2);
    EXPECT_EQ(left[3], 9) << "beyond the count";
}

// The parameter tells whether mid/side stereo is on together with intensity stereo.
class IntensityTest : public testing::TestWithParam<int> {};

TEST_P(IntensityTest, Mpeg1PositionSevenKeepsLeftAndCopiesOrClearsRight) {
    const int ms = GetParam();
    auto state = configured(1, 1, 0, 1);
    float left[576] = {};
    float right[576] = {};
    for (int i = 0; i < 576; ++i)
        left[i] = 100.0f;
    ScaleFactors rightSf{};
    for (int b = 0; b < 21; ++b)
        rightSf.longBands[b] = 7;
    BandInfo bands[2] = {};
    // Intensity applies above the right channel's last non-zero band, so -1 makes it start at band
    // 0.
    bands[1].maxBand = -1; // the right channel is empty
    intensityMpeg1(state->layer3, left, right, rightSf, bands, 576, ms);
    for (int i = 0; i < 576; ++i) {
        ASSERT_EQ(left[i], 100.0f) << i;
        // Position 7 means no intensity in that band, so plain stereo rules hold. With mid/side
        // on, 100 and 0 become 100 + 0 and 100 - 0, which is why the right channel ends up equal
        // to the left.
        ASSERT_EQ(right[i], ms ? 100.0f : 0.0f) << i;
    }
}

TEST_P(IntensityTest, Mpeg1PositionZeroPutsEverythingRight) {
    const int ms = GetParam();
    auto state = configured(1, 1, 0, 1);
    float left[576] = {};
    float right[576] = {};
    left[0] = 100.0f;
    // Zeroed scale factors give position 0 in each band. Its ratio is 0, so nothing stays left;
    // with mid/side on the right side carries an extra factor of sqrt(2).
    ScaleFactors rightSf{};
    BandInfo bands[2] = {};
    bands[1].maxBand = -1;
    intensityMpeg1(state->layer3, left, right, rightSf, bands, 576, ms);
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_NEAR(right[0], ms ? 100.0 * std::sqrt(2.0) : 100.0, 1e-3);
}

// Position 7 is the illegal one in every band, whatever its scale-factor width (as mpg123 and
// ffmpeg decode MPEG-2 intensity stereo): a band of 0-bit scale factors codes position 0,
// which splits the signal evenly.
TEST_P(IntensityTest, LsfBandWithZeroWidthScaleFactorsCodesPositionZero) {
    const int ms = GetParam();
    auto state = configured(0, 1, 0, 1);
    float left[576] = {};
    float right[576] = {};
    for (int i = 0; i < 576; ++i)
        left[i] = 100.0f;
    ScaleFactors rightSf{};
    BandInfo bands[2] = {};
    bands[1].maxBand = -1;
    LsfIntensityInfo info{};
    info.bandCount[0] = 21; // all bands in a group of width 0
    intensityLsf(state->layer3, left, right, rightSf, bands, info, 576, ms);
    // Position 0 scales neither side in the LSF formula, so both channels get the full value,
    // again times sqrt(2) with mid/side on.
    const float both = ms ? 100.0f * std::sqrt(2.0f) : 100.0f;
    EXPECT_FLOAT_EQ(left[10], both);
    EXPECT_FLOAT_EQ(right[10], both);
}

INSTANTIATE_TEST_SUITE_P(MidSide, IntensityTest, testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

TEST(AntialiasTest, ButterfliesMatchTheFormulaInDoublePrecision) {
    auto state = configured(1, 1, 0, 1);
    const Layer3State& l3 = state->layer3;
    float lines[576];
    for (int i = 0; i < 576; ++i)
        lines[i] = static_cast<float>((i * 37) % 101 - 50);
    // The butterflies work in place, so the inputs for the formula have to be saved first.
    float original[576];
    std::copy(lines, lines + 576, original);
    antialias(l3, lines, 2);
    const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 8; ++i) {
            const double ci = static_cast<float>(c[i]);
            const double cs = 1.0 / std::sqrt(1.0 + ci * ci);
            const double ca = ci / std::sqrt(1.0 + ci * ci);
            const double a = original[18 * k + 17 - i];
            const double b = original[18 * k + 18 + i];
            EXPECT_NEAR(lines[18 * k + 17 - i], a * cs - b * ca, 1e-4);
            EXPECT_NEAR(lines[18 * k + 18 + i], b * cs + a * ca, 1e-4);
        }
    }
    EXPECT_EQ(lines[18 * 2 + 17], original[18 * 2 + 17]) << "third boundary untouched";
}

// The vector butterflies give the scalar ones' floats bit for bit, for any number of boundaries,
// and leave the lines beyond the last boundary's reach alone.
TEST(AntialiasTest, VariantsAgreeBitForBit) {
    const AntialiasKernel avx2 = antialiasKernelAvx2();
    if (avx2 == nullptr) {
        GTEST_SKIP() << "no AVX2 variant on this machine";
    }
    auto state = configured(1, 1, 0, 1);
    const Layer3State& l3 = state->layer3;
    std::mt19937 rng(88);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int boundaries : {1, 2, 7, 30, 31}) {
        for (int trial = 0; trial < 20; ++trial) {
            float expected[576];
            // Magnitudes spread up to 2^30 make rounding differences between the variants likely
            // to show, for instance from another order of operations.
            for (float& v : expected)
                v = std::ldexp(mantissa(rng), exponent(rng));
            float actual[576];
            std::copy(expected, expected + 576, actual);
            antialiasPortable(l3, expected, boundaries);
            avx2(l3, actual, boundaries);
            ASSERT_EQ(std::memcmp(actual, expected, sizeof actual), 0)
                << boundaries << " boundaries, trial " << trial;
        }
    }
}

} // namespace
