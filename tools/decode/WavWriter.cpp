#include "tools/decode/WavWriter.h"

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
    out_ = out;
    raw_ = raw;
    channels_ = channels;
    sampleRate_ = sampleRate;
    dataBytes_ = 0;
    return raw_ || writeHeader();
}

bool WavWriter::writeHeader() {
    std::uint8_t h[44];
    const std::uint32_t data = dataBytes_ > 0xFFFFFFD3u ? 0xFFFFFFD3u : std::uint32_t(dataBytes_);
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1); // linear PCM
    put16(h + 22, std::uint32_t(channels_));
    put32(h + 24, std::uint32_t(sampleRate_));
    put32(h + 28, std::uint32_t(sampleRate_ * channels_ * 2));
    put16(h + 32, std::uint32_t(channels_ * 2));
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
    return std::fwrite(h, 1, sizeof h, out_) == sizeof h;
}

bool WavWriter::write(const std::int16_t* samples, std::size_t bytes) {
    // Samples go out little-endian whatever the machine's order.
    std::uint8_t buffer[4608];
    for (std::size_t done = 0; done < bytes;) {
        const std::size_t n = bytes - done < sizeof buffer ? bytes - done : sizeof buffer;
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            put16(buffer + i, std::uint16_t(samples[(done + i) / 2]));
        }
        if (std::fwrite(buffer, 1, n, out_) != n) {
            return false;
        }
        done += n;
    }
    dataBytes_ += bytes;
    return true;
}

bool WavWriter::finish() {
    if (raw_) {
        return std::fflush(out_) == 0;
    }
    if (std::fseek(out_, 0, SEEK_SET) == 0 && !writeHeader()) {
        return false;
    }
    return std::fflush(out_) == 0;
}
