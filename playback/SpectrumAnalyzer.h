#pragma once

#include <cstdint>
#include <memory>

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

    // Allocates and fills the tables for a transform of `length` (a power of two >= 2).
    // False for any other length.
    bool create(int length);
    void destroy();

    // Pushes `count` samples into the history (the oldest drop out; from `count` >= N on only
    // the first N are kept) and loads the bit-reversed work array from it.
    void feed(const double* samples, int count);
    // The forward DFT of the loaded history, in place in `work`.
    void transform();
    // Work to 0 + 0i; the history is kept.
    void clearWork();
    // |work[k]| / scale; 0 for a bin outside the transform.
    double magnitude(int bin) const;

    int transformLength = 0;
    int stageCount = 0;
    double scale = 0; // sqrt(N)
    std::unique_ptr<int[]> bitReverse;
    std::unique_ptr<Complex[]> work;
    // Stage s (1..stageCount) uses 2^(s-1) entries, stored from index 2^(s-1) - 1 on.
    std::unique_ptr<Complex[]> twiddles;
    std::unique_ptr<double[]> history; // oldest first

    const Complex* stageTwiddles(int stage) const { return &twiddles[(1 << (stage - 1)) - 1]; }
};
