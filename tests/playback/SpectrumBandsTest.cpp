/*
 * Checks the 80 spectrum bands from frequency table to bar heights and falling peak markers. The
 * simpler tests write magnitudes straight into the analyser's work array, or run a sine through
 * it, then call applyBandMagnitudes and updatePeakLevels on the shared band state. The later ones
 * go through updateBandLevels with a playing Player on a fake device, where played buffers raise a
 * data-ready flag and a transform takes it down again. State carries over between calls, so the
 * order of updates within a test matters.
 */
#include "playback/SpectrumBands.h"

#include "playback/Player.h"
#include "playback/SpectrumAnalyzer.h"
#include "tests/playback/PlayerTestPeer.h"
#include "tests/playback/TestTracks.h"
#include "tests/support/FakePlayerListener.h"
#include "tests/support/FakeWaveOut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Neighbours differ by a factor of 400^(1/79), about 1.0788, and fractions are cut off, not
// rounded: the third entry is 40 * 1.0788^2 = 46.55, stored as 46.
constexpr int kBandTable[80] = {
    40,   43,   46,   50,    54,    58,    63,    68,    73,    79,   85,   92,   99,   107,
    115,  124,  134,  145,   156,   168,   182,   196,   212,   228,  246,  266,  287,  310,
    334,  360,  389,  419,   452,   488,   527,   568,   613,   661,  713,  770,  830,  896,
    967,  1043, 1125, 1214,  1309,  1412,  1524,  1644,  1773,  1913, 2064, 2227, 2402, 2591,
    2796, 3016, 3254, 3510,  3787,  4085,  4407,  4754,  5129,  5533, 5969, 6439, 6947, 7494,
    8085, 8722, 9409, 10150, 10950, 11813, 12744, 13748, 14831, 16000};

// A magnitude whose bar height is `level` (in the middle of its step).
double magnitudeFor(int level) {
    // Inverts level = 14 * log10(magnitude) - 20. The added 0.5 keeps floating-point error from
    // tipping the result into a neighbouring step: level 20 gives 10^(40.5 / 14), which reads back
    // as 20.5 and truncates to 20.
    return std::pow(10.0, (level + 0.5 + 20.0) / 14.0);
}

class SpectrumBandsTest : public ::testing::Test {
  protected:
    SpectrumBands bands;
    SpectrumAnalyzer analyzer;
    void SetUp() override {
        initSpectrumBands(bands);
        ASSERT_TRUE(analyzer.create(8192));
    }
    // Sets the transform so that band `band` at `rate` reads a bar of `level`.
    void setBandLevel(int band, std::uint32_t rate, int level) {
        // The rate must lie above the band's frequency: at 16000 Hz the 16000 Hz band gets bin
        // 8192, one past the last entry.
        const std::uint32_t bin = bandBin(bands.bandFrequency[band], rate, 8192);
        // magnitude() divides by the square root of the length, which is what scale holds, so
        // multiplying here cancels that.
        analyzer.work[bin] = {magnitudeFor(level) * analyzer.scale, 0.0};
    }
};

TEST_F(SpectrumBandsTest, FrequenciesRunLogarithmicallyFrom40To16000) {
    for (int i = 0; i < 80; ++i) {
        EXPECT_EQ(bands.bandFrequency[i], kBandTable[i]) << i;
        EXPECT_EQ(bands.bandLevel[i], 0);
        EXPECT_EQ(bands.peakLevel[i], 0);
        EXPECT_EQ(bands.peakSpeed[i], 0.0);
    }
}

TEST_F(SpectrumBandsTest, BinsFollowTheSampleRate) {
    // The bin is frequency * length / rate, truncated: 40 * 8192 / 44100 = 7.43 gives 7.
    EXPECT_EQ(bandBin(bands.bandFrequency[0], 44100, 8192), 7u);
    EXPECT_EQ(bandBin(bands.bandFrequency[79], 44100, 8192), 2972u);
    EXPECT_EQ(bandBin(bands.bandFrequency[79], 48000, 8192), 2730u);
    EXPECT_EQ(bandBin(bands.bandFrequency[79], 22050, 8192), 5944u); // mirrored upper half
    EXPECT_EQ(bandBin(bands.bandFrequency[79], 16000, 8192), 8192u); // outside
    EXPECT_EQ(bandBin(1000, 0, 8192), 8192u);
}

TEST_F(SpectrumBandsTest, LevelIsALogarithmicScaleClampedTo0Through63) {
    EXPECT_EQ(levelFromMagnitude(0.0), 0);
    EXPECT_EQ(levelFromMagnitude(1.0), 0);
    // 30.5 - 20 = 10.5, cut to 10.
    EXPECT_EQ(levelFromMagnitude(std::pow(10.0, 30.5 / 14.0)), 10);
    EXPECT_EQ(levelFromMagnitude(1e9), 63);
    EXPECT_EQ(levelFromMagnitude(-5.0), 0);
}

TEST_F(SpectrumBandsTest, FullScaleSineAtABandsBinDrivesItTo63) {
    const int band = 40;
    const std::uint32_t bin = bandBin(bands.bandFrequency[band], 44100, 8192);
    std::vector<double> sine(8192);
    for (int t = 0; t < 8192; ++t) {
        // A whole number of cycles fits the 8192 samples, so the energy stays in this bin and its
        // mirror and band 0 reads silence. The magnitude is about 32767 * 4096 / 90.5, which works
        // out near level 66 and is clamped to 63.
        sine[t] = 32767.0 * std::sin(2.0 * 3.141592653589793 * bin * t / 8192.0);
    }
    analyzer.feed(sine.data(), 8192);
    analyzer.transform();
    applyBandMagnitudes(bands, analyzer, 44100);
    EXPECT_EQ(bands.bandLevel[band], 63);
    EXPECT_EQ(bands.bandLevel[0], 0);
}

TEST_F(SpectrumBandsTest, FallingLevelMovesHalfwayEachTransform) {
    bands.bandLevel[10] = 40;
    setBandLevel(10, 44100, 20);
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        applyBandMagnitudes(bands, analyzer, 44100);
        seen.push_back(bands.bandLevel[10]);
    }
    // Each step is the integer mean of the old bar and the target 20: (25 + 20) / 2 = 22, then 21,
    // then 20, where it settles.
    EXPECT_EQ(seen, (std::vector<int>{30, 25, 22, 21, 20, 20}));
    setBandLevel(10, 44100, 50);
    applyBandMagnitudes(bands, analyzer, 44100);
    EXPECT_EQ(bands.bandLevel[10], 50); // rising is immediate
}

TEST_F(SpectrumBandsTest, BandsAtOrAboveTheSampleRateShowNothing) {
    for (int i = 0; i < 80; ++i) {
        bands.bandLevel[i] = 50;
    }
    for (int k = 0; k < 8192; ++k) {
        analyzer.work[k] = {magnitudeFor(40) * analyzer.scale, 0.0};
    }
    applyBandMagnitudes(bands, analyzer, 8000);
    for (int i = 0; i < 80; ++i) {
        if (bands.bandFrequency[i] >= 8000) {
            EXPECT_EQ(bands.bandLevel[i], 0) << i;
        } else {
            // Halfway from 50 down to 40. The bands from 8000 Hz up drop to 0 at once instead of
            // easing down.
            EXPECT_EQ(bands.bandLevel[i], 45) << i;
        }
    }
}

TEST_F(SpectrumBandsTest, PeakFallsEverFasterOnceTheBarDrops) {
    bands.bandLevel[3] = 39;
    updatePeakLevels(bands);
    EXPECT_EQ(bands.peakLevel[3], 40);
    bands.bandLevel[3] = 0;
    std::vector<int> seen;
    for (int i = 0; i < 36; ++i) {
        updatePeakLevels(bands);
        seen.push_back(bands.peakLevel[3]);
    }
    // The marker holds for eleven updates, then loses 1 per update nine times, 2 ten times and 3
    // three times, and stops at 1 rather than 0.
    const std::vector<int> expected = {40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 39,
                                       38, 37, 36, 35, 34, 33, 32, 31, 29, 27, 25, 23,
                                       21, 19, 17, 15, 13, 11, 8,  5,  2,  1,  1,  1};
    EXPECT_EQ(seen, expected);
}

TEST_F(SpectrumBandsTest, BarReachingItsPeakPushesItAtOnce) {
    // Bar and marker are equal here, which already counts as a hit: the marker goes to bar + 1 and
    // its fall speed restarts from zero.
    bands.peakLevel[5] = 20;
    bands.peakSpeed[5] = 1.7;
    bands.bandLevel[5] = 20;
    updatePeakLevels(bands);
    EXPECT_EQ(bands.peakLevel[5], 21);
    EXPECT_EQ(bands.peakSpeed[5], 0.0);
    bands.bandLevel[5] = 35;
    updatePeakLevels(bands);
    EXPECT_EQ(bands.peakLevel[5], 36);
    // A silent band keeps a one-pixel marker.
    EXPECT_EQ(bands.peakLevel[6], 1);
}

class SpectrumLevelsTest : public SpectrumBandsTest {
  protected:
    FakeWaveOut device;
    FakePlayerListener listener;
    // Declared after the device and listener it is built on, so it is destroyed before them.
    std::unique_ptr<Player> player = std::make_unique<Player>(device, listener);

    // A 44.1 kHz track playing; the primed buffers have reached the analyser.
    void SetUp() override {
        // This override hides the base version, which must still run to fill the band table and
        // create the analyser.
        SpectrumBandsTest::SetUp();
        ASSERT_TRUE(player->open(testtracks::fixture("l3-m1-44100-js-128-cbr.mp3").c_str()));
        player->play();
        ASSERT_EQ(player->state(), PlayerState::Playing);
        ASSERT_TRUE(player->spectrumDataReady());
    }
};

TEST_F(SpectrumLevelsTest, AllZeroUnlessPlaying) {
    player->pause();
    // Non-zero bars show that a paused player clears them in one call, without the halfway fall.
    bands.bandLevel.fill(30);
    updateBandLevels(bands, *player);
    for (int level : bands.bandLevel) {
        EXPECT_EQ(level, 0);
    }
    EXPECT_TRUE(player->spectrumDataReady()); // nothing transformed
}

TEST_F(SpectrumLevelsTest, TransformsOnlyWhenNewSamplesArrived) {
    updateBandLevels(bands, *player); // takes what priming played
    EXPECT_FALSE(player->spectrumDataReady());
    bands.bandLevel.fill(30);
    updateBandLevels(bands, *player);
    EXPECT_EQ(bands.bandLevel[0], 30); // no new samples: the bars stay

    // A whole history of a sine on band 20's bin, played as two mono buffers.
    std::vector<std::int16_t> sine(8192);
    const std::uint32_t bin = bandBin(bands.bandFrequency[20], 44100, 8192);
    for (int t = 0; t < 8192; ++t) {
        sine[t] = static_cast<std::int16_t>(
            std::lround(32767.0 * std::sin(2.0 * 3.141592653589793 * bin * t / 8192.0)));
    }
    // Two blocks of 4096 samples replace all 8192 in the history, so nothing of the track is left
    // to disturb the silent bands.
    for (int half = 0; half < 2; ++half) {
        WaveHeader header;
        header.data = reinterpret_cast<std::uint8_t*>(sine.data() + half * 4096);
        // The length is in bytes: 4096 mono samples take 8192.
        header.bufferLength = 4096 * sizeof(std::int16_t);
        PlayerTestPeer::feedPlayedBuffer(*player, header, 1);
    }
    updateBandLevels(bands, *player);
    EXPECT_FALSE(player->spectrumDataReady());
    EXPECT_EQ(bands.bandLevel[20], 63);
    EXPECT_EQ(bands.bandLevel[0], 15); // silence there: halfway down from 30
}

} // namespace
