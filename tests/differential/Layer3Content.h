#pragma once

#include "tests/differential/Layer3StreamWriter.h"

#include <cstdint>

// Random but valid Layer III content for generated frames: spectra, the regions and tables that
// code them, scale factors within their widths, and a gain that keeps the output moderate.

// A small, portable generator, so that a seed names the same stream everywhere.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<unsigned>(n)); }
    int range(int lo, int hi) { return lo + below(hi - lo + 1); } // inclusive
    bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1.0p-53 < p; }

  private:
    std::uint64_t state;
};

// Lines (coded order) that may carry values in generated content: below the lines our decoder
// keeps at the rate (a design limit) and, for MPEG-1, below the last decoded subband, whose
// aliasing would reach the subband we leave out.
int contentLineLimit(const MpegHeaderFields& h);

// Where short band b of window w lies in coded order; `firstShortLine` is where the short part
// starts (0 or the mixed block's long part).
int shortBandStart(const MpegHeaderFields& h, const Layer3Channel& c, int band);
int firstShortLine(const MpegHeaderFields& h, const Layer3Channel& c);

// Random values with the given share of non-zero lines below `limit` both in coded order and
// as frequencies (lines after the short-block reordering); magnitudes mostly small, sometimes up to
// `largest` (escapes). The block type must be set.
void fillValues(Rng& rng, const MpegHeaderFields& h, Layer3Channel& c, int limit, double density,
                int largest);
// Zeroes window w of the short bands above lastBand[w] (-1: the whole window) and, for a mixed
// block, the long bands when every window is silenced.
void silenceShortWindows(const MpegHeaderFields& h, Layer3Channel& c, const int lastBand[3]);
// Zeroes every line from `line` on.
void silenceFrom(Layer3Channel& c, int line);
// Gives a silent channel one value in its first line. For the right channel of MPEG-1 intensity
// stereo: mpg123 treats a right channel without any value unlike ffmpeg and us.
void keepOneValue(Layer3Channel& c);

// Chooses the big-value/count-1 split, region counts and tables for the values (clipping the
// count-1 region to -1..1), so that the channel is valid.
void codeValues(Rng& rng, const Layer3Frame& f, Layer3Channel& c);
// Random scale factors within the widths the channel's scalefac_compress gives.
void randomScaleFactors(Rng& rng, Layer3Frame& f, int granule, int channel);
// global_gain for an output RMS near `targetRms` LSB from the channel's values and scale
// factors.
void chooseGain(Layer3Frame& f, int granule, int channel, double targetRms);
