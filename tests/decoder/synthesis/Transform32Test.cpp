/*
 * Checks the 32-point cosine transform against its defining sum in double precision, then holds
 * the optimised kernels to the output of the portable one. The tests share one cosine table, which
 * the suite setup must fill before any transform runs. The AVX2 getters can return null, in which
 * case that kernel is left out of the comparison.
 */
#include "decoder/synthesis/Transform32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

const double pi = 4.0 * std::atan(1.0);

float cosineTable[synthesisCosineCount];

class Transform32Test : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { buildCosineTable(cosineTable); }
};

TEST_F(Transform32Test, CosineTableMatchesKnownEntries) {
    EXPECT_FLOAT_EQ(cosineTable[0], 0.50060302f);
    EXPECT_FLOAT_EQ(cosineTable[15], 10.190008f);
    EXPECT_FLOAT_EQ(cosineTable[16], 0.50241929f);
    EXPECT_FLOAT_EQ(cosineTable[30], 0.70710677f);
    // Group starts: 16 values for n = 16, then 8, 4, 2, 1.
    const int starts[] = {0, 16, 24, 28, 30};
    const int sizes[] = {16, 8, 4, 2, 1};
    for (int g = 0; g < 5; ++g) {
        const int n = sizes[g];
        for (int p = 0; p < n; ++p) {
            // For n = 16 and p = 0 this is 0.5 / cos(pi / 64), about 0.5006; at p = 15 the cosine
            // is near zero and the entry reaches 10.19. The exact comparison demands that each
            // entry be computed precisely enough to round to the same float.
            const float expected = static_cast<float>(0.5 / std::cos((2 * p + 1) * pi / (4 * n)));
            EXPECT_EQ(cosineTable[starts[g] + p], expected) << "n " << n << " p " << p;
        }
    }
}

// out[k] = sum x[n] cos((2n + 1) k pi / 64) in double precision.
void directTransform(const float* x, int stride, double* out) {
    for (int k = 0; k < 32; ++k) {
        double sum = 0.0;
        for (int n = 0; n < 32; ++n) {
            sum += static_cast<double>(x[n * stride]) * std::cos((2 * n + 1) * k * pi / 64.0);
        }
        out[k] = sum;
    }
}

TEST_F(Transform32Test, MatchesDirectFormulaOnRandomInput) {
    const unsigned seed = 20261215;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-32768.0f, 32768.0f);
    double worstRelative = 0.0;
    for (int trial = 0; trial < 2000; ++trial) {
        // Stride 2 reads up to index 62, hence 64 values even though stride 1 uses only the first
        // 32.
        float x[64];
        for (float& v : x) {
            v = value(rng);
        }
        const int stride = 1 + trial % 2;
        float out[32];
        double expected[32];
        transform32(cosineTable, x, stride, out);
        directTransform(x, stride, expected);
        double energy = 0.0;
        for (double e : expected) {
            energy += e * e;
        }
        // The error is measured against the RMS of all 32 outputs, since a single output can lie
        // near zero and would make its own relative error meaningless.
        const double scale = std::sqrt(energy / 32.0);
        for (int k = 0; k < 32; ++k) {
            const double relative = std::fabs(out[k] - expected[k]) / scale;
            worstRelative = std::max(worstRelative, relative);
            ASSERT_LT(relative, 1e-5) << "seed " << seed << " trial " << trial << " k " << k;
        }
    }
    // Single-precision butterflies: a few ulps of the signal level.
    EXPECT_LT(worstRelative, 1e-5);
}

TEST_F(Transform32Test, SingleImpulsesGiveCosineRows) {
    for (int n = 0; n < 32; ++n) {
        float x[32] = {};
        // An impulse at n leaves one cosine term per output, so out[k] shows the factor applied to
        // x[n] directly. out[0] is 1000 for every n, while out[1] differs with n and exposes an
        // input taken from the wrong place.
        x[n] = 1000.0f;
        float out[32];
        transform32(cosineTable, x, 1, out);
        for (int k = 0; k < 32; ++k) {
            EXPECT_NEAR(out[k], 1000.0 * std::cos((2 * n + 1) * k * pi / 64.0), 2e-3)
                << "n " << n << " k " << k;
        }
    }
}

TEST_F(Transform32Test, StrideTwoReadsOnlyEvenValues) {
    float x[64];
    float y[32];
    for (int i = 0; i < 32; ++i) {
        // The values run from -5 to 5, so one stray 1e30 would swamp any sum it entered.
        x[2 * i] = y[i] = static_cast<float>(i * 37 % 11) - 5.0f;
        x[2 * i + 1] = 1e30f; // must not be read
    }
    float a[32];
    float b[32];
    transform32(cosineTable, x, 2, a);
    transform32(cosineTable, y, 1, b);
    for (int k = 0; k < 32; ++k) {
        EXPECT_EQ(a[k], b[k]) << k;
    }
}

// Inputs for comparing variants: ordinary signal levels on even trials, values of very different
// magnitudes on odd ones, where the double-precision differences matter. Seeded.
class RandomInput {
  public:
    explicit RandomInput(unsigned seed) : rng(seed) {}
    void fill(float (&x)[64], int trial) {
        for (float& v : x) {
            // Odd trials scale by 2^-40 to 2^20, so tiny and huge values meet in one sum, and a
            // change in the order or precision of the additions can show in the result.
            v = trial % 2 ? std::ldexp(mantissa(rng), exponent(rng)) : 30000.0f * mantissa(rng);
        }
    }

  private:
    std::mt19937 rng;
    std::uniform_real_distribution<float> mantissa{-1.0f, 1.0f};
    std::uniform_int_distribution<int> exponent{-40, 20};
};

// Every variant must give the same bits as the portable one, for ordinary signals and for
// values of very different magnitudes, where the double-precision differences matter.
TEST_F(Transform32Test, VariantsAgreeBitForBit) {
    const TransformKernel avx2 = transformKernelAvx2();
    if (avx2 == nullptr) {
        GTEST_SKIP() << "no AVX2 on this machine";
    }
    const unsigned seed = 777;
    RandomInput random(seed);
    for (int trial = 0; trial < 20000; ++trial) {
        float x[64];
        random.fill(x, trial);
        // Gives strides 1, 2, 1 in turn. The period of three keeps the stride from following the
        // parity of trial, which picks the kind of input in RandomInput, so each stride meets both
        // kinds: trials 1 and 4 both use stride 2, one with mixed magnitudes and one with ordinary
        // levels.
        const int stride = 1 + trial % 3 % 2;
        float expected[32];
        float actual[32];
        transform32Portable(cosineTable, x, stride, expected);
        avx2(cosineTable, x, stride, actual);
        for (int k = 0; k < 32; ++k) {
            ASSERT_EQ(actual[k], expected[k])
                << "seed " << seed << " trial " << trial << " k " << k;
        }
    }
}

TEST_F(Transform32Test, PairVariantsMatchTwoStrideTwoTransforms) {
    const TransformPairKernel kernels[2] = {&transform32PairPortable, transformPairKernelAvx2()};
    const unsigned seed = 31337;
    RandomInput random(seed);
    for (int trial = 0; trial < 20000; ++trial) {
        float x[64];
        random.fill(x, trial);
        float expectedLeft[32];
        float expectedRight[32];
        // Left and right are interleaved, so starting at x and at x + 1 with stride 2 picks the
        // even and the odd values.
        transform32Portable(cosineTable, x, 2, expectedLeft);
        transform32Portable(cosineTable, x + 1, 2, expectedRight);
        for (TransformPairKernel kernel : kernels) {
            // Null means there is no AVX2 kernel to run; the portable pair is still tested.
            if (kernel == nullptr) {
                continue;
            }
            float left[32];
            float right[32];
            kernel(cosineTable, x, left, right);
            for (int k = 0; k < 32; ++k) {
                ASSERT_EQ(left[k], expectedLeft[k]) << "seed " << seed << " trial " << trial;
                ASSERT_EQ(right[k], expectedRight[k]) << "seed " << seed << " trial " << trial;
            }
        }
    }
}

// Two consecutive Layer III slots at once give what two single transforms give, bit for bit,
// over the same range of magnitudes as above.
TEST_F(Transform32Test, TwoSlotVariantsMatchTwoSingleTransforms) {
    const TransformTwoKernel kernels[2] = {&transform32TwoPortable, transformTwoKernelAvx2()};
    const unsigned seed = 2718;
    RandomInput random(seed);
    for (int trial = 0; trial < 20000; ++trial) {
        float x[64];
        random.fill(x, trial);
        float expectedFirst[32];
        float expectedSecond[32];
        transform32Portable(cosineTable, x, 1, expectedFirst);
        // Here the two inputs lie end to end, 32 values each, so the stride is 1 and the second
        // starts at x + 32.
        transform32Portable(cosineTable, x + 32, 1, expectedSecond);
        for (TransformTwoKernel kernel : kernels) {
            if (kernel == nullptr) {
                continue;
            }
            float first[32];
            float second[32];
            kernel(cosineTable, x, x + 32, first, second);
            for (int k = 0; k < 32; ++k) {
                ASSERT_EQ(first[k], expectedFirst[k]) << "seed " << seed << " trial " << trial;
                ASSERT_EQ(second[k], expectedSecond[k]) << "seed " << seed << " trial " << trial;
            }
        }
    }
}

} // namespace
