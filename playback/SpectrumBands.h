#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class Player;
class SpectrumAnalyzer;

// The 80 bars of the spectrum display with their falling peak markers.
struct SpectrumBands {
    static constexpr int kBandCount = 80;
    static constexpr int kMaxLevel = 63; // bar heights 0..63 in a 64-pixel area
    static constexpr int kLowestHz = 40;
    static constexpr int kHighestHz = 16000;

    std::array<int, kBandCount> bandFrequency{}; // Hz: 40, 43, 46, ... 14831, 16000
    std::array<int, kBandCount> bandLevel{};     // bar height 0..63
    std::array<int, kBandCount> peakLevel{};     // peak marker height, >= 1 once updated
    std::array<double, kBandCount> peakSpeed{};  // how fast the marker falls
};

// Band frequencies logarithmically from 40 to 16000 Hz; levels, peaks and speeds 0.
void initSpectrumBands(SpectrumBands& bands);

// The transform bin a band reads: (frequency x 8192) / sampleRate. 7 for 40 Hz at 44100 Hz.
std::uint32_t bandBin(int frequency, std::uint32_t sampleRate, int transformLength);

// The bins the bands read for a transform of `transformLength` at `sampleRate`, in band order,
// leaving out any at or past the transform's end.
struct BandBins {
    std::array<std::uint32_t, SpectrumBands::kBandCount> bins{};
    std::size_t count = 0;
    std::span<const std::uint32_t> span() const { return {bins.data(), count}; }
};
BandBins bandBins(const SpectrumBands& bands, std::uint32_t sampleRate, int transformLength);

// Bar height of a magnitude: trunc(14 log10(m) - 20) clamped to 0..63; 0 for m = 0.
int levelFromMagnitude(double magnitude);

// One tick's levels from a transformed analyser: each band rises to a higher value at once and
// otherwise moves halfway down. A band whose bin lies outside the transform reads 0.
void applyBandMagnitudes(SpectrumBands& bands, const SpectrumAnalyzer& analyzer,
                         std::uint32_t sampleRate);

// Levels, every timer tick: all 0 unless playing; when a played buffer has arrived since the
// last tick, transform and apply the magnitudes (clearing spectrumDataReady); else unchanged.
void updateBandLevels(SpectrumBands& bands, Player& player);

// Peaks, every timer tick: pushed to one above a bar that reaches them, else falling ever faster
// (still for ten ticks, then 1, 2, 3 ... pixels a tick), never below 1.
void updatePeakLevels(SpectrumBands& bands);
