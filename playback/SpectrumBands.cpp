#include "playback/SpectrumBands.h"

#include "playback/Player.h"
#include "playback/SpectrumAnalyzer.h"

#include <array>
#include <cmath>
#include <span>

namespace {

// 1 / 79: the bands divide 40..16000 Hz into 79 equal steps on a log scale.
constexpr double kBandStepFactor = 0.012658227848101266;
// The ends, 40 and 16000 Hz, are whole numbers that the logarithm and power may land a hair
// below (depending on how log10 is rounded); the slack keeps the truncation from losing them.
constexpr double kTruncationSlack = 1e-9;
// A peak marker starts falling once its speed passes this, and speeds up by kPeakAcceleration
// every tick.
constexpr double kPeakFallThreshold = 1.0;
constexpr double kPeakAcceleration = 0.1;

} // namespace

void initSpectrumBands(SpectrumBands& bands) {
    const double low = std::log10(static_cast<double>(SpectrumBands::kLowestHz));
    const double step =
        (std::log10(static_cast<double>(SpectrumBands::kHighestHz)) - low) * kBandStepFactor;
    for (int i = 0; i < SpectrumBands::kBandCount; ++i) {
        bands.bandFrequency[i] =
            static_cast<int>(std::pow(10.0, low + i * step) + kTruncationSlack);
        bands.bandLevel[i] = 0;
        bands.peakLevel[i] = 0;
        bands.peakSpeed[i] = 0.0;
    }
}

std::uint32_t bandBin(int frequency, std::uint32_t sampleRate, int transformLength) {
    if (sampleRate == 0) {
        return static_cast<std::uint32_t>(transformLength); // no bin at all
    }
    return static_cast<std::uint32_t>(frequency) * static_cast<std::uint32_t>(transformLength) /
           sampleRate;
}

int levelFromMagnitude(double magnitude) {
    if (!(magnitude > 0.0)) {
        return 0;
    }
    const double v = 14.0 * std::log10(magnitude) - 20.0;
    if (v < 0.0) {
        return 0;
    }
    if (v > SpectrumBands::kMaxLevel) {
        return SpectrumBands::kMaxLevel;
    }
    return static_cast<int>(v);
}

void applyBandMagnitudes(SpectrumBands& bands, const SpectrumAnalyzer& analyzer,
                         std::uint32_t sampleRate) {
    const int n = analyzer.transformLength;
    for (int i = 0; i < SpectrumBands::kBandCount; ++i) {
        const std::uint32_t bin = bandBin(bands.bandFrequency[i], sampleRate, n);
        if (bin >= static_cast<std::uint32_t>(n)) {
            // At or above the sample rate: nothing in the transform to show.
            bands.bandLevel[i] = 0;
            continue;
        }
        const int v = levelFromMagnitude(analyzer.magnitude(static_cast<int>(bin)));
        int& level = bands.bandLevel[i];
        level = v > level ? v : (v + level) / 2;
    }
}

BandBins bandBins(const SpectrumBands& bands, std::uint32_t sampleRate, int transformLength) {
    BandBins result;
    for (const int frequency : bands.bandFrequency) {
        const std::uint32_t bin = bandBin(frequency, sampleRate, transformLength);
        if (bin < static_cast<std::uint32_t>(transformLength)) {
            result.bins[result.count++] = bin;
        }
    }
    return result;
}

void updateBandLevels(SpectrumBands& bands, Player& player) {
    if (player.state() != PlayerState::Playing) {
        bands.bandLevel.fill(0);
        return;
    }
    if (!player.spectrumDataReady()) {
        return;
    }
    // Only the bands' bins are read: the transform skips what none of them depends on.
    const auto sampleRate = static_cast<std::uint32_t>(player.format().sampleRate);
    const BandBins bins = bandBins(bands, sampleRate, player.analyzer().transformLength);
    applyBandMagnitudes(bands, player.transformPlayedAudio(bins.span()), sampleRate);
}

void updatePeakLevels(SpectrumBands& bands) {
    for (int i = 0; i < SpectrumBands::kBandCount; ++i) {
        if (bands.bandLevel[i] >= bands.peakLevel[i]) {
            bands.peakLevel[i] = bands.bandLevel[i] + 1;
            bands.peakSpeed[i] = 0.0;
        } else {
            if (bands.peakSpeed[i] > kPeakFallThreshold) {
                bands.peakLevel[i] -= static_cast<int>(bands.peakSpeed[i]);
            }
            bands.peakSpeed[i] += kPeakAcceleration;
        }
        if (bands.peakLevel[i] < 1) {
            bands.peakLevel[i] = 1;
        }
    }
}
