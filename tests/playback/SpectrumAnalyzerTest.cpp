#include "playback/SpectrumAnalyzer.h"

#include "decoder/synthesis/CpuPath.h"
#include "playback/SpectrumBands.h"

#include <gtest/gtest.h>

#include <bit>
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

// The stages share one table at strides; each stage's twiddles must still be, to the bit, those
// of its own angles 2 pi j / 2^s: every transformed bit depends on them.
TEST(SpectrumAnalyzerTables, EveryStageGetsTheTwiddlesOfItsOwnAngles) {
    const double pi = 2.0 * std::asin(1.0);
    for (int n : {2, 64, 8192}) {
        SpectrumAnalyzer a;
        ASSERT_TRUE(a.create(n));
        for (int s = 1; s <= a.stageCount; ++s) {
            const int span = 1 << s;
            for (int j = 0; j < span / 2; ++j) {
                const double angle = 2.0 * pi * j / span;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(a.stageTwiddles(s)[j].re),
                          std::bit_cast<std::uint64_t>(std::cos(angle)))
                    << n << " stage " << s << " j " << j;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(a.stageTwiddles(s)[j].im),
                          std::bit_cast<std::uint64_t>(-std::sin(angle)))
                    << n << " stage " << s << " j " << j;
            }
        }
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

namespace {

// The bands' use: only some bins are read after the transform. Those must be exactly what the
// full transform gives, for any set of bins (repeats, neighbours, both ends, one alone).
TEST(SpectrumAnalyzerTransformBins, WantedBinsMatchTheFullTransformBitForBit) {
    struct Case {
        int length;
        std::vector<std::uint32_t> bins;
    };
    const Case cases[] = {
        {8192, {7, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 24, 27, 2972}},
        {8192, {0}},
        {8192, {8191}},
        {8192, {4095, 4096, 4097}},
        {64, {0, 1, 2, 3, 5, 8, 13, 21, 34, 55, 63}},
        {64, {}},
        {2, {1}},
    };
    for (const Case& c : cases) {
        const std::vector<double> x = randomSignal(c.length, static_cast<unsigned>(c.length));
        SpectrumAnalyzer full;
        SpectrumAnalyzer pruned;
        ASSERT_TRUE(full.create(c.length));
        ASSERT_TRUE(pruned.create(c.length));
        full.feed(x.data(), c.length);
        full.transform();
        // Twice: the second run reuses the plan made by the first.
        for (int run = 0; run < 2; ++run) {
            pruned.feed(x.data(), c.length);
            ASSERT_TRUE(pruned.transformBins(c.bins)) << c.length;
            for (const std::uint32_t bin : c.bins) {
                EXPECT_EQ(pruned.work[bin].re, full.work[bin].re) << c.length << " bin " << bin;
                EXPECT_EQ(pruned.work[bin].im, full.work[bin].im) << c.length << " bin " << bin;
            }
        }
    }
}

TEST(SpectrumAnalyzerTransformBins, RefusesBinsItCannotTake) {
    SpectrumAnalyzer a;
    ASSERT_TRUE(a.create(64));
    const std::vector<std::uint32_t> outside = {3, 64};
    EXPECT_FALSE(a.transformBins(outside));
    const std::vector<std::uint32_t> tooMany(SpectrumAnalyzer::kMaxWantedBins + 1, 1);
    EXPECT_FALSE(a.transformBins(tooMany));
    SpectrumAnalyzer notCreated;
    const std::vector<std::uint32_t> one = {1};
    EXPECT_FALSE(notCreated.transformBins(one));
}

} // namespace

namespace {

// push leaves loading the work array to the transform; what comes out must not differ from
// feeding, and a clearWork in between still wins (a reset shows silence until new samples).
TEST(SpectrumAnalyzerPush, TransformsWhatFeedingWouldAndYieldsToClearWork) {
    const std::vector<double> x = randomSignal(64, 11);
    const std::vector<double> y = randomSignal(20, 12);
    SpectrumAnalyzer fed;
    SpectrumAnalyzer pushed;
    ASSERT_TRUE(fed.create(64));
    ASSERT_TRUE(pushed.create(64));
    fed.feed(x.data(), 64);
    fed.feed(y.data(), 20);
    fed.transform();
    pushed.push(x.data(), 64);
    pushed.push(y.data(), 20);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(pushed.history[i], fed.history[i]) << i;
    }
    pushed.transform();
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(pushed.work[k].re, fed.work[k].re) << k;
        EXPECT_EQ(pushed.work[k].im, fed.work[k].im) << k;
    }

    pushed.push(y.data(), 20);
    pushed.clearWork();
    pushed.transform();
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(pushed.magnitude(k), 0.0) << k;
    }
}

} // namespace

namespace {

// The signals the variants are compared on: the player's own (16-bit sample averages), any
// doubles, and ones whose transforms cancel to exact zeros, where only the zero's sign can differ.
enum class Signal { Samples16, AnyDoubles, Cancelling, NegativeZeros };
const char* const kSignalNames[] = {"16-bit samples", "any doubles", "cancelling", "-0 only"};

std::vector<double> makeSignal(Signal kind, int n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) {
        switch (kind) {
        case Signal::Samples16:
            x[i] = static_cast<double>(static_cast<int>(random() % 65536) - 32768);
            break;
        case Signal::AnyDoubles:
            x[i] = std::ldexp(static_cast<double>(random()) - 2147483648.0, -20 + i % 40);
            break;
        case Signal::Cancelling:
            x[i] = (i % 4 == 3) ? -0.0 : (i % 2 == 0 ? 1.0 : -1.0);
            break;
        case Signal::NegativeZeros:
            x[i] = -0.0;
            break;
        }
    }
    return x;
}

// Index of the first entry whose bits differ (so -0 against +0 counts), or -1.
int firstDifferentBits(const SpectrumAnalyzer& a, const SpectrumAnalyzer& b) {
    for (int k = 0; k < a.transformLength; ++k) {
        if (std::bit_cast<std::uint64_t>(a.work[k].re) !=
                std::bit_cast<std::uint64_t>(b.work[k].re) ||
            std::bit_cast<std::uint64_t>(a.work[k].im) !=
                std::bit_cast<std::uint64_t>(b.work[k].im)) {
            return k;
        }
    }
    return -1;
}

// The bins the player's bands read at `rate` for a transform of `length`.
std::vector<std::uint32_t> playerBins(std::uint32_t rate, int length) {
    SpectrumBands bands;
    initSpectrumBands(bands);
    const BandBins bins = bandBins(bands, rate, length);
    return {bins.span().begin(), bins.span().end()};
}

// The AVX2 butterflies leave the work array bit for bit as the portable ones do: every entry,
// not only the wanted bins (both skip the same butterflies), at every length from the smallest,
// where the first stages are whole blocks, to the player's.
TEST(SpectrumAnalyzerVariants, Avx2GivesThePortableBitsInEveryEntry) {
    if (detectCpuLevel() < CpuLevel::Avx2) {
        GTEST_SKIP() << "no AVX2 on this machine: only the portable butterflies can run";
    }
    struct Case {
        int length;
        bool pruned; // transformBins with `bins`, else the full transform
        std::vector<std::uint32_t> bins;
    };
    const Case cases[] = {
        {2, false, {}},
        {4, false, {}},
        {8, false, {}},
        {16, false, {}},
        {512, false, {}},
        {8192, false, {}},
        {2, true, {1}},
        {4, true, {0, 3}},
        {8, true, {6}},
        {1024, true, {1, 2, 3, 500, 1023}},
        {8192, true, playerBins(44100, 8192)},
        {8192, true, playerBins(48000, 8192)},
        {8192, true, playerBins(22050, 8192)}, // the upper bands mirrored above N / 2
        {8192, true, {8191}},
    };
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (const Case& c : cases) {
        for (const Signal kind :
             {Signal::Samples16, Signal::AnyDoubles, Signal::Cancelling, Signal::NegativeZeros}) {
            SCOPED_TRACE("length " + std::to_string(c.length) + (c.pruned ? " pruned" : " full") +
                         " signal " + kSignalNames[static_cast<int>(kind)]);
            const std::vector<double> x = makeSignal(kind, c.length, seed);
            SpectrumAnalyzer portable;
            SpectrumAnalyzer avx2;
            ASSERT_TRUE(portable.create(c.length));
            ASSERT_TRUE(avx2.create(c.length));
            ASSERT_TRUE(portable.useCpuLevel(CpuLevel::Baseline));
            ASSERT_TRUE(avx2.useCpuLevel(CpuLevel::Avx2));
            portable.feed(x.data(), c.length);
            avx2.feed(x.data(), c.length);
            if (c.pruned) {
                ASSERT_TRUE(portable.transformBins(c.bins));
                ASSERT_TRUE(avx2.transformBins(c.bins));
            } else {
                portable.transform();
                avx2.transform();
            }
            const int k = firstDifferentBits(portable, avx2);
            EXPECT_EQ(k, -1) << "entry " << k << ": " << portable.work[k].re << " "
                             << portable.work[k].im << " against " << avx2.work[k].re << " "
                             << avx2.work[k].im;
        }
    }
}

TEST(SpectrumAnalyzerVariants, RefusesALevelThisProcessorLacks) {
    SpectrumAnalyzer a;
    ASSERT_TRUE(a.create(64));
    EXPECT_TRUE(a.useCpuLevel(CpuLevel::Baseline));
    const auto beyond = static_cast<CpuLevel>(static_cast<int>(detectCpuLevel()) + 1);
    EXPECT_FALSE(a.useCpuLevel(beyond));
}

} // namespace

namespace {

// The history is a ring: whatever sizes the buffers come in (empty, wrapping round the ring's
// end, the whole length, longer), the transform takes the last N samples pushed, oldest first,
// as a plainly shifted copy of them has them. On every CPU path, whole and pruned.
TEST(SpectrumAnalyzerPush, TransformsThePlainHistoryWhateverTheBufferSizes) {
    constexpr int n = 8192;
    const int sizes[] = {0, 1, 8191, 7, 2900, 2900, 4097, 0, 8192, 2900, 9000, -3, 100, 8092, 3};
    const std::vector<std::uint32_t> bins = playerBins(44100, n);
    for (const CpuLevel level : {CpuLevel::Baseline, CpuLevel::Avx2}) {
        if (level > detectCpuLevel()) {
            continue;
        }
        SCOPED_TRACE("level " + std::to_string(static_cast<int>(level)));
        SpectrumAnalyzer ring;
        ASSERT_TRUE(ring.create(n));
        ASSERT_TRUE(ring.useCpuLevel(level));
        std::vector<double> plain(n, 0.0);
        unsigned seed = 1;
        for (const int size : sizes) {
            SCOPED_TRACE("after a push of " + std::to_string(size));
            const std::vector<double> buffer =
                makeSignal(Signal::AnyDoubles, size > 0 ? size : 0, ++seed);
            ring.push(buffer.data(), size);
            if (size >= n) {
                plain.assign(buffer.begin(), buffer.begin() + n);
            } else if (size > 0) {
                plain.erase(plain.begin(), plain.begin() + size);
                plain.insert(plain.end(), buffer.begin(), buffer.end());
            }
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(ring.history[i], plain[i]) << i;
            }
            SpectrumAnalyzer reference;
            ASSERT_TRUE(reference.create(n));
            ASSERT_TRUE(reference.useCpuLevel(CpuLevel::Baseline));
            reference.feed(plain.data(), n);
            reference.transform();
            if (seed % 2 == 0) {
                ring.transform();
                const int k = firstDifferentBits(ring, reference);
                EXPECT_EQ(k, -1) << "entry " << k;
            } else {
                ASSERT_TRUE(ring.transformBins(bins));
                for (const std::uint32_t bin : bins) {
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(ring.work[bin].re),
                              std::bit_cast<std::uint64_t>(reference.work[bin].re))
                        << "bin " << bin;
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(ring.work[bin].im),
                              std::bit_cast<std::uint64_t>(reference.work[bin].im))
                        << "bin " << bin;
                }
            }
        }
    }
}

} // namespace
