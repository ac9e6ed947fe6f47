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
    twiddles = std::make_unique<Complex[]>(length / 2);
    for (int k = 0; k < length / 2; ++k) {
        const double angle = 2.0 * pi * k / length;
        twiddles[k] = {std::cos(angle), -std::sin(angle)};
    }
    work = std::make_unique<Complex[]>(length);
    history.ring = std::make_unique<double[]>(2 * static_cast<std::size_t>(length));
    history.oldest = 0;
    wanted = std::make_unique<std::uint32_t[]>(kMaxWantedBins);
    wantedCount = -1;
    stagePositions = std::make_unique<int[]>(static_cast<std::size_t>(stageCount) * kMaxWantedBins);
    stagePositionCount = std::make_unique<int[]>(static_cast<std::size_t>(stageCount));
    stagePairCount = std::make_unique<int[]>(static_cast<std::size_t>(stageCount));
    stagePass = stagePassFor(cpuLevelAtStart);
    firstStagesPass = firstStagesPassFor(cpuLevelAtStart);
    return true;
}

bool SpectrumAnalyzer::useCpuLevel(CpuLevel level) {
    const int wanted = static_cast<int>(level);
    if (wanted < 0 || wanted > static_cast<int>(detectCpuLevel())) {
        return false;
    }
    stagePass = stagePassFor(level);
    firstStagesPass = firstStagesPassFor(level);
    return true;
}

void SpectrumAnalyzer::destroy() {
    bitReverse.reset();
    work.reset();
    twiddles.reset();
    history.ring.reset();
    history.oldest = 0;
    loadPending = false;
    wanted.reset();
    wantedCount = -1;
    stagePositions.reset();
    stagePositionCount.reset();
    stagePairCount.reset();
    stagePass = nullptr;
    firstStagesPass = nullptr;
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

void SpectrumAnalyzer::pushHistory(const double* samples, int count) {
    const int n = transformLength;
    if (count <= 0) {
        return;
    }
    if (count >= n) {
        writeRing(samples, n, 0);
        history.oldest = 0;
        return;
    }
    // The new samples take the places of as many of the oldest, which then start after them.
    const int at = history.oldest;
    const int first = std::min(count, n - at);
    writeRing(samples, first, at);
    writeRing(samples + first, count - first, 0);
    history.oldest = (at + count) & (n - 1);
}

void SpectrumAnalyzer::writeRing(const double* samples, int count, int at) {
    if (count > 0) {
        const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(double);
        std::memcpy(&history.ring[at], samples, bytes);
        std::memcpy(&history.ring[at + transformLength], samples, bytes);
    }
}

void SpectrumAnalyzer::loadWork() {
    const int block = 1 << std::min(stageCount, kLoadBlockStages);
    for (int start = 0; start < transformLength; start += block) {
        loadBlock(start, block);
    }
}

void SpectrumAnalyzer::loadBlock(int start, int length) {
    // work[start + j] = history[bitReverse[start + j]], where the reversed index is
    // bitReverse[start] + bitReverse[j]: the block takes every (N / length)-th sample from
    // bitReverse[start] on.
    const double* from = history.get() + bitReverse[start];
    const int* reverse = bitReverse.get();
    Complex* to = &work[start];
    for (int j = 0; j < length; ++j) {
        to[j] = {from[reverse[j]], 0.0};
    }
}

void SpectrumAnalyzer::runStage(int stage, Complex* block, int length, bool everyBin) {
    const int positions = everyBin ? -1 : stagePositionCount[stage - 1];
    if (positions < 0) {
        stagePass(block, length, 1 << (stage - 1), stageTwiddles(stage), nullptr, 0, 0);
        return;
    }
    const int pairs = stagePairCount[stage - 1];
    stagePass(block, length, 1 << (stage - 1), stageTwiddles(stage),
              &stagePositions[(stage - 1) * kMaxWantedBins], pairs, positions - pairs);
}

void SpectrumAnalyzer::runStages(bool everyBin) {
    const int n = transformLength;
    // The first stages together with the load. Blocks go in the order of their first samples
    // (block i starts at sample bitReverse[start] = i), so that eight blocks in a row read the
    // same history lines, one sample of each.
    const int loadStages = std::min(stageCount, kLoadBlockStages);
    const int loadBlockLength = 1 << loadStages;
    const int loadBlocks = n >> loadStages;
    // Whole early stages (they come first: the share of its butterflies a stage needs never
    // grows from one stage to the next) go four blocks at a time, those of four neighbouring
    // first samples.
    const bool wholeFirstStages =
        loadStages == kLoadBlockStages && (everyBin || stagePositionCount[loadStages - 1] < 0);
    for (int i = 0; wholeFirstStages && i + 4 <= loadBlocks; i += 4) {
        int starts[4];
        for (int q = 0; q < 4; ++q) {
            starts[q] = bitReverse[(i + q) << loadStages] << loadStages;
        }
        firstStagesPass(work.get(), starts, loadPending ? history.get() + i : nullptr,
                        bitReverse.get(), twiddles.get(), n);
    }
    for (int i = wholeFirstStages ? loadBlocks & ~3 : 0; i < loadBlocks; ++i) {
        // bitReverse[b x length] is b reversed over the bits above the block's, so block
        // b = bitReverse[i x length] takes its samples from sample i on.
        const int start = bitReverse[i << loadStages] << loadStages;
        Complex* block = &work[start];
        if (loadPending) {
            loadBlock(start, loadBlockLength);
        }
        for (int s = 1; s <= loadStages; ++s) {
            runStage(s, block, loadBlockLength, everyBin);
        }
    }
    loadPending = false;
    // The middle stages in blocks that still fit the cache, the last ones over the whole array.
    const int innerStages = std::min(stageCount, kInnerBlockStages);
    const int innerBlockLength = 1 << innerStages;
    for (int start = 0; start < n && loadStages < innerStages; start += innerBlockLength) {
        for (int s = loadStages + 1; s <= innerStages; ++s) {
            runStage(s, &work[start], innerBlockLength, everyBin);
        }
    }
    for (int s = innerStages + 1; s <= stageCount; ++s) {
        runStage(s, work.get(), n, everyBin);
    }
}

void SpectrumAnalyzer::transform() {
    runStages(true);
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
    const int count = static_cast<int>(bins.size());
    if (count != wantedCount || !std::equal(bins.begin(), bins.end(), wanted.get())) {
        std::copy(bins.begin(), bins.end(), wanted.get());
        wantedCount = count;
        planBins();
    }
    runStages(false);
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
        // A stage that needs half its butterflies or more runs them all: a whole pass is cheaper
        // than picking, and the extra butterflies only write entries no wanted bin reads.
        if (2 * static_cast<std::uint32_t>(count) >= half) {
            stagePositionCount[s - 1] = -1;
            continue;
        }
        // Neighbours as pairs (one register holds both), their first positions in front.
        int singles[kMaxWantedBins];
        int pairCount = 0;
        int singleCount = 0;
        for (int k = 0; k < count; ++k) {
            if (k + 1 < count && positions[k + 1] == positions[k] + 1) {
                positions[pairCount++] = positions[k++];
            } else {
                singles[singleCount++] = positions[k];
            }
        }
        std::copy(singles, singles + singleCount, positions + pairCount);
        stagePositionCount[s - 1] = pairCount + singleCount;
        stagePairCount[s - 1] = pairCount;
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
