// The IMDCTs and the hybrid filterbank against the direct double-precision formulas.
#include "decoder/Decoder.h"
#include "decoder/layer3/Layer3Internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

namespace {

const double kPi = 4.0 * std::atan(1.0);

// x(i) = sum_k X_k cos(pi/72 (2i + 19)(2k + 1)), i = 0..35.
double longImdct(const float* X, int i) {
    double sum = 0.0;
    for (int k = 0; k < 18; ++k)
        sum += X[k] * std::cos(kPi / 72.0 * (2 * i + 19) * (2 * k + 1));
    return sum;
}

// y_w(i) = sum_k X_{3k+w} cos(pi/24 (2i + 7)(2k + 1)), i = 0..11.
double shortImdct(const float* X, int w, int i) {
    double sum = 0.0;
    for (int k = 0; k < 6; ++k) {
        // The three windows' lines are interleaved, so window 1 reads X[1], X[4], X[7], X[10],
        // X[13] and X[16].
        sum += X[3 * k + w] * std::cos(kPi / 24.0 * (2 * i + 7) * (2 * k + 1));
    }
    return sum;
}

// Types 0 and 2 both reach the default sine, but standardSubband applies its own 12-point sine for
// type 2 instead of calling this. A start window (1) rises like the long one, holds 1.0 for i =
// 18..23, falls along half a short sine for 24..29 and ends in zeros; a stop window (3) is its
// mirror image. At i = 24 the start window gives sin(pi * 6.5 / 12), about 0.991.
double standardWindow(int blockType, int i) {
    const double longWindow = std::sin(kPi * (i + 0.5) / 36.0);
    switch (blockType) {
    case 1:
        if (i < 18)
            return longWindow;
        if (i < 24)
            return 1.0;
        if (i < 30)
            return std::sin(kPi * (i - 18 + 0.5) / 12.0);
        return 0.0;
    case 3:
        if (i < 6)
            return 0.0;
        if (i < 12)
            return std::sin(kPi * (i - 6 + 0.5) / 12.0);
        if (i < 18)
            return 1.0;
        return longWindow;
    default:
        return longWindow;
    }
}

// The tolerance of a single-precision evaluation of a sum of these terms.
double tolerance(const float* X, int count) {
    double sum = 0.0;
    for (int k = 0; k < count; ++k)
        sum += std::fabs(X[k]);
    // The bound follows the sum of magnitudes rather than the result, because the terms can cancel
    // while their rounding errors remain. Eighteen values averaging 15000 in magnitude allow 4e-6
    // * 270000, about 1.08; the 1e-6 keeps the bound above zero for all-zero input.
    return 4e-6 * sum + 1e-6;
}

class TransformTest : public testing::Test {
  protected:
    void SetUp() override {
        state = std::make_unique<DecoderState>();
        initRequantTables(state->layer3);
        // Limits the filter to subbands 0..30, which is why a later test expects subband 31 of the
        // output to keep its old contents.
        state->layer3.bandLimitSubbands = 31;
    }
    std::unique_ptr<DecoderState> state;
    std::mt19937 rng{20261215};
    std::uniform_real_distribution<float> value{-30000.0f, 30000.0f};
};

TEST_F(TransformTest, Imdct18GivesTheFoldedLongTransform) {
    for (int trial = 0; trial < 50; ++trial) {
        float X[18];
        for (float& x : X)
            x = value(rng);
        float v[18];
        std::copy(X, X + 18, v);
        imdct18(state->layer3, v);
        // Eighteen values are enough for the 36 outputs because x(17 - i) = -x(i) and x(35 - i) =
        // x(18 + i). The folded result holds x(0..8) in v[9..17] and -x(27..35) in v[0..8]; for
        // example v[9] is x(0) and v[0] is -x(27).
        for (int i = 0; i < 9; ++i) {
            EXPECT_NEAR(v[9 + i], longImdct(X, i), tolerance(X, 18)) << "trial " << trial;
            EXPECT_NEAR(v[i], -longImdct(X, 27 + i), tolerance(X, 18)) << "trial " << trial;
        }
    }
}

TEST_F(TransformTest, Imdct6x3GivesTheFoldedShortTransforms) {
    for (int trial = 0; trial < 50; ++trial) {
        float X[18];
        for (float& x : X)
            x = value(rng);
        float v[18];
        std::copy(X, X + 18, v);
        imdct6x3(state->layer3, v);
        // Input lines are interleaved by window, but results are grouped, six per window. Since
        // y(5 - i) = -y(i) and y(11 - i) = y(6 + i), six values stand for twelve: window 1 has
        // y(0..2) in v[9..11] and -y(6), -y(7), -y(8) in v[8], v[7], v[6].
        for (int w = 0; w < 3; ++w) {
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(v[6 * w + 3 + i], shortImdct(X, w, i), tolerance(X, 18));
                EXPECT_NEAR(v[6 * w + 2 - i], -shortImdct(X, w, 6 + i), tolerance(X, 18));
            }
        }
    }
}

// Output and overlap of one subband by the standard's formulas.
void standardSubband(const float* X, const float* prev, int blockType, double* out,
                     double* overlap) {
    double z[36] = {};
    if (blockType == 2) {
        for (int w = 0; w < 3; ++w) {
            for (int i = 0; i < 12; ++i) {
                // Consecutive short windows start 6 samples apart and are 12 long, so they overlap
                // and must be summed: z[12] gets sample 6 of window 0 and sample 0 of window 1.
                // z[0..5] and z[30..35] stay zero.
                z[6 + 6 * w + i] += shortImdct(X, w, i) * std::sin(kPi * (i + 0.5) / 12.0);
            }
        }
    } else {
        for (int i = 0; i < 36; ++i)
            z[i] = longImdct(X, i) * standardWindow(blockType, i);
    }
    for (int t = 0; t < 18; ++t) {
        out[t] = z[t] + prev[t];
        overlap[t] = z[18 + t];
    }
}

// A mixed flag on a start or stop block (types 1, 3) puts subbands 0 and 1 under the normal
// window, as the reference decoder does.
struct HybridCase {
    int blockType;
    int mixed;
};

class HybridFilterTest : public TransformTest, public testing::WithParamInterface<HybridCase> {};

TEST_P(HybridFilterTest, MatchesTheStandardFilterbank) {
    const HybridCase c = GetParam();
    float input[576] = {};
    float previous[576] = {};
    float out[576] = {};
    const int lines = 18 * 20;
    for (int i = 0; i < lines; ++i) {
        input[i] = value(rng);
        previous[i] = value(rng);
    }
    // The filter overwrites input with the new overlap, so the spectrum is kept here for the
    // reference.
    float original[576];
    std::copy(input, input + 576, original);
    // Lines counted from the bottom that take the long transform: all of them unless the block is
    // short, and 36 (two subbands) for a mixed short block.
    const int longLines = c.blockType != 2 ? lines : (c.mixed ? 36 : 0);
    const int r = hybridFilter(state->layer3, input, previous, out, c.blockType, longLines, lines,
                               lines, c.mixed ? 2 : 0);
    EXPECT_EQ(r, lines);
    for (int s = 0; s < 20; ++s) {
        const int type = c.mixed && s < 2 ? 0 : c.blockType;
        double expectedOut[18];
        double expectedOverlap[18];
        standardSubband(original + 18 * s, previous + 18 * s, type, expectedOut, expectedOverlap);
        const double tol = tolerance(original + 18 * s, 18) * 2 + 0.02;
        for (int t = 0; t < 18; ++t) {
            // Output is ordered by time slot, 32 subbands per slot, while the overlap is ordered
            // by subband, 18 values each.
            EXPECT_NEAR(out[32 * t + s], expectedOut[t], tol) << "subband " << s << " slot " << t;
            EXPECT_NEAR(input[18 * s + t], expectedOverlap[t], tol)
                << "overlap of subband " << s << " line " << t;
        }
    }
    for (int s = 20; s < 32; ++s) {
        for (int t = 0; t < 18; ++t)
            EXPECT_EQ(out[32 * t + s], 0.0f);
    }
}

// GoogleTest needs unique alphanumeric case names, so type and flag are joined without a
// separator: {1, 1} gives StartMixed. blockType must be 0..3, as it indexes the array unchecked.
std::string caseName(const HybridCase& c) {
    static const char* const kTypes[] = {"Long", "Start", "Short", "Stop"};
    return kTypes[c.blockType] + std::string(c.mixed ? "Mixed" : "");
}

// GoogleTest lists and reports a case by this instead of the bytes of the struct.
void PrintTo(const HybridCase& c, std::ostream* os) {
    *os << caseName(c);
}

INSTANTIATE_TEST_SUITE_P(BlockTypes, HybridFilterTest,
                         testing::Values(HybridCase{0, 0}, HybridCase{1, 0}, HybridCase{2, 0},
                                         HybridCase{3, 0}, HybridCase{2, 1}, HybridCase{1, 1},
                                         HybridCase{3, 1}),
                         [](const auto& info) { return caseName(info.param); });

TEST_F(TransformTest, ImpulseInLineZeroOfALongBlock) {
    float input[576] = {};
    float previous[576] = {};
    float out[576] = {};
    input[0] = 1000.0f;
    hybridFilter(state->layer3, input, previous, out, 0, 18, 18, 0);
    for (int t = 0; t < 18; ++t) {
        const double x = 1000.0 * std::cos(kPi * (2 * t + 19) / 72.0);
        EXPECT_NEAR(out[32 * t], x * std::sin(kPi * (t + 0.5) / 36.0), 1e-3);
        const double xo = 1000.0 * std::cos(kPi * (2 * (18 + t) + 19) / 72.0);
        EXPECT_NEAR(input[t], xo * std::sin(kPi * (18 + t + 0.5) / 36.0), 1e-3);
    }
}

TEST_F(TransformTest, OverlapOfSilentSubbandsPassesThroughAndTheRestIsZero) {
    float input[576] = {};
    float previous[576] = {};
    float out[576];
    // A non-zero fill tells subbands that the filter sets to zero from those it leaves alone.
    std::fill(out, out + 576, 7.0f);
    for (int i = 0; i < 90; ++i)
        previous[i] = static_cast<float>(i + 1);
    // One active subband meets five of stored overlap, and the result is the larger extent, 90
    // lines. Subbands 1..4 have no input, so they emit previous unchanged: out[1] is previous[18],
    // which is 19.
    const int r = hybridFilter(state->layer3, input, previous, out, 0, 18, 18, 90);
    EXPECT_EQ(r, 90);
    for (int s = 1; s < 5; ++s) {
        for (int t = 0; t < 18; ++t)
            EXPECT_EQ(out[32 * t + s], previous[18 * s + t]);
    }
    for (int s = 5; s < 31; ++s) {
        for (int t = 0; t < 18; ++t)
            EXPECT_EQ(out[32 * t + s], 0.0f);
    }
    for (int t = 0; t < 18; ++t)
        EXPECT_EQ(out[32 * t + 31], 7.0f) << "subband 31 is never written";
}

TEST_F(TransformTest, InvertOddSubbandsNegatesOddSlotsOfOddSubbands) {
    float out[576];
    std::fill(out, out + 576, 1.0f);
    invertOddSubbands(out, 558);
    for (int t = 0; t < 18; ++t) {
        for (int s = 0; s < 32; ++s) {
            const bool negated = (t % 2 == 1) && (s % 2 == 1);
            EXPECT_EQ(out[32 * t + s], negated ? -1.0f : 1.0f) << "slot " << t << " subband " << s;
        }
    }
    std::fill(out, out + 576, 1.0f);
    invertOddSubbands(out, 36); // subbands 0 and 1 active
    EXPECT_EQ(out[32 * 1 + 1], -1.0f);
    EXPECT_EQ(out[32 * 1 + 3], 1.0f);
}

// The one-pass filter with inversion gives bit for bit what the plain filter followed by
// invertOddSubbands gives: outputs (including zero fills and the untouched subband 31) and
// overlaps, for every kind of block and for even and odd counts of active subbands.
TEST_F(TransformTest, InvertedFilterEqualsFilterThenInversion) {
    const struct {
        int blockType;
        int mixed;
        int lines;
        int previousLines;
    } cases[] = {{0, 0, 18 * 20, 18 * 20}, {0, 0, 18 * 7, 18 * 3},
                 {0, 0, 18, 90},           {1, 0, 18 * 13, 18 * 16},
                 {3, 0, 18 * 31, 18 * 4},  {2, 0, 18 * 9, 18 * 12},
                 {2, 1, 18 * 11, 18 * 5},  {1, 1, 18 * 6, 18 * 6},
                 {0, 0, 0, 18 * 9},        {0, 0, 0, 0}};
    for (const auto& c : cases) {
        float input[2][576] = {};
        float previous[576] = {};
        // Each call overwrites its input with the overlap, so both need their own copy of the same
        // values; previous is shared.
        for (int i = 0; i < c.lines; ++i)
            input[0][i] = input[1][i] = value(rng);
        for (int i = 0; i < c.previousLines; ++i)
            previous[i] = value(rng);
        float out[2][576];
        std::fill(&out[0][0], &out[0][0] + 2 * 576, 7.0f);
        const int longLines = c.blockType != 2 ? c.lines : (c.mixed ? 36 : 0);
        const int mixedSubbands = c.mixed ? 2 : 0;
        const int plain = hybridFilter(state->layer3, input[0], previous, out[0], c.blockType,
                                       longLines, c.lines, c.previousLines, mixedSubbands);
        invertOddSubbands(out[0], plain);
        const int fused =
            hybridFilterInverted(state->layer3, input[1], previous, out[1], c.blockType, longLines,
                                 c.lines, c.previousLines, mixedSubbands);
        EXPECT_EQ(fused, plain);
        // Compares bytes because == treats 0.0f and -0.0f as equal; inverted zero fills must carry
        // the same sign in both results.
        EXPECT_EQ(std::memcmp(out[0], out[1], sizeof out[0]), 0)
            << "type " << c.blockType << " lines " << c.lines << " previous " << c.previousLines;
        EXPECT_EQ(std::memcmp(input[0], input[1], sizeof input[0]), 0)
            << "type " << c.blockType << " lines " << c.lines << " previous " << c.previousLines;
    }
}

TEST_F(TransformTest, WindowRowsCarryTheFoldingSigns) {
    const Layer3State& l3 = state->layer3;
    for (int i = 0; i < 36; ++i) {
        // After folding, x(9..17) is -v[17..9], and x(18..35) is also read from v with a minus, so
        // the window carries that sign from index 9 on. The short row turns negative at 3 for the
        // same reason and is zero from 12 up.
        const double sign = i >= 9 ? -1.0 : 1.0;
        EXPECT_NEAR(l3.windows[0][i], sign * standardWindow(0, i), 1e-7);
        EXPECT_NEAR(l3.windows[1][i], sign * standardWindow(1, i), 1e-7);
        EXPECT_NEAR(l3.windows[3][i], sign * standardWindow(3, i), 1e-7);
        const double shortWindow = i < 12 ? std::sin(kPi * (i + 0.5) / 12.0) : 0.0;
        EXPECT_NEAR(l3.windows[2][i], (i >= 3 && i < 12 ? -1.0 : 1.0) * shortWindow, 1e-7);
    }
}

} // namespace
