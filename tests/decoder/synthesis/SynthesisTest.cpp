#include "decoder/synthesis/Synthesis.h"

#include "decoder/DecoderState.h"
#include "decoder/synthesis/SynthesisWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

const double pi = 4.0 * std::atan(1.0);

// A freshly reset synthesis, as the decoder's reset and configuration leave it.
class SynthesisTest : public ::testing::Test {
  protected:
    void SetUp() override {
        state = std::make_unique<DecoderState>();
        std::memset(static_cast<void*>(state.get()), 0, sizeof(DecoderState));
        state->synthesis.cosineTablePending = true;
        resetSynthesis(*state);
    }
    std::unique_ptr<DecoderState> state;
};

// The standard's synthesis subband filter in double precision: matrixing into a 1024-value shift
// register, window D, sums of 16. Returns S_0..S_31 of each slot, before any rounding.
class ReferenceFilter {
  public:
    ReferenceFilter() : v(1024, 0.0) {
        for (int j = 0; j < 512; ++j) {
            d[j] = windowD(j);
        }
    }
    void slot(const double* subbands, double* s) {
        for (int i = 1023; i >= 64; --i) {
            v[i] = v[i - 64];
        }
        for (int i = 0; i < 64; ++i) {
            double sum = 0.0;
            for (int k = 0; k < 32; ++k) {
                sum += std::cos((16 + i) * (2 * k + 1) * pi / 64.0) * subbands[k];
            }
            v[i] = sum;
        }
        double u[512];
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 32; ++j) {
                u[64 * i + j] = v[128 * i + j];
                u[64 * i + 32 + j] = v[128 * i + 96 + j];
            }
        }
        for (int j = 0; j < 32; ++j) {
            double sum = 0.0;
            for (int i = 0; i < 16; ++i) {
                sum += u[j + 32 * i] * d[j + 32 * i];
            }
            s[j] = sum;
        }
    }

  private:
    // D[i] recovered from the window table: entry 16j + m = -D[j + 32m], 256 + k = D[48 + 64k].
    static double windowD(int i) {
        const int j = i % 32;
        const int m = i / 32;
        if (j < 16) {
            return -static_cast<double>(synthesisWindowTable[16 * j + m]);
        }
        if (j == 16) {
            return m % 2 == 0 ? 0.0 : static_cast<double>(synthesisWindowTable[256 + m / 2]);
        }
        // D is odd-symmetric about 256 apart from its first row: D[i] = -D[512 - i].
        return -windowD(512 - i);
    }
    std::vector<double> v;
    double d[512];
};

// Our samples must be the truncated negation of the standard's output, up to float rounding.
TEST_F(SynthesisTest, MonoMatchesTheStandardFilterNegated) {
    const unsigned seed = 1234;
    std::mt19937 rng(seed);
    std::normal_distribution<float> value(0.0f, 300.0f);
    ReferenceFilter reference;
    std::vector<float> slots(36 * 64);
    std::vector<std::int16_t> pcm(36 * 32);
    double worst = 0.0;
    int exact = 0;
    for (int frame = 0; frame < 6; ++frame) {
        for (float& x : slots) {
            x = value(rng);
        }
        synthesizeMono(*state, slots.data(), pcm.data(), 36);
        for (int t = 0; t < 36; ++t) {
            double subbands[32];
            for (int k = 0; k < 32; ++k) {
                subbands[k] = slots[64 * t + k];
            }
            double s[32];
            reference.slot(subbands, s);
            for (int j = 0; j < 32; ++j) {
                const double expected = -s[j];
                ASSERT_LT(std::fabs(expected), 32767.0) << "test signal too loud";
                const double diff = pcm[32 * t + j] - expected;
                worst = std::max(worst, std::fabs(diff));
                ASSERT_LT(std::fabs(diff), 1.01)
                    << "seed " << seed << " frame " << frame << " slot " << t << " j " << j;
                exact += pcm[32 * t + j] == static_cast<int>(std::trunc(expected)) ? 1 : 0;
            }
        }
    }
    // Truncation is toward zero: nearly every sample equals the truncated reference value.
    EXPECT_GT(exact, 6 * 36 * 32 * 99 / 100);
    EXPECT_LT(worst, 1.01);
}

TEST_F(SynthesisTest, ZeroInputGivesSilence) {
    std::vector<float> slots(36 * 64, 0.0f);
    std::vector<std::int16_t> pcm(36 * 64, 777);
    synthesizeStereo(*state, slots.data(), pcm.data(), 36);
    for (std::int16_t s : pcm) {
        ASSERT_EQ(s, 0);
    }
}

// A constant in subband 0 settles, after 16 slots, to its negated value on every sample.
TEST_F(SynthesisTest, ConstantSubbandZeroSettlesNegated) {
    const struct {
        float level;
        int expected;
    } cases[] = {{1000.0f, -1000}, {40000.0f, -32768}, {-1000.0f, 1000}};
    for (const auto& c : cases) {
        SetUp();
        std::vector<float> slots(16 * 64, 0.0f);
        for (int t = 0; t < 16; ++t) {
            slots[64 * t] = c.level;
        }
        std::vector<std::int16_t> pcm(16 * 32);
        synthesizeMono(*state, slots.data(), pcm.data(), 16);
        for (int j = 0; j < 32; ++j) {
            // Float rounding may leave the sum a hair short of the level; truncation then
            // gives one step toward zero.
            EXPECT_NEAR(pcm[15 * 32 + j], c.expected, c.expected == -32768 ? 0 : 1)
                << c.level << " j " << j;
        }
    }
}

TEST_F(SynthesisTest, PositionWrapsAfterSixteenSlots) {
    std::vector<float> slots(17 * 64, 0.0f);
    std::vector<std::int16_t> pcm(17 * 32);
    synthesizeMono(*state, slots.data(), pcm.data(), 1);
    EXPECT_EQ(state->synthesis.ringPosition[0], 480);
    synthesizeMono(*state, slots.data(), pcm.data(), 15);
    EXPECT_EQ(state->synthesis.ringPosition[0], 0);
    // The 17th slot overwrites what the 1st wrote.
    slots[0] = 500.0f;
    synthesizeMono(*state, slots.data(), pcm.data(), 1);
    EXPECT_NE(state->synthesis.ring[0][1], 0.0f);
    EXPECT_EQ(state->synthesis.ring[0][synthesisRingSize + 1], state->synthesis.ring[0][1]);
}

TEST_F(SynthesisTest, MonoIgnoresTheUpperHalfOfEachLayer2Slot) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> value(-5000.0f, 5000.0f);
    std::vector<float> clean(36 * 64, 0.0f);
    for (int t = 0; t < 36; ++t) {
        for (int k = 0; k < 32; ++k) {
            clean[64 * t + k] = value(rng);
        }
    }
    std::vector<float> noisy = clean;
    for (int t = 0; t < 36; ++t) {
        for (int k = 32; k < 64; ++k) {
            noisy[64 * t + k] = 1e20f;
        }
    }
    std::vector<std::int16_t> a(36 * 32);
    std::vector<std::int16_t> b(36 * 32);
    synthesizeMono(*state, clean.data(), a.data(), 36);
    SetUp();
    synthesizeMono(*state, noisy.data(), b.data(), 36);
    EXPECT_EQ(a, b);
}

// Layer II stereo: channel c of subband s is value 2s + c; one shared position steps once per
// slot; channel 0 lands on even, channel 1 on odd samples.
TEST_F(SynthesisTest, Layer2StereoMatchesTwoMonoChannels) {
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> value(-5000.0f, 5000.0f);
    std::vector<float> stereo(36 * 64);
    std::vector<float> left(36 * 64, 0.0f);
    std::vector<float> right(36 * 64, 0.0f);
    for (int t = 0; t < 36; ++t) {
        for (int s = 0; s < 32; ++s) {
            left[64 * t + s] = stereo[64 * t + 2 * s] = value(rng);
            right[64 * t + s] = stereo[64 * t + 2 * s + 1] = value(rng);
        }
    }
    std::vector<std::int16_t> pcm(36 * 64);
    synthesizeStereo(*state, stereo.data(), pcm.data(), 35);
    EXPECT_EQ(state->synthesis.ringPosition[0], (512 - 35 * 32 % 512) % 512);
    EXPECT_EQ(state->synthesis.ringPosition[1], 0);

    std::vector<std::int16_t> l(36 * 32);
    std::vector<std::int16_t> r(36 * 32);
    SetUp();
    synthesizeMono(*state, left.data(), l.data(), 35);
    SetUp();
    synthesizeMono(*state, right.data(), r.data(), 35);
    for (int i = 0; i < 35 * 32; ++i) {
        ASSERT_EQ(pcm[2 * i], l[i]) << i;
        ASSERT_EQ(pcm[2 * i + 1], r[i]) << i;
    }
}

// Layer III stereo: each call advances its own ring and position and writes its own samples.
TEST_F(SynthesisTest, Layer3StereoChannelsAdvanceIndependently) {
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> value(-5000.0f, 5000.0f);
    std::vector<float> granule(18 * 32);
    for (float& x : granule) {
        x = value(rng);
    }
    std::vector<std::int16_t> pcm(18 * 64, 4321);
    synthesizeGranuleStereo(*state, granule.data(), pcm.data(), 1);
    EXPECT_EQ(state->synthesis.ringPosition[0], 0);
    EXPECT_EQ(state->synthesis.ringPosition[1], (512 - 18 * 32) & 511);
    for (float v : state->synthesis.ring[0]) {
        ASSERT_EQ(v, 0.0f);
    }
    for (int i = 0; i < 18 * 32; ++i) {
        ASSERT_EQ(pcm[2 * i], 4321) << i;
    }

    // Channel 1's samples equal a mono run over the same granule.
    std::vector<std::int16_t> mono(18 * 32);
    SetUp();
    synthesizeGranuleMono(*state, granule.data(), mono.data(), 7);
    for (int i = 0; i < 18 * 32; ++i) {
        ASSERT_EQ(pcm[2 * i + 1], mono[i]) << i;
    }
    EXPECT_EQ(state->synthesis.ringPosition[0], (512 - 18 * 32) & 511);
}

TEST_F(SynthesisTest, ResetEmptiesTheRingsAndKeepsTheCosineTable) {
    std::vector<float> slots(36 * 64, 1000.0f);
    std::vector<std::int16_t> pcm(36 * 64);
    synthesizeStereo(*state, slots.data(), pcm.data(), 5);
    const float c0 = state->synthesis.cosineTable[0];
    EXPECT_FALSE(state->synthesis.cosineTablePending);
    resetSynthesis(*state);
    EXPECT_EQ(state->synthesis.cosineTable[0], c0);
    EXPECT_EQ(state->synthesis.ringPosition[0], 0);
    EXPECT_EQ(state->synthesis.ringPosition[1], 0);
    for (const auto& ring : state->synthesis.ring) {
        for (float v : ring) {
            ASSERT_EQ(v, 0.0f);
        }
    }
}

} // namespace
