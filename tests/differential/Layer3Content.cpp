/*
 * Builds random Layer III channel content from a seeded generator and derives the coding
 * parameters that fit it. The block type, mixed flag and scalefac_compress have to be set
 * beforehand, because band layout and scale-factor widths follow from them. Values come next,
 * filled and then optionally silenced; codeValues reads the finished values, and chooseGain reads
 * both the values and the scale factors, so it goes last. Band positions in coded order come from
 * one walk, forEachBand, which filling, silencing and gain share.
 */
#include "tests/differential/Layer3Content.h"

#include "tests/differential/HuffmanCodebook.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Steps that preflag adds to the long scale factors. Only chooseGain uses them, to predict the
// attenuation; they are not written to the stream.
constexpr int kPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
// Big-value tables that exist, by the largest value they code without escape.
constexpr int kCodedTables[] = {1,  2,  3,  5,  6,  7,  8,  9,  10, 11, 12, 13, 15, 16, 17,
                                18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

// Largest magnitude a table can code. A table whose pairs stop at 15 uses 15 as an escape followed
// by linbits: with 4 linbits that is 15 + 16 - 1 = 30, with none it stays 15.
int tableCapacity(int table) {
    const int max = huffmanTableMaxValue(table);
    return max == 15 ? 15 + (1 << huffmanTableLinbits(table)) - 1 : max;
}

// Picks at random among the tables that can code `largest`, so that generated streams use more
// than the tightest table. Table 0 codes only zeros and is a candidate just for a silent region.
// `largest` must be within the capacity of some table, or there is nothing to pick from.
int chooseTable(Rng& rng, int largest) {
    std::vector<int> fitting;
    if (largest == 0)
        fitting.push_back(0);
    for (int t : kCodedTables) {
        if (tableCapacity(t) >= largest)
            fitting.push_back(t);
    }
    return fitting[static_cast<std::size_t>(rng.below(static_cast<int>(fitting.size())))];
}

bool isLsf(const MpegHeaderFields& h) {
    return h.version != MpegVersion::Mpeg1;
}

// Returns 13, one past the last short band, for blocks without short windows, so that a loop from
// here to 13 does nothing.
int firstShortBand(const Layer3Channel& c) {
    return c.block_type == 2 ? (c.mixed_block_flag ? 3 : 0) : 13;
}

// Each band of the channel in coded order: fn(first line, width, long band or -1, short band,
// window).
template <typename Fn> void forEachBand(const MpegHeaderFields& h, const Layer3Channel& c, Fn fn) {
    const std::int16_t* longB = longBandBoundaries(h);
    const std::int16_t* shortB = shortBandBoundaries(h);
    int line = 0;
    // A mixed block replaces the lowest three short bands with long ones: 8 long bands in MPEG-1,
    // 6 in the lower sampling rate versions. The short part then continues at the line where these
    // end.
    const int longBands = c.block_type != 2 ? 22 : (c.mixed_block_flag ? (isLsf(h) ? 6 : 8) : 0);
    for (int b = 0; b < longBands; ++b) {
        fn(line, longB[b + 1] - longB[b], b, -1, 0);
        line += longB[b + 1] - longB[b];
    }
    if (c.block_type != 2)
        return;
    for (int b = firstShortBand(c); b < 13; ++b) {
        const int width = shortB[b + 1] - shortB[b];
        // In coded order the three windows of a band follow each other before the next band
        // begins, so `line` advances by the width once per window.
        for (int w = 0; w < 3; ++w) {
            fn(line, width, -1, b, w);
            line += width;
        }
    }
}

} // namespace

int contentLineLimit(const MpegHeaderFields& h) {
    if (h.version == MpegVersion::Mpeg1)
        return 540;
    // samplingIndex counts within a version, so the same index means another rate in MPEG-2 than
    // in MPEG-2.5 and has to be tested together with the version.
    if (h.version == MpegVersion::Mpeg2 && h.samplingIndex == 1)
        return 540;
    if (h.version == MpegVersion::Mpeg25 && h.samplingIndex == 2)
        return 498;
    return 522;
}

int firstShortLine(const MpegHeaderFields& h, const Layer3Channel& c) {
    if (c.block_type != 2 || !c.mixed_block_flag)
        return 0;
    return 3 * shortBandBoundaries(h)[3];
}

// Gives the start of window 0; window w begins w band widths later. The boundaries count lines of
// one window, hence the factor 3. Only meaningful for short blocks.
int shortBandStart(const MpegHeaderFields& h, const Layer3Channel& c, int band) {
    const std::int16_t* shortB = shortBandBoundaries(h);
    return firstShortLine(h, c) + 3 * (shortB[band] - shortB[firstShortBand(c)]);
}

void fillValues(Rng& rng, const MpegHeaderFields& h, Layer3Channel& c, int limit, double density,
                int largest) {
    c.values.fill(0);
    std::array<int, 576> reordered{};
    forEachBand(h, c, [&](int line, int width, int longBand, int shortBand, int w) {
        const int bandStart = longBand >= 0 ? line : 3 * shortBandBoundaries(h)[shortBand];
        for (int j = 0; j < width && line + j < 576; ++j)
            reordered[static_cast<std::size_t>(line + j)] =
                longBand >= 0 ? bandStart + j : bandStart + 3 * j + w;
    });
    for (int i = 0; i < 576; ++i) {
        // Huffman decoding stops at the limit in coded order too, which matters for the last
        // short band.
        if (i >= limit || reordered[static_cast<std::size_t>(i)] >= limit || !rng.chance(density))
            continue;
        // Out of 100 draws 55 give 1, 25 give 2, 10 give 3, 6 give 4..7, 3 give 8..15 and one
        // gives an escape-sized value. The number and order of draws decide what a seed produces,
        // so changing them changes the generated streams.
        const int r = rng.below(100);
        int v = 1;
        if (r >= 99)
            v = rng.range(16, std::max(16, largest));
        else if (r >= 96)
            v = rng.range(8, 15);
        else if (r >= 90)
            v = rng.range(4, 7);
        else if (r >= 80)
            v = 3;
        else if (r >= 55)
            v = 2;
        // Caps the draw: with `largest` 10 an escape draw yields 16 and ends as 10. A `largest`
        // below 1 still allows 1.
        v = std::min(v, std::max(largest, 1));
        c.values[static_cast<std::size_t>(i)] = rng.chance(0.5) ? -v : v;
    }
}

// A window's lines are scattered through the coded order band by band, so the bands are walked
// instead of clearing one range. lastBand 11 clears only band 12 of that window.
void silenceShortWindows(const MpegHeaderFields& h, Layer3Channel& c, const int lastBand[3]) {
    forEachBand(h, c, [&](int line, int width, int, int band, int w) {
        if (band >= 0 && band > lastBand[w])
            std::fill(c.values.begin() + line, c.values.begin() + line + width, 0);
    });
}

// Counts in coded order. A negative line clears everything and a line of 576 or more clears
// nothing.
void silenceFrom(Layer3Channel& c, int line) {
    std::fill(c.values.begin() + std::clamp(line, 0, 576), c.values.end(), 0);
}

// Has to run before codeValues and chooseGain, since both depend on which values are non-zero.
void keepOneValue(Layer3Channel& c) {
    if (std::all_of(c.values.begin(), c.values.end(), [](int v) { return v == 0; }))
        c.values[0] = 1;
}

void codeValues(Rng& rng, const Layer3Frame& f, Layer3Channel& c) {
    int last = 0;   // end of the non-zero values
    int bigEnd = 0; // end of the values above 1
    for (int i = 0; i < 576; ++i) {
        const int v = std::abs(c.values[static_cast<std::size_t>(i)]);
        if (v != 0)
            last = i + 1;
        if (v > 1)
            bigEnd = i + 1;
    }
    const int lastEven = (last + 1) & ~1;
    bigEnd = (bigEnd + 1) & ~1;
    // The pairs end somewhere from the last large value to a little past the last value.
    int split = bigEnd + 2 * rng.below((lastEven - bigEnd) / 2 + 3);
    split = std::min(split, 576);
    int quads = split >= last ? 0 : (last - split + 3) / 4;
    quads += rng.below(3); // zero quadruples after the last value cost bits but no lines
    // Drops quadruples that would run past the spectrum. Values that stay below contentLineLimit
    // leave enough room that only the zero padding is dropped.
    while (split + 4 * quads > 576)
        --quads;
    c.bigValues = split / 2;
    c.count1Quads = quads;
    c.count1TableB = rng.chance(0.5);
    if (c.block_type == 0) {
        c.region0_count = rng.below(16);
        // The counts may add up to 20 at most, so region0_count 15 leaves 0..5 for region 1. They
        // must be set before regionStarts reads them.
        c.region1_count = rng.below(std::min(7, 20 - c.region0_count) + 1);
    }
    const std::array<int, 2> starts = regionStarts(f, c);
    // Regions are cut at the split, so one that starts beyond it is empty, has largest 0 and may
    // get any table.
    const int bounds[4] = {0, std::min(starts[0], split), std::min(starts[1], split), split};
    for (int r = 0; r < 3; ++r) {
        int largest = 0;
        for (int i = bounds[r]; i < bounds[r + 1]; ++i)
            largest = std::max(largest, std::abs(c.values[static_cast<std::size_t>(i)]));
        c.table_select[static_cast<std::size_t>(r)] = chooseTable(rng, largest);
    }
    // Side info has room for two tables when the block type is not 0. Region 2 is empty then,
    // because regionStarts puts its start at the end of the last long band.
    if (c.block_type != 0)
        c.table_select[2] = 0;
}

// For granule 1, granule 0 of the same channel must already have its scale factors: bands shared
// through scfsi have width -1 and copy them, so that chooseGain sees what applies. A width of 3
// draws 0..7, and a width of 0 leaves 0.
void randomScaleFactors(Rng& rng, Layer3Frame& f, int granule, int channel) {
    const ScaleFactorWidths widths = scaleFactorWidths(f, granule, channel);
    Layer3Channel& c =
        f.granules[static_cast<std::size_t>(granule)][static_cast<std::size_t>(channel)];
    c.sf = {};
    for (int b = 0; b < 22; ++b) {
        const int w = widths.longBands[static_cast<std::size_t>(b)];
        if (w > 0)
            c.sf.longBands[static_cast<std::size_t>(b)] = rng.below(1 << w);
        else if (w < 0 && granule == 1 && c.block_type != 2 && b < 21)
            c.sf.longBands[static_cast<std::size_t>(b)] =
                f.granules[0][static_cast<std::size_t>(channel)]
                    .sf.longBands[static_cast<std::size_t>(b)];
    }
    for (int b = 0; b < 13; ++b) {
        const int w = widths.shortBands[static_cast<std::size_t>(b)];
        for (int win = 0; win < 3 && w > 0; ++win)
            c.sf.shortBands[static_cast<std::size_t>(win)][static_cast<std::size_t>(b)] =
                rng.below(1 << w);
    }
}

void chooseGain(Layer3Frame& f, int granule, int channel, double targetRms) {
    Layer3Channel& c =
        f.granules[static_cast<std::size_t>(granule)][static_cast<std::size_t>(channel)];
    bool preflag = c.preflag;
    // Only the local copy is set, since the writer rejects an explicit preflag outside MPEG-1.
    if (isLsf(f.header) && c.scalefac_compress >= 500 && !isIntensityRight(f, channel))
        preflag = true; // MPEG-2's implied pre-emphasis (never for the intensity form)
    double energy = 0;
    const double step = 0.5 * (1 + c.scalefac_scale);
    forEachBand(f.header, c, [&](int line, int width, int longBand, int shortBand, int w) {
        double exponent = 0;
        if (longBand >= 0) {
            // A scale factor of 3 with scalefac_scale 0 gives exponent -1.5, a factor of about
            // 0.35. Each subblock_gain step in the short branch divides by 4.
            exponent = -step * (c.sf.longBands[static_cast<std::size_t>(longBand)] +
                                (preflag ? kPretab[longBand] : 0));
        } else {
            exponent = -step * c.sf.shortBands[static_cast<std::size_t>(w)]
                                              [static_cast<std::size_t>(std::min(shortBand, 12))] -
                       2.0 * c.subblock_gain[static_cast<std::size_t>(w)];
        }
        const double factor = std::exp2(exponent);
        for (int i = line; i < line + width && i < 576; ++i) {
            // Dequantisation raises magnitudes to the power 4/3, so a value of 8 counts as 16.
            const double v = std::pow(std::abs(c.values[static_cast<std::size_t>(i)]), 4.0 / 3.0);
            energy += v * v * factor * factor;
        }
    });
    // A silent channel has no level to aim for, and the division below would give an infinite
    // gain.
    if (energy <= 0) {
        c.global_gain = 150;
        return;
    }
    // Output RMS per unit of spectral energy, measured through the hybrid and synthesis
    // filterbanks: values at global_gain 210 are scaled by 2^15.
    const double unitRms = 32768.0 * std::sqrt(energy / 2.0);
    // Four gain steps double the output. With energy 2, unitRms is 32768, and a target of 512
    // gives 210 + 4 * -6 = 186. targetRms must be above zero; after the clamp the output may miss
    // the target.
    const double gain = 210.0 + 4.0 * std::log2(targetRms / unitRms);
    c.global_gain = std::clamp(static_cast<int>(std::lround(gain)), 10, 255);
}
