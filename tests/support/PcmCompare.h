#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Compares a decoder's 16-bit PCM with a reference decoding of the same stream.
//
// Our decoder's output is the negation of the reference's, so `ours` is negated before the
// difference is taken (set negateOurs = false for a peer that has the same sign). Both signals
// start at their first sample; the common length is compared. The pass band is the part of the
// difference spectrum below passBandFraction x Nyquist, estimated with Hann-windowed,
// half-overlapping FFT segments (Welch), so content the decoder leaves out by design (a top
// subband, spectral lines above a band limit) does not count.
//
//   PcmComparison c = comparePcm(reference, ours, 2, 30.0 / 32.0);
//   // c.passBandRms <= 0.8 for a conforming decoder that truncates instead of rounding

struct PcmComparison {
    double passBandRms = 0;           // LSB, difference below the pass-band edge
    double fullBandRms = 0;           // LSB, whole difference signal
    int maxAbsDifference = 0;         // LSB
    std::size_t referenceSamples = 0; // all channels together
    std::size_t ourSamples = 0;
    std::size_t comparedSamples = 0;
};

struct PcmCompareOptions {
    int channels = 1;
    double passBandFraction = 30.0 / 32.0; // of the Nyquist frequency
    bool negateOurs = true;
    std::size_t skipOurSamples = 0; // leading samples of ours to drop first (all channels)
};

PcmComparison comparePcm(const std::vector<std::int16_t>& reference,
                         const std::vector<std::int16_t>& ours, const PcmCompareOptions& options);

// Reads a whole file of signed 16-bit little-endian samples; empty when it cannot be read.
std::vector<std::int16_t> readPcmS16le(const std::string& path);

// One line for test output: "pass-band RMS 0.612 LSB, full-band RMS ..., max 3, samples ...".
std::string describe(const PcmComparison& c);
