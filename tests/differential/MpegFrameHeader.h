#pragma once

#include "tests/support/BitWriter.h"

#include <cstdint>
#include <string>
#include <vector>

// The four header bytes of a generated frame, its length and its CRC word.

enum class MpegVersion { Mpeg1, Mpeg2, Mpeg25 };

struct MpegHeaderFields {
    MpegVersion version = MpegVersion::Mpeg1;
    int layer = 3; // 2 or 3
    bool crc = false;
    int bitrateIndex = 9; // 1..14
    int samplingIndex = 0;
    int padding = 0;
    int mode = 0; // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int modeExtension = 0;
};

inline int channelCount(const MpegHeaderFields& h) {
    return h.mode == 3 ? 1 : 2;
}
int sampleRateOf(const MpegHeaderFields& h);
int bitrateKbps(const MpegHeaderFields& h);
// Whole frame in bytes, padding included.
int frameBytes(const MpegHeaderFields& h);
// Samples per channel that one frame decodes to.
int samplesPerFrame(const MpegHeaderFields& h);
void writeHeader(BitWriter& w, const MpegHeaderFields& h);
std::string describe(const MpegHeaderFields& h);

// The CRC-16 (polynomial 0x8005, start 0xFFFF) of the bits the standard protects: header bits
// 16..31 followed by `protectedBits`, given as a bit writer's content of `bitCount` bits.
std::uint16_t frameCrc(const std::vector<std::uint8_t>& header,
                       const std::vector<std::uint8_t>& protectedBits, std::size_t bitCount);

// Appends the first `bitCount` bits of `bytes` to `w`.
void appendBits(BitWriter& w, const std::vector<std::uint8_t>& bytes, std::size_t bitCount);
