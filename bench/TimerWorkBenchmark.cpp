// The picture work of the window's 100 ms timer while a track plays, one tick per iteration: the
// spectrum picture with bars moving a few rows a tick and peaks falling as the player moves them
// (with and without a scroll text moving up over them) or standing still, and the title scroll.
// The built-in skin.
// On a machine shared with other work, compare the "min" of several repetitions:
//   tunpak-bench-timer --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include "playback/SpectrumBands.h"
#include "ui/skin/SkinSurfaces.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kTicks = 600;              // a minute of ticks, replayed in a loop
constexpr double kTrackSeconds = 60;     // the scroll text passes once over the minute
constexpr std::int32_t kStartTenths = 0; // the text starts at its first row

struct Tick {
    std::array<int, SpectrumBands::kBandCount> levels{};
    std::array<int, SpectrumBands::kBandCount> peaks{};
    std::int32_t positionTenths = 0;
};

// Bars that wander by up to three rows a tick around a falling slope (more in the low bands, as
// music has), and the player's own peak markers over them.
std::vector<Tick> playingTicks() {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> step(-3, 3);
    SpectrumBands bands;
    initSpectrumBands(bands);
    for (int i = 0; i < SpectrumBands::kBandCount; ++i) {
        bands.bandLevel[std::size_t(i)] = 50 - i / 2;
    }
    std::vector<Tick> ticks(kTicks);
    for (int t = 0; t < kTicks; ++t) {
        for (int& level : bands.bandLevel) {
            level = std::clamp(level + step(random), 0, SpectrumBands::kMaxLevel);
        }
        updatePeakLevels(bands);
        Tick& tick = ticks[std::size_t(t)];
        tick.levels = bands.bandLevel;
        tick.peaks = bands.peakLevel;
        tick.positionTenths = kStartTenths + t;
    }
    return ticks;
}

// Long enough to wrap to many lines: it moves up a row every few ticks.
std::string scrollText() {
    std::string text;
    for (int line = 0; line < 40; ++line) {
        text += "Line " + std::to_string(line) + " of the scroll text, wrapped to the spectrum. ";
    }
    return text;
}

void prepare(SkinSurfaces& skin, bool withScrollText, const std::string& text) {
    SkinTrackInfo track;
    track.path = "/music/Artist - A track with a long enough title.mp3";
    track.durationSeconds = kTrackSeconds;
    track.sampleRateText = "44.1";
    track.bitrateText = "128";
    if (withScrollText) {
        track.scrollText = std::string_view(text);
    }
    prepareSkin(skin, track);
}

void spectrumPicture(benchmark::State& state, bool withScrollText) {
    const std::string text = scrollText();
    SkinSurfaces skin;
    prepare(skin, withScrollText, text);
    const std::vector<Tick> ticks = playingTicks();
    std::size_t next = 0;
    std::int64_t rects = 0;
    for (auto _ : state) {
        const Tick& tick = ticks[next];
        next = next + 1 == ticks.size() ? 0 : next + 1;
        const SpectrumChanges changed =
            paintSpectrumPicture(skin, tick.levels, tick.peaks, tick.positionTenths);
        rects += changed.count;
        benchmark::DoNotOptimize(changed);
    }
    state.counters["rects/tick"] =
        benchmark::Counter(double(rects) / double(std::max<std::int64_t>(state.iterations(), 1)));
}

// Paused or stopped: bars at 0 and markers resting on the floor, the same picture every tick.
void stillSpectrumPicture(benchmark::State& state) {
    SkinSurfaces skin;
    prepare(skin, false, {});
    std::array<int, SpectrumBands::kBandCount> levels{};
    std::array<int, SpectrumBands::kBandCount> peaks{};
    peaks.fill(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(paintSpectrumPicture(skin, levels, peaks, 0));
    }
}

void titleScroll(benchmark::State& state) {
    SkinSurfaces skin;
    prepare(skin, false, {});
    for (auto _ : state) {
        benchmark::DoNotOptimize(scrollTitle(skin));
    }
}

double fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("paintSpectrumPicture/bars", spectrumPicture, false)
        ->ComputeStatistics("min", fastest)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("paintSpectrumPicture/bars_and_scroll_text", spectrumPicture, true)
        ->ComputeStatistics("min", fastest)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("paintSpectrumPicture/still", stillSpectrumPicture)
        ->ComputeStatistics("min", fastest)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("scrollTitle", titleScroll)
        ->ComputeStatistics("min", fastest)
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
