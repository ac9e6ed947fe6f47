#pragma once

#include "decoder/Decoder.h"
#include "decoder/DecoderState.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// Helpers of the decoder tests: writing frames bit by bit, reading a header, decoding a whole
// Layer II stream frame by frame, and measuring PCM against a reference.
namespace layer2test {

// Appends bits most significant first.
struct BitWriter {
    std::vector<std::uint8_t> bytes;
    int bitCount = 0;

    void put(std::uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (bitCount % 8 == 0) {
                bytes.push_back(0);
            }
            if (i < 32 && ((value >> i) & 1u) != 0) {
                bytes.back() |= static_cast<std::uint8_t>(0x80u >> (bitCount % 8));
            }
            ++bitCount;
        }
    }
    // Pads with zero bytes up to `length`.
    std::vector<std::uint8_t> padded(std::size_t length) const {
        std::vector<std::uint8_t> out = bytes;
        if (out.size() < length) {
            out.resize(length, 0);
        }
        return out;
    }
};

inline std::unique_ptr<DecoderState> newDecoder() {
    auto state = std::make_unique<DecoderState>();
    resetDecoder(*state);
    return state;
}

// The header fields of the four bytes at p (no validation beyond the sync).
inline FrameHeader headerFromBytes(const std::uint8_t* p) {
    FrameHeader h;
    readFrameHeaderFields(p, h);
    return h;
}

// Layer II frame length without padding: 144 * bit rate / sample rate.
inline std::int32_t layer2FrameLength(const FrameHeader& h) {
    static const int mpeg1[16] = {0,   32,  48,  56,  64,  80,  96,  112,
                                  128, 160, 192, 224, 256, 320, 384, 0};
    static const int mpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int rates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
    if (h.sampling_frequency == 3) {
        return 0;
    }
    const int kbps = (h.ID ? mpeg1 : mpeg2)[h.bitrate_index];
    return 144000 * kbps / rates[h.ID][h.sampling_frequency];
}

// The bytes of a file, empty when it cannot be read.
inline std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::int16_t> readPcm(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readFile(path);
    std::vector<std::int16_t> pcm(bytes.size() / 2);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return pcm;
}

struct DecodedStream {
    std::vector<std::int16_t> pcm;
    OutputFormat format;
    int frames = 0;
    int rejected = 0;
};

// Decodes a Layer II stream from its first sync to its last whole frame, configuring from the
// first header, as the player feeds frames. Each frame sees the bytes up to the end of the data.
inline DecodedStream decodeLayer2Stream(const std::vector<std::uint8_t>& data) {
    DecodedStream out;
    std::size_t pos = 0;
    while (pos + 4 <= data.size() && !(data[pos] == 0xFF && (data[pos + 1] & 0xF0) == 0xF0)) {
        ++pos;
    }
    if (pos + 4 > data.size()) {
        return out;
    }
    const FrameHeader first = headerFromBytes(&data[pos]);
    const std::int32_t length = layer2FrameLength(first);
    auto state = newDecoder();
    configureDecoder(*state, first, length);
    out.format = copyOutputFormat(*state);
    std::vector<std::int16_t> pcm(2304);
    while (pos + 4 <= data.size()) {
        const FrameHeader h = headerFromBytes(&data[pos]);
        const std::size_t frameBytes = static_cast<std::size_t>(length + h.padding_bit);
        if (frameBytes == 0 || pos + frameBytes > data.size()) {
            break;
        }
        const FrameResult r = decodeFrame(*state, &data[pos],
                                          static_cast<std::int32_t>(data.size() - pos), pcm.data());
        if (r.consumed == 0) {
            ++out.rejected;
            break;
        }
        out.pcm.insert(out.pcm.end(), pcm.begin(), pcm.begin() + r.pcmBytes / 2);
        ++out.frames;
        pos += static_cast<std::size_t>(r.consumed);
    }
    return out;
}

struct Comparison {
    double passBandRms = 0.0; // LSB, difference low-passed below the pass-band edge
    double fullBandRms = 0.0; // LSB
    int maxAbs = 0;           // LSB
    std::size_t compared = 0; // samples per channel compared
};

// Linear-phase low-pass FIR (Blackman-windowed sinc), cutoff as a fraction of Nyquist.
inline std::vector<double> lowPass(double cutoff, int taps) {
    const double pi = 4.0 * std::atan(1.0);
    std::vector<double> h(static_cast<std::size_t>(taps));
    const int mid = taps / 2;
    double sum = 0.0;
    for (int i = 0; i < taps; ++i) {
        const int n = i - mid;
        const double sinc = n == 0 ? cutoff : std::sin(pi * cutoff * n) / (pi * n);
        const double w = 0.42 - 0.5 * std::cos(2 * pi * i / (taps - 1)) +
                         0.08 * std::cos(4 * pi * i / (taps - 1));
        h[static_cast<std::size_t>(i)] = sinc * w;
        sum += sinc * w;
    }
    for (double& v : h) {
        v /= sum;
    }
    return h;
}

// Compares `sign` * ours with the reference, channel by channel, over their common length.
// The pass band ends at `passBand` of Nyquist (e.g. 30/32): what the decoder leaves out above
// is not counted there.
inline Comparison compare(const std::vector<std::int16_t>& ours,
                          const std::vector<std::int16_t>& reference, int channels, int sign,
                          double passBand) {
    Comparison c;
    const std::size_t frames = std::min(ours.size(), reference.size()) / channels;
    c.compared = frames;
    if (frames == 0) {
        return c;
    }
    // Cutoff a little inside the pass band edge so the transition band stays below it.
    const std::vector<double> h = lowPass(passBand - 0.01, 511);
    const int mid = 255;
    double full = 0.0;
    double pass = 0.0;
    std::size_t passCount = 0;
    for (int ch = 0; ch < channels; ++ch) {
        std::vector<double> d(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            const int diff = sign * ours[i * channels + ch] - reference[i * channels + ch];
            d[i] = diff;
            full += static_cast<double>(diff) * diff;
            c.maxAbs = std::max(c.maxAbs, std::abs(diff));
        }
        for (std::size_t i = mid; i + mid < frames; ++i) {
            double y = 0.0;
            for (int k = 0; k < 511; ++k) {
                y += h[static_cast<std::size_t>(k)] * d[i + mid - static_cast<std::size_t>(k)];
            }
            pass += y * y;
            ++passCount;
        }
    }
    c.fullBandRms = std::sqrt(full / static_cast<double>(frames * channels));
    c.passBandRms = passCount ? std::sqrt(pass / static_cast<double>(passCount)) : 0.0;
    return c;
}

} // namespace layer2test

namespace layer2test {

struct HeaderFields {
    int id = 1;         // 1 MPEG-1, 0 MPEG-2
    int layer = 2;      // raw layer bits: 2 Layer II, 1 Layer III
    int protection = 1; // 1: no CRC word
    int bitrate = 0;
    int rate = 0; // sample-rate index
    int padding = 0;
    int mode = 0;
    int extension = 0;
};

// Writes the 32 header bits (sync 0xFFF) of `f`.
inline void putHeader(BitWriter& w, const HeaderFields& f) {
    w.put(0xFFF, 12);
    w.put(static_cast<std::uint32_t>(f.id), 1);
    w.put(static_cast<std::uint32_t>(f.layer), 2);
    w.put(static_cast<std::uint32_t>(f.protection), 1);
    w.put(static_cast<std::uint32_t>(f.bitrate), 4);
    w.put(static_cast<std::uint32_t>(f.rate), 2);
    w.put(static_cast<std::uint32_t>(f.padding), 1);
    w.put(0, 1);
    w.put(static_cast<std::uint32_t>(f.mode), 2);
    w.put(static_cast<std::uint32_t>(f.extension), 2);
    w.put(0, 4);
}

inline FrameHeader headerOf(const HeaderFields& f) {
    BitWriter w;
    putHeader(w, f);
    return headerFromBytes(w.bytes.data());
}

} // namespace layer2test
