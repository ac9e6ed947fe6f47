/*
 * Measures how far two interleaved 16-bit signals lie apart. comparePcm cuts both to a common
 * length of whole frames and takes the difference channel by channel: its peak and squared sum
 * directly, its share below the band edge through passBandMeanSquare, which relies on fft. The
 * remaining functions load raw samples and format a result for test output.
 */
#include "tests/support/PcmCompare.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// FFT segment length of the pass-band estimate: 2.7 Hz resolution at 44.1 kHz, far narrower
// than the gap between the pass-band edge and the content left out above it.
constexpr std::size_t kSegment = 16384;

// In-place radix-2 transform, forward and unscaled. The size must be a power of two, which
// passBandMeanSquare ensures; the index reversal and the doubling block length depend on it.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    // Bit-reversed reordering: j counts with its carry running from the top bit down, so for n = 8
    // it goes 4, 2, 6, 1 while i goes 1, 2, 3, 4. Swapping only when i < j keeps a pair from being
    // swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    const double pi = 4.0 * std::atan(1.0);
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * pi / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (std::size_t j = 0; j < len / 2; ++j) {
                const std::complex<double> u = a[i + j];
                const std::complex<double> v = a[i + j + len / 2] * w;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Mean square of `d` below `fraction` of Nyquist, by averaging Hann-windowed periodograms of
// half-overlapping segments. Segments always lie wholly inside the signal (the last one ends at
// its end): a segment cut off by the signal's end would spread the large out-of-band difference
// over the whole spectrum.
double passBandMeanSquare(const std::vector<double>& d, double fraction) {
    // The largest power of two that fits both the signal and kSegment: 1000 samples give 512.
    // Fewer than 2 samples leave n at 2 and return 0 below.
    std::size_t n = 2;
    while (n * 2 <= std::min(d.size(), kSegment))
        n *= 2;
    if (d.size() < n)
        return 0.0;
    const double pi = 4.0 * std::atan(1.0);
    std::vector<double> window(n);
    double windowPower = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        window[i] =
            0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / static_cast<double>(n));
        windowPower += window[i] * window[i];
    }
    // Bins k and n - k (k <= cutoff) make up the band below the edge.
    const std::size_t cutoff = static_cast<std::size_t>(fraction * static_cast<double>(n) / 2.0);
    std::vector<std::complex<double>> buffer(n);
    double total = 0.0;
    std::size_t segments = 0;
    std::size_t start = 0;
    for (;;) {
        for (std::size_t i = 0; i < n; ++i)
            buffer[i] = d[start + i] * window[i];
        fft(buffer);
        double band = std::norm(buffer[0]);
        // Bin 0 has no mirror and is counted once above; stopping before n / 2 keeps the Nyquist
        // bin, its own mirror, from counting twice.
        for (std::size_t k = 1; k <= cutoff && k < n / 2; ++k) {
            band += std::norm(buffer[k]) + std::norm(buffer[n - k]);
        }
        // All squared bins together sum to n times the windowed signal's energy, so this division
        // undoes the gain of both transform and window: a constant difference of 3 gives 9 once
        // bins 0 and 1 are in the band.
        total += band / (static_cast<double>(n) * windowPower);
        ++segments;
        if (start + n >= d.size())
            break;
        // With n = 16384, 40000 samples give the starts 0, 8192, 16384 and 23616, the last moved
        // back from 24576.
        start = std::min(start + n / 2, d.size() - n);
    }
    return total / static_cast<double>(segments);
}

} // namespace

PcmComparison comparePcm(const std::vector<std::int16_t>& reference,
                         const std::vector<std::int16_t>& ours, const PcmCompareOptions& options) {
    PcmComparison c;
    c.referenceSamples = reference.size();
    c.ourSamples = ours.size();
    const int channels = std::max(options.channels, 1);
    const std::size_t skip = std::min(options.skipOurSamples, ours.size());
    std::size_t common = std::min(reference.size(), ours.size() - skip);
    common -= common % static_cast<std::size_t>(channels);
    c.comparedSamples = common;
    if (common == 0)
        return c;

    double fullSum = 0.0;
    double passSum = 0.0;
    const std::size_t frames = common / static_cast<std::size_t>(channels);
    std::vector<double> diff(frames);
    for (int ch = 0; ch < channels; ++ch) {
        for (std::size_t i = 0; i < frames; ++i) {
            const std::size_t at =
                i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch);
            const int our = options.negateOurs ? -static_cast<int>(ours[skip + at])
                                               : static_cast<int>(ours[skip + at]);
            const int d = static_cast<int>(reference[at]) - our;
            c.maxAbsDifference = std::max(c.maxAbsDifference, std::abs(d));
            // Widened before multiplying: the difference can reach 65536 in size, whose square
            // does not fit a 32-bit int.
            fullSum += static_cast<double>(d) * d;
            diff[i] = d;
        }
        // Each call returns a mean for one channel, so passSum is later divided by the channel
        // count, but fullSum by the sample count.
        passSum += passBandMeanSquare(diff, options.passBandFraction);
    }
    c.fullBandRms = std::sqrt(fullSum / static_cast<double>(common));
    c.passBandRms = std::sqrt(passSum / channels);
    return c;
}

std::vector<std::int16_t> readPcmS16le(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The bytes must be unsigned: a signed low byte of 0xFF would be sign-extended and fill
        // the high byte with ones.
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return samples;
}

std::string describe(const PcmComparison& c) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "pass-band RMS %.3f LSB, full-band RMS %.3f LSB, max |diff| %d, samples: "
                  "reference %zu, ours %zu, compared %zu",
                  c.passBandRms, c.fullBandRms, c.maxAbsDifference, c.referenceSamples,
                  c.ourSamples, c.comparedSamples);
    return text;
}
