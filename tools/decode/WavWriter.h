#pragma once

#include <cstdint>
#include <cstdio>

// 16-bit PCM to a RIFF/WAVE file, or raw little-endian samples when `raw` (for pipes).
// The sizes in the WAVE header are filled in by finish() when the output can seek back.
class WavWriter {
  public:
    bool open(std::FILE* out, bool raw, int channels, int sampleRate);
    bool write(const std::int16_t* samples, std::size_t bytes);
    bool finish();

  private:
    std::FILE* out_ = nullptr;
    bool raw_ = false;
    int channels_ = 0;
    int sampleRate_ = 0;
    std::uint64_t dataBytes_ = 0;
    bool writeHeader();
};
