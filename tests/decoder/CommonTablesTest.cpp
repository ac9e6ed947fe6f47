/*
 * Checks the lookup tables that buildCommonTables writes into a decoder state, and the
 * subbandLimit function. The fixture creates a new state and fills its tables before each of its
 * tests, so they do not depend on one another. Tables are compared both with hand-picked values
 * and with the rule behind them: a division by the level count, a halving every three steps, or
 * digits put back together into their code.
 */
#include "decoder/CommonTables.h"

#include "Layer2TestSupport.h"
#include "decoder/DecoderSetup.h"

#include <gtest/gtest.h>

namespace {

using layer2test::newDecoder;

class CommonTablesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        state = newDecoder();
        buildCommonTables(*state);
    }
    std::unique_ptr<DecoderState> state;
};

TEST_F(CommonTablesTest, LevelScaleIsTwoOverLevels) {
    EXPECT_EQ(state->levelScale[0], 0.0f);
    EXPECT_FLOAT_EQ(state->levelScale[1], 0.6666667f);
    // This is 2 / 65535.
    EXPECT_FLOAT_EQ(state->levelScale[17], 3.0518044e-5f);
    for (int c = 1; c < 18; ++c) {
        // The division is done in double and narrowed once; EXPECT_EQ allows no rounding
        // difference.
        EXPECT_EQ(state->levelScale[c], static_cast<float>(2.0 / layer2Levels[c])) << c;
    }
}

TEST_F(CommonTablesTest, ScaleFactorsKnownValues) {
    const struct {
        int index;
        float value;
    } cases[] = {{0, 65536.0f}, {1, 52015.957f},    {2, 41285.094f},
                 {3, 32768.0f}, {62, 0.039372534f}, {63, 0.03125f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(state->scaleFactorTable[c.index], c.value) << c.index;
    }
    // Every third step halves exactly.
    for (int k = 0; k < 64; k += 3) {
        // k is a multiple of 3, so -k / 3 loses nothing: k = 63 gives 2^16 * 2^-21 = 0.03125.
        EXPECT_EQ(state->scaleFactorTable[k], std::ldexp(65536.0f, -k / 3)) << k;
    }
}

TEST_F(CommonTablesTest, GroupingTablesKnownCodes) {
    // A code splits into three digits in base 3, 5 or 9, lowest first, less 1, 2 or 4. Anything
    // above the third digit is dropped: 31 is 1 + 3 * 1 + 9 * 0 + 27, giving 0, 0, -1.
    const struct {
        const char* table;
        int code;
        int expected[3];
    } cases[] = {{"3", 0, {-1, -1, -1}},  {"3", 13, {0, 0, 0}},   {"3", 26, {1, 1, 1}},
                 {"3", 27, {-1, -1, -1}}, {"3", 31, {0, 0, -1}},  {"3", 5, {1, 0, -1}},
                 {"5", 124, {2, 2, 2}},   {"5", 0, {-2, -2, -2}}, {"5", 7, {0, -1, -2}},
                 {"9", 1023, {2, 1, -1}}, {"9", 728, {4, 4, 4}},  {"9", 9, {-4, -3, -4}}};
    for (const auto& c : cases) {
        for (int j = 0; j < 3; ++j) {
            int value = 0;
            switch (c.table[0]) {
            case '3':
                value = state->grouping3[c.code][j];
                break;
            case '5':
                value = state->grouping5[c.code][j];
                break;
            default:
                value = state->grouping9[c.code][j];
                break;
            }
            EXPECT_EQ(value, c.expected[j])
                << "grouping" << c.table << "[" << c.code << "][" << j << "]";
        }
    }
}

// Codes inside the standard's range give back their digits, first sample least significant.
TEST_F(CommonTablesTest, GroupingTablesInvertTheStandardGrouping) {
    for (int code = 0; code < 27; ++code) {
        const auto& g = state->grouping3[code];
        EXPECT_EQ((g[0] + 1) + 3 * (g[1] + 1) + 9 * (g[2] + 1), code);
    }
    for (int code = 0; code < 125; ++code) {
        const auto& g = state->grouping5[code];
        EXPECT_EQ((g[0] + 2) + 5 * (g[1] + 2) + 25 * (g[2] + 2), code);
    }
    for (int code = 0; code < 729; ++code) {
        const auto& g = state->grouping9[code];
        EXPECT_EQ((g[0] + 4) + 9 * (g[1] + 4) + 81 * (g[2] + 4), code);
    }
}

TEST(SubbandLimitTest, ThirtyOneAtEveryRate) {
    // At 48000 the formula below gives (24000 * 64 + 24000) / 48000 = 32, which the cap lowers to
    // 31.
    for (int rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}) {
        EXPECT_EQ(subbandLimit(rate), 31) << rate;
    }
    // Below the cap the rounding formula shows: (24000 * 64 + 48000) / 96000 = 16.
    EXPECT_EQ(subbandLimit(96000), 16);
}

} // namespace
