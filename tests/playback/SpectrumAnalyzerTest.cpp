#include "playback/SpectrumAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// X[k] = sum x[n] e^(-2 pi i k n / N), straight from the definition.
SpectrumAnalyzer::Complex directDft(const std::vector<double>& x, int k) {
    const double pi = 2.0 * std::asin(1.0);
    const int n = static_cast<int>(x.size());
    long double re = 0;
    long double im = 0;
    for (int t = 0; t < n; ++t) {
        // Reduce k t modulo N first so the angle stays small and exact.
        const double angle =
            2.0 * pi * static_cast<double>((static_cast<long long>(k) * t) % n) / n;
        re += x[t] * std::cos(angle);
        im -= x[t] * std::sin(angle);
    }
    return {static_cast<double>(re), static_cast<double>(im)};
}

std::vector<double> randomSignal(int n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> sample(-32768.0, 32767.0);
    std::vector<double> x(n);
    for (double& v : x) {
        v = sample(random);
    }
    return x;
}

TEST(SpectrumAnalyzerTables, For8192) {
    SpectrumAnalyzer a;
    ASSERT_TRUE(a.create(8192));
    EXPECT_EQ(a.transformLength, 8192);
    EXPECT_EQ(a.stageCount, 13);
    EXPECT_DOUBLE_EQ(a.scale, 90.50966799187809);
    EXPECT_EQ(a.bitReverse[0], 0);
    EXPECT_EQ(a.bitReverse[1], 4096);
    EXPECT_EQ(a.bitReverse[2], 2048);
    EXPECT_EQ(a.bitReverse[3], 6144);
    EXPECT_EQ(a.bitReverse[8191], 8191);
    std::vector<bool> seen(8192);
    for (int i = 0; i < 8192; ++i) {
        ASSERT_EQ(a.bitReverse[a.bitReverse[i]], i) << i;
        seen[a.bitReverse[i]] = true;
    }
    for (int i = 0; i < 8192; ++i) {
        ASSERT_TRUE(seen[i]) << i;
    }
    // Stage 13, entry 2048: a quarter turn.
    EXPECT_NEAR(a.stageTwiddles(13)[2048].re, 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(a.stageTwiddles(13)[2048].im, -1.0);
    for (int i = 0; i < 8192; ++i) {
        ASSERT_EQ(a.history[i], 0.0);
    }
}

TEST(SpectrumAnalyzerTables, RefusesLengthsThatAreNotPowersOfTwo) {
    SpectrumAnalyzer a;
    EXPECT_FALSE(a.create(0));
    EXPECT_FALSE(a.create(1000));
    EXPECT_FALSE(a.create(-8));
}

TEST(SpectrumAnalyzerTransform, MatchesTheDirectDftOnEveryBin) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (int n : {2, 8, 256}) {
        SpectrumAnalyzer a;
        ASSERT_TRUE(a.create(n));
        const std::vector<double> x = randomSignal(n, seed);
        a.feed(x.data(), n);
        a.transform();
        for (int k = 0; k < n; ++k) {
            const SpectrumAnalyzer::Complex want = directDft(x, k);
            ASSERT_NEAR(a.work[k].re, want.re, 1e-6 * n) << n << " bin " << k;
            ASSERT_NEAR(a.work[k].im, want.im, 1e-6 * n) << n << " bin " << k;
            ASSERT_NEAR(a.magnitude(k), std::hypot(want.re, want.im) / std::sqrt(n), 1e-6 * n);
        }
    }
}

TEST(SpectrumAnalyzerTransform, MatchesTheDirectDftAt8192) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    SpectrumAnalyzer a;
    ASSERT_TRUE(a.create(8192));
    const std::vector<double> x = randomSignal(8192, seed);
    a.feed(x.data(), 8192);
    a.transform();
    for (int k : {0, 1, 7, 2972, 4095, 4096, 4097, 8191}) {
        const SpectrumAnalyzer::Complex want = directDft(x, k);
        EXPECT_NEAR(a.work[k].re, want.re, 1e-3) << k;
        EXPECT_NEAR(a.work[k].im, want.im, 1e-3) << k;
    }
}

TEST(SpectrumAnalyzerFeed, ShiftsTheHistoryByTheNewSamples) {
    SpectrumAnalyzer a;
    ASSERT_TRUE(a.create(8192));
    std::vector<double> first(8192);
    for (int i = 0; i < 8192; ++i) {
        first[i] = i;
    }
    a.feed(first.data(), 8192);
    std::vector<double> next(3298, -1.0);
    a.feed(next.data(), 3298); // a buffer of 3298 stereo frames
    EXPECT_EQ(a.history[0], 3298.0);
    EXPECT_EQ(a.history[8191 - 3298], 8191.0);
    EXPECT_EQ(a.history[8192 - 3298], -1.0);
    EXPECT_EQ(a.history[8191], -1.0);
    // The work array holds the history in bit-reversed order.
    EXPECT_EQ(a.work[a.bitReverse[0]].re, 3298.0);
    EXPECT_EQ(a.work[a.bitReverse[8191]].re, -1.0);
    EXPECT_EQ(a.work[a.bitReverse[5]].im, 0.0);
}

TEST(SpectrumAnalyzerFeed, KeepsTheFirstSamplesOfALongerBlock) {
    SpectrumAnalyzer a;
    ASSERT_TRUE(a.create(8));
    const double samples[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    a.feed(samples, 10);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(a.history[i], i + 1.0);
    }
    a.feed(samples, 0); // nothing new: the history stays
    EXPECT_EQ(a.history[7], 8.0);
}

TEST(SpectrumAnalyzerClear, EmptiesTheWorkButKeepsTheHistory) {
    SpectrumAnalyzer a;
    ASSERT_TRUE(a.create(64));
    const std::vector<double> x = randomSignal(64, 7);
    a.feed(x.data(), 64);
    a.transform();
    a.clearWork();
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(a.magnitude(k), 0.0);
        EXPECT_EQ(a.history[k], x[k]);
    }
}

TEST(SpectrumAnalyzerMagnitude, IsZeroOutsideTheTransform) {
    SpectrumAnalyzer a;
    ASSERT_TRUE(a.create(64));
    std::vector<double> ones(64, 1.0);
    a.feed(ones.data(), 64);
    a.transform();
    EXPECT_DOUBLE_EQ(a.magnitude(0), 64.0 / 8.0);
    EXPECT_EQ(a.magnitude(64), 0.0);
    EXPECT_EQ(a.magnitude(-1), 0.0);
}

} // namespace
