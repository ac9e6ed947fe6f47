#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// 16-bit PCM to a RIFF/WAVE file, or raw little-endian samples when `raw` (for pipes).
// The sizes in the WAVE header are filled in by finish() when the output can seek back.
// Samples are gathered into blocks of kBlockBytes, so that a track costs few writes.
class WavWriter {
  public:
    static constexpr std::size_t kBlockBytes = 64 * 1024;

    bool open(std::FILE* out, bool raw, int channels, int sampleRate);
    bool write(const std::int16_t* samples, std::size_t bytes);
    // Writes what is gathered and, for a WAVE file, the header with the final sizes.
    bool finish();

  private:
    std::FILE* output = nullptr;
    bool rawPcm = false;
    int channelCount = 0;
    int samplesPerSecond = 0;
    std::uint64_t dataBytes = 0;
    std::vector<std::uint8_t> block; // samples not yet written, little-endian
    std::size_t blockUsed = 0;
    bool writeHeader();
    bool writeBlock();
};
