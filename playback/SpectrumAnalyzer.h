#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

enum class CpuLevel : int; // decoder/synthesis/CpuPath.h

// Radix-2 FFT over a sliding history of the played samples (one channel, no window function).
// Created once with 8192; at 44.1 kHz bin k is k x 5.38 Hz.
//
//   analyzer.create(8192);
//   analyzer.feed(samples, 3298);      // history moves by 3298 samples
//   analyzer.transform();
//   double m = analyzer.magnitude(7);  // |X[7]| / sqrt(8192)
class SpectrumAnalyzer {
  public:
    struct Complex {
        double re = 0;
        double im = 0;
    };
    // Stage s's twiddles w[j] = e^(-2 pi i j / 2^s): every 2^(stageCount - s)-th entry of the
    // table (the same angle to the bit, as 2 pi j / 2^s scales exactly by powers of two).
    struct StageTwiddles {
        const Complex* first;
        int stride;
        const Complex& operator[](int j) const {
            return first[static_cast<std::ptrdiff_t>(j) * stride];
        }
    };
    // One stage's butterflies over `work` (`length` entries): in every block of 2 x half, those
    // at positions j < half, or at every j when `positions` is null. `positions` holds
    // `pairCount` neighbour pairs (each given by its first position, j and j + 1) and then
    // `singleCount` positions alone, pairCount + singleCount <= kMaxWantedBins.
    using StagePass = void (*)(Complex* work, int length, int half, StageTwiddles twiddles,
                               const int* positions, int pairCount, int singleCount);
    // Every butterfly of stages 1..kLoadBlockStages on the four blocks of 2^kLoadBlockStages
    // entries from starts[0..3] on, each block first loaded from the history unless `samples`
    // is null: entry j of block q from samples[q + reverse[j]].
    using FirstStagesPass = void (*)(Complex* work, const int* starts, const double* samples,
                                     const int* reverse, const Complex* twiddles,
                                     int transformLength);
    // Stages that run block by block together with the load: 2^7 entries, 2 KiB of the work
    // array and one sample from each of 2^7 history lines.
    static constexpr int kLoadBlockStages = 7;

    // Allocates and fills the tables for a transform of `length` (a power of two >= 2).
    // False for any other length.
    bool create(int length);
    void destroy();
    // Runs the butterflies with the variant for `level` instead of this processor's own, until
    // the next create (for comparing variants; all give the same bits). False, and nothing
    // changed, for a level this processor does not have.
    bool useCpuLevel(CpuLevel level);

    // Pushes `count` samples into the history (the oldest drop out; from `count` >= N on only
    // the first N are kept) and loads the bit-reversed work array from it.
    void feed(const double* samples, int count);
    // The same, but the work array is loaded only by the next transform (if clearWork does not
    // come first): a player that pushes several buffers between two transforms loads it once.
    void push(const double* samples, int count);
    // The forward DFT of the loaded history, in place in `work`.
    void transform();
    // The same, but only the listed bins (at most kMaxWantedBins, each < N) come out right; the
    // rest of `work` is left half done. Each wanted bin is bit for bit what transform() gives.
    // A stage runs only the butterflies the listed bins depend on, or all of them where the bins
    // need at least half. False (and nothing done) for a list it cannot take.
    bool transformBins(std::span<const std::uint32_t> bins);
    // Work to 0 + 0i; the history is kept.
    void clearWork();
    // |work[k]| / scale; 0 for a bin outside the transform.
    double magnitude(int bin) const;

    int transformLength = 0;
    int stageCount = 0;
    double scale = 0; // sqrt(N)
    std::unique_ptr<int[]> bitReverse;
    std::unique_ptr<Complex[]> work;
    // e^(-2 pi i k / N) for k < N / 2, the last stage's twiddles; the others use some of them.
    std::unique_ptr<Complex[]> twiddles;
    // The last N samples, oldest first. A ring kept twice over (entry i also at i + N): from the
    // oldest entry on, the N samples are contiguous at any turn of the ring, so a push writes
    // only its own samples and the load reads the history in place.
    struct History {
        std::unique_ptr<double[]> ring; // 2N
        int oldest = 0;                 // index in the ring
        const double* get() const { return ring.get() + oldest; }
        double operator[](int i) const { return ring[oldest + i]; }
    };
    History history;

    StageTwiddles stageTwiddles(int stage) const {
        return {twiddles.get(), 1 << (stageCount - stage)};
    }

    // Most bins transformBins takes.
    static constexpr int kMaxWantedBins = 128;

  private:
    // Stages run in blocks of entries that stay in the first-level cache: the butterflies of
    // stages 1..s stay within blocks of 2^s entries, so each block runs them all before the next
    // block is touched (kLoadBlockStages, then these).
    static constexpr int kInnerBlockStages = 10; // 2^10 entries, 16 KiB

    void pushHistory(const double* samples, int count);
    // Writes `count` samples into both copies of the ring from index `at` (no wrap).
    void writeRing(const double* samples, int count, int at);
    // The bit-reversed work array from the history.
    void loadWork();
    // Work entries start .. start + length - 1 (a block: start a multiple of length) from the
    // history.
    void loadBlock(int start, int length);
    // Stages 1..stageCount, every butterfly or those of the planned bins, loading the work
    // array on the way if a push left it to the transform.
    void runStages(bool everyBin);
    void runStage(int stage, Complex* block, int length, bool everyBin);

    bool loadPending = false; // pushed history not yet in the work array
    // Works out, for the bins in `wanted`, which butterflies each stage needs.
    void planBins();

    std::unique_ptr<std::uint32_t[]> wanted; // the bins last planned for, kMaxWantedBins
    int wantedCount = -1;                    // -1: nothing planned yet
    // Per stage s, the butterfly positions j (within each block) that some wanted bin needs, as
    // StagePass takes them (pairs, then singles), kMaxWantedBins from (s - 1) x kMaxWantedBins
    // on; a count of -1 means all.
    std::unique_ptr<int[]> stagePositions;
    std::unique_ptr<int[]> stagePositionCount; // pairs + singles
    std::unique_ptr<int[]> stagePairCount;
    StagePass stagePass = nullptr; // set by create
    FirstStagesPass firstStagesPass = nullptr;
};
