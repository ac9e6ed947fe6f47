/*
 * Gathers 16-bit samples in a block and writes them out as little-endian PCM, after a 44-byte WAVE
 * header unless raw. open() must come first, then the write() calls, then one finish(), which
 * writes the last block and rewrites the header now that the size is known.
 */
#include "tools/decode/WavWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

} // namespace

bool WavWriter::open(std::FILE* out, bool raw, int channels, int sampleRate) {
    output = out;
    rawPcm = raw;
    channelCount = channels;
    samplesPerSecond = sampleRate;
    dataBytes = 0;
    block.resize(kBlockBytes);
    blockUsed = 0;
    return rawPcm || writeHeader();
}

bool WavWriter::writeHeader() {
    std::uint8_t h[44];
    // Capped so that adding 36 (the header's 44 bytes less the first 8) still fits 32 bits:
    // 0xFFFFFFD3 + 36 is 0xFFFFFFF7.
    const std::uint32_t data = dataBytes > 0xFFFFFFD3u ? 0xFFFFFFD3u : std::uint32_t(dataBytes);
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1); // linear PCM
    put16(h + 22, std::uint32_t(channelCount));
    put32(h + 24, std::uint32_t(samplesPerSecond));
    put32(h + 28, std::uint32_t(samplesPerSecond * channelCount * 2));
    put16(h + 32, std::uint32_t(channelCount * 2));
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
    return std::fwrite(h, 1, sizeof h, output) == sizeof h;
}

bool WavWriter::writeBlock() {
    const std::size_t used = blockUsed;
    // Cleared before the write, so a failed block is not written again by a later call.
    blockUsed = 0;
    return std::fwrite(block.data(), 1, used, output) == used;
}

bool WavWriter::write(const std::int16_t* samples, std::size_t bytes) {
    const auto* from = reinterpret_cast<const std::uint8_t*>(samples);
    for (std::size_t done = 0; done < bytes;) {
        if (blockUsed == block.size() && !writeBlock()) {
            return false;
        }
        // The block's size is even: a sample is never split between two blocks.
        const std::size_t n = std::min(bytes - done, block.size() - blockUsed);
        std::uint8_t* to = block.data() + blockUsed;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(to, from + done, n); // already in file order
        } else {
            for (std::size_t i = 0; i + 1 < n; i += 2) {
                put16(to + i, std::uint16_t(samples[(done + i) / 2]));
            }
            // An odd last byte is the low half of its sample.
            if (n % 2 != 0) {
                to[n - 1] = std::uint8_t(samples[(done + n - 1) / 2]);
            }
        }
        blockUsed += n;
        done += n;
    }
    dataBytes += bytes;
    return true;
}

bool WavWriter::finish() {
    // An empty block passes too: zero bytes asked, zero written.
    if (!writeBlock()) {
        return false;
    }
    if (rawPcm) {
        return std::fflush(output) == 0;
    }
    // Output that cannot seek is no error here: the header from open() stays, with a data size of
    // 0.
    if (std::fseek(output, 0, SEEK_SET) == 0 && !writeHeader()) {
        return false;
    }
    return std::fflush(output) == 0;
}
