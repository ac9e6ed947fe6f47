#include "playback/SpectrumAnalyzer.h"

#include "playback/SpectrumButterflies.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool SpectrumAnalyzer::create(int length) {
    if (length < 2 || (length & (length - 1)) != 0) {
        return false;
    }
    transformLength = length;
    stageCount = 0;
    for (int rest = length - 1; rest != 0; rest >>= 1) {
        ++stageCount;
    }
    scale = std::sqrt(static_cast<double>(length));

    bitReverse = std::make_unique<int[]>(length);
    int j = 0;
    for (int i = 0; i < length - 1; ++i) {
        bitReverse[i] = j;
        int b = length / 2;
        while (b <= j) {
            j -= b;
            b /= 2;
        }
        j += b;
    }
    bitReverse[length - 1] = length - 1;

    const double pi = 2.0 * std::asin(1.0);
    twiddles = std::make_unique<Complex[]>(length);
    for (int s = 1; s <= stageCount; ++s) {
        const int span = 1 << s;
        Complex* stage = &twiddles[(1 << (s - 1)) - 1];
        for (int k = 0; k < span / 2; ++k) {
            const double angle = 2.0 * pi * k / span;
            stage[k] = {std::cos(angle), -std::sin(angle)};
        }
    }
    work = std::make_unique<Complex[]>(length);
    history = std::make_unique<double[]>(length);
    wanted = std::make_unique<std::uint32_t[]>(kMaxWantedBins);
    wantedCount = -1;
    stagePositions = std::make_unique<int[]>(static_cast<std::size_t>(stageCount) * kMaxWantedBins);
    stagePositionCount = std::make_unique<int[]>(static_cast<std::size_t>(stageCount));
    stagePass = stagePassFor(cpuLevelAtStart);
    return true;
}

bool SpectrumAnalyzer::useCpuLevel(CpuLevel level) {
    const int wanted = static_cast<int>(level);
    if (wanted < 0 || wanted > static_cast<int>(detectCpuLevel())) {
        return false;
    }
    stagePass = stagePassFor(level);
    return true;
}

void SpectrumAnalyzer::destroy() {
    bitReverse.reset();
    work.reset();
    twiddles.reset();
    history.reset();
    loadPending = false;
    wanted.reset();
    wantedCount = -1;
    stagePositions.reset();
    stagePositionCount.reset();
    stagePass = nullptr;
    transformLength = 0;
    stageCount = 0;
    scale = 0;
}

void SpectrumAnalyzer::feed(const double* samples, int count) {
    if (transformLength == 0) {
        return;
    }
    pushHistory(samples, count);
    loadWork();
    loadPending = false;
}

void SpectrumAnalyzer::push(const double* samples, int count) {
    if (transformLength == 0) {
        return;
    }
    pushHistory(samples, count);
    loadPending = true;
}

void SpectrumAnalyzer::loadPushedWork() {
    if (loadPending) {
        loadWork();
        loadPending = false;
    }
}

void SpectrumAnalyzer::pushHistory(const double* samples, int count) {
    const int n = transformLength;
    if (count < 0) {
        count = 0;
    }
    if (count < n) {
        std::memmove(history.get(), history.get() + count,
                     static_cast<std::size_t>(n - count) * sizeof(double));
        if (count > 0) {
            std::memcpy(history.get() + (n - count), samples,
                        static_cast<std::size_t>(count) * sizeof(double));
        }
    } else {
        std::memcpy(history.get(), samples, static_cast<std::size_t>(n) * sizeof(double));
    }
}

void SpectrumAnalyzer::loadWork() {
    // work[k] = history[bitReverse[k]], by groups of the eight k that differ only in their top
    // three bits: their sources differ only in the low three bits, one cache line of the
    // history. Taking k in order would read each line eight times, far apart.
    const int n = transformLength;
    const int* reverse = bitReverse.get();
    const double* from = history.get();
    Complex* to = work.get();
    if (n < 8) {
        for (int k = 0; k < n; ++k) {
            to[k] = {from[reverse[k]], 0.0};
        }
        return;
    }
    static constexpr int kReversed3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int stride = n / 8;
    for (int k = 0; k < stride; ++k) {
        const double* line = from + reverse[k];
        for (int top = 0; top < 8; ++top) {
            to[k + top * stride] = {line[kReversed3[top]], 0.0};
        }
    }
}

void SpectrumAnalyzer::runStage(int stage, const int* positions, int count) {
    stagePass(work.get(), transformLength, 1 << (stage - 1), stageTwiddles(stage), positions,
              count);
}

void SpectrumAnalyzer::transform() {
    loadPushedWork();
    for (int s = 1; s <= stageCount; ++s) {
        runStage(s, nullptr, 0);
    }
}

bool SpectrumAnalyzer::transformBins(std::span<const std::uint32_t> bins) {
    if (transformLength == 0 || bins.size() > static_cast<std::size_t>(kMaxWantedBins)) {
        return false;
    }
    for (const std::uint32_t bin : bins) {
        if (bin >= static_cast<std::uint32_t>(transformLength)) {
            return false;
        }
    }
    loadPushedWork();
    const int count = static_cast<int>(bins.size());
    if (count != wantedCount || !std::equal(bins.begin(), bins.end(), wanted.get())) {
        std::copy(bins.begin(), bins.end(), wanted.get());
        wantedCount = count;
        planBins();
    }
    for (int s = 1; s <= stageCount; ++s) {
        const int positions = stagePositionCount[s - 1];
        runStage(s, positions < 0 ? nullptr : &stagePositions[(s - 1) * kMaxWantedBins], positions);
    }
    return true;
}

void SpectrumAnalyzer::planBins() {
    // Output k of stage s comes from entries k and k xor 2^(s-1) of stage s - 1, so the last
    // stage needs the butterflies at the wanted bins and every earlier stage those at the bins'
    // residues modulo its half span, in every block.
    for (int s = 1; s <= stageCount; ++s) {
        const std::uint32_t half = 1u << (s - 1);
        int* positions = &stagePositions[(s - 1) * kMaxWantedBins];
        int count = 0;
        for (int i = 0; i < wantedCount; ++i) {
            const int j = static_cast<int>(wanted[i] & (half - 1));
            // Sorted insertion without duplicates (a butterfly must run once).
            int at = 0;
            while (at < count && positions[at] < j) {
                ++at;
            }
            if (at < count && positions[at] == j) {
                continue;
            }
            for (int m = count; m > at; --m) {
                positions[m] = positions[m - 1];
            }
            positions[at] = j;
            ++count;
        }
        stagePositionCount[s - 1] = static_cast<std::uint32_t>(count) == half ? -1 : count;
    }
}

void SpectrumAnalyzer::clearWork() {
    loadPending = false;
    for (int i = 0; i < transformLength; ++i) {
        work[i] = {};
    }
}

double SpectrumAnalyzer::magnitude(int bin) const {
    if (bin < 0 || bin >= transformLength) {
        return 0.0;
    }
    const Complex& x = work[bin];
    return std::sqrt(x.re * x.re + x.im * x.im) / scale;
}
