/*
 * Checks the synthesis window coefficients as exact multiples of 2^-16, against a decimal table
 * read from a data file, and in the rearranged layout of the kernel. The flat table keeps -D[j +
 * 32m] at 16j + m for j = 0..15 and D[48 + 64k] at 256 + k, and the tests index it on that basis.
 * The data-file test skips itself when the shared data is absent; the others need no file.
 */
#include "decoder/synthesis/SynthesisWindow.h"
#include "tests/support/SharedData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(SynthesisWindowTest, TellingRowsInUnitsOfTwoToTheMinus16) {
    const int first[16] = {0,      29,     -213,  459,   -2037, 5153, -6574, 37489,
                           -75038, -37489, -6574, -5153, -2037, -459, -213,  -29};
    const int second[16] = {1,      31,     -218,  519,   -2000, 5517, -5959, 39336,
                            -74992, -35640, -7134, -4788, -2063, -401, -208,  -26};
    const int tail[8] = {-104, -1567, -9727, -64019, 9975, 45, -146, 5};
    for (int m = 0; m < 16; ++m) {
        // Scaling by a power of two is exact in float, so equality can be demanded: entry 1 is 29
        // / 65536, about 0.000442505.
        EXPECT_EQ(synthesisWindowTable[m] * 65536.0f, static_cast<float>(first[m])) << m;
        EXPECT_EQ(synthesisWindowTable[16 + m] * 65536.0f, static_cast<float>(second[m])) << m;
    }
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(synthesisWindowTable[256 + k] * 65536.0f, static_cast<float>(tail[k])) << k;
    }
}

TEST(SynthesisWindowTest, EveryEntryIsAWholeNumberOfUnits) {
    for (int i = 0; i < synthesisWindowSize; ++i) {
        const float units = synthesisWindowTable[i] * 65536.0f;
        EXPECT_EQ(units, std::trunc(units)) << i;
    }
}

// Every entry within one unit of the ninth decimal of the standard's tabulated D value.
TEST(SynthesisWindowTest, AgreesWithTheStandardsDecimalTable) {
    if (!sharedDataPresent()) {
        GTEST_SKIP() << sharedAbsentMessage();
    }
    std::ifstream in(TUNPAK_TABLES_DIR "/synthesis-window.txt");
    ASSERT_TRUE(in) << "no window table at " TUNPAK_TABLES_DIR;
    std::vector<double> d(512, 0.0);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        int i = 0;
        double value = 0.0;
        fields >> i >> value;
        ASSERT_TRUE(i >= 0 && i < 512) << line;
        d[i] = value;
        ++count;
    }
    // A shorter file would leave zeros in d, so the count is checked before comparing.
    ASSERT_EQ(count, 512);
    for (int j = 0; j < 16; ++j) {
        for (int m = 0; m < 16; ++m) {
            EXPECT_NEAR(synthesisWindowTable[16 * j + m], -d[j + 32 * m], 1e-9) << j << " " << m;
        }
    }
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(synthesisWindowTable[256 + k], d[48 + 64 * k], 1e-9) << k;
    }
}

TEST(SynthesisWindowTest, KernelLayoutHoldsTheSameCoefficients) {
    const SynthesisWindowKernel& w = synthesisWindowKernel;
    for (int k = 0; k < 8; ++k) {
        for (int j = 0; j < 16; ++j) {
            // Four neighbouring samples share a group, so j = 6 is lane 2 of group 1. Even m go to
            // first, odd m to second with the sign flipped.
            EXPECT_EQ(w.first[j / 4][k][j % 4], synthesisWindowTable[16 * j + 2 * k]);
            EXPECT_EQ(w.second[j / 4][k][j % 4], -synthesisWindowTable[16 * j + 2 * k + 1]);
        }
        EXPECT_EQ(w.first[4][k][0], synthesisWindowTable[256 + k]);
        EXPECT_EQ(w.second[4][k][0], 0.0);
        // Samples 17..31 have no rows of their own in the flat table; they reread those of 15..1
        // backwards. Sample 17 with k = 0 takes entries 255 and 254, the last two of row 15.
        for (int i = 0; i < 15; ++i) {
            const int j = 17 + i;
            EXPECT_EQ(w.first[j / 4][k][j % 4], synthesisWindowTable[255 - 16 * i - 2 * k]);
            EXPECT_EQ(w.second[j / 4][k][j % 4], synthesisWindowTable[254 - 16 * i - 2 * k]);
        }
    }
}

} // namespace
