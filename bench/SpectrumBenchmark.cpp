// The spectrum analyser's transform as the player runs it ten times a second: 8192 points, the
// bins of its 80 bands at 44.1 kHz, after one played buffer (3298 stereo frames) was pushed.
// One case per CPU level; a level this processor lacks is skipped. Manual time: only
// transformBins is timed (it loads the pushed history into the work array, then the stages).
// spectrumTick times a whole tick's work: the two buffers that come back between two ticks
// (2900 frames each) pushed, then transformBins.
// On a machine shared with other work, compare the "min" of several repetitions:
//   tunpak-bench-spectrum --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include "decoder/synthesis/CpuPath.h"
#include "playback/SpectrumAnalyzer.h"
#include "playback/SpectrumBands.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kLength = 8192;       // the player's analyser
constexpr int kBufferFrames = 3298; // one wave buffer of stereo frames
constexpr std::uint32_t kRate = 44100;
constexpr int kTickBufferFrames = 2900; // a returned buffer's frames, two per tick

double fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

// An analyser of the player's length on `level`; false (the case skipped) when this processor
// lacks it.
bool makeAnalyzer(benchmark::State& state, SpectrumAnalyzer& analyzer, CpuLevel level) {
    analyzer.create(kLength);
    if (!analyzer.useCpuLevel(level)) {
        state.SkipWithError("this processor lacks the level");
        return false;
    }
    return true;
}

// The bins as the player's bands pick them.
BandBins playerBins() {
    SpectrumBands bands;
    initSpectrumBands(bands);
    return bandBins(bands, kRate, kLength);
}

// `count` samples of 16-bit noise.
std::vector<double> noise(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<double> samples(count);
    for (double& v : samples) {
        v = static_cast<double>(static_cast<int>(random() % 65536) - 32768);
    }
    return samples;
}

void spectrumTransform(benchmark::State& state, CpuLevel level, bool pruned) {
    SpectrumAnalyzer analyzer;
    if (!makeAnalyzer(state, analyzer, level)) {
        return;
    }
    const BandBins bins = playerBins();
    const std::vector<double> buffer = noise(kBufferFrames, 1);
    for (auto _ : state) {
        analyzer.push(buffer.data(), kBufferFrames);
        const auto start = std::chrono::steady_clock::now();
        if (pruned) {
            analyzer.transformBins(bins.span());
        } else {
            analyzer.transform();
        }
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(analyzer.work[bins.bins[0]]);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

void spectrumTick(benchmark::State& state, CpuLevel level) {
    SpectrumAnalyzer analyzer;
    if (!makeAnalyzer(state, analyzer, level)) {
        return;
    }
    const BandBins bins = playerBins();
    const std::vector<double> buffers = noise(2 * kTickBufferFrames, 2);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        analyzer.push(buffers.data(), kTickBufferFrames);
        analyzer.push(buffers.data() + kTickBufferFrames, kTickBufferFrames);
        analyzer.transformBins(bins.span());
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(analyzer.work[bins.bins[0]]);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

} // namespace

// The player's bins and every bin, on each CPU path; the player's tick on each.
int main(int argc, char** argv) {
    const struct {
        const char* name;
        CpuLevel level;
        bool pruned;
    } cases[] = {
        {"player_bins_portable", CpuLevel::Baseline, true},
        {"player_bins_avx2", CpuLevel::Avx2, true},
        {"every_bin_portable", CpuLevel::Baseline, false},
        {"every_bin_avx2", CpuLevel::Avx2, false},
    };
    for (const auto& c : cases) {
        benchmark::RegisterBenchmark(("spectrumTransform/" + std::string(c.name)).c_str(),
                                     spectrumTransform, c.level, c.pruned)
            ->UseManualTime()
            ->ComputeStatistics("min", fastest)
            ->Unit(benchmark::kMicrosecond);
    }
    const struct {
        const char* name;
        CpuLevel level;
    } ticks[] = {{"portable", CpuLevel::Baseline}, {"avx2", CpuLevel::Avx2}};
    for (const auto& t : ticks) {
        benchmark::RegisterBenchmark(("spectrumTick/" + std::string(t.name)).c_str(), spectrumTick,
                                     t.level)
            ->UseManualTime()
            ->ComputeStatistics("min", fastest)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
