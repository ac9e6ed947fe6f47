/*
 * Turns a set of header fields into the numbers and bits of a frame: sample rate, bit rate, length
 * in bytes, the 32 header bits and the CRC word. frameBytes is built on the lookups before it, so
 * the computed length and the written header agree as long as both get the same fields. The fields
 * index the tables unchecked: a sampling index must be 0..2, and bit-rate indices 0 and 15 give a
 * rate of 0.
 */
#include "tests/differential/MpegFrameHeader.h"

#include <cstdio>

namespace {

constexpr int kMpeg1Layer3Rates[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                       112, 128, 160, 192, 224, 256, 320, 0};
constexpr int kMpeg1Layer2Rates[16] = {0,   32,  48,  56,  64,  80,  96,  112,
                                       128, 160, 192, 224, 256, 320, 384, 0};
constexpr int kLsfRates[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
constexpr int kMpeg1SampleRates[3] = {44100, 48000, 32000};
constexpr const char* kModeNames[4] = {"stereo", "joint", "dual", "mono"};
constexpr const char* kVersionNames[3] = {"MPEG-1", "MPEG-2", "MPEG-2.5"};

} // namespace

int sampleRateOf(const MpegHeaderFields& h) {
    const int rate = kMpeg1SampleRates[h.samplingIndex];
    switch (h.version) {
    case MpegVersion::Mpeg1:
        return rate;
    case MpegVersion::Mpeg2:
        return rate / 2;
    case MpegVersion::Mpeg25:
        return rate / 4;
    }
    return rate;
}

int bitrateKbps(const MpegHeaderFields& h) {
    if (h.version != MpegVersion::Mpeg1)
        return kLsfRates[h.bitrateIndex];
    return h.layer == 2 ? kMpeg1Layer2Rates[h.bitrateIndex] : kMpeg1Layer3Rates[h.bitrateIndex];
}

int samplesPerFrame(const MpegHeaderFields& h) {
    return h.layer == 3 && h.version != MpegVersion::Mpeg1 ? 576 : 1152;
}

// Integer division drops the fraction before the padding byte is added: MPEG-1 Layer III at 128
// kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417 bytes, 418 with padding.
int frameBytes(const MpegHeaderFields& h) {
    // Bytes per frame = samples / 8 x bit rate / sample rate.
    return samplesPerFrame(h) / 8 * bitrateKbps(h) * 1000 / sampleRateOf(h) + h.padding;
}

void writeHeader(BitWriter& w, const MpegHeaderFields& h) {
    // Eleven sync bits, then the version: 11 MPEG-1, 10 MPEG-2, 00 MPEG-2.5.
    w.put(0x7FF, 11);
    w.put(h.version == MpegVersion::Mpeg1 ? 3 : (h.version == MpegVersion::Mpeg2 ? 2 : 0), 2);
    w.put(h.layer == 3 ? 1 : 2, 2);
    // The protection bit is inverted: 0 announces that a CRC word follows the header.
    w.put(h.crc ? 0 : 1, 1);
    w.put(static_cast<std::uint32_t>(h.bitrateIndex), 4);
    w.put(static_cast<std::uint32_t>(h.samplingIndex), 2);
    w.put(static_cast<std::uint32_t>(h.padding), 1);
    w.put(0, 1); // private
    w.put(static_cast<std::uint32_t>(h.mode), 2);
    w.put(static_cast<std::uint32_t>(h.modeExtension), 2);
    w.put(0, 1); // copyright
    w.put(1, 1); // original
    w.put(0, 2); // emphasis
}

std::string describe(const MpegHeaderFields& h) {
    char text[160];
    std::snprintf(text, sizeof text, "%s Layer %s %d Hz %d kbit/s %s mode_extension %d%s%s",
                  kVersionNames[static_cast<int>(h.version)], h.layer == 3 ? "III" : "II",
                  sampleRateOf(h), bitrateKbps(h), kModeNames[h.mode], h.modeExtension,
                  h.crc ? " CRC" : "", h.padding ? " padded" : "");
    return text;
}

namespace {

void crcBit(std::uint16_t& crc, unsigned bit) {
    // The top bit is taken before the shift pushes it out; it and the incoming bit together decide
    // whether the polynomial is applied.
    const unsigned top = (crc >> 15) & 1u;
    crc = static_cast<std::uint16_t>(crc << 1);
    if (top ^ bit)
        crc ^= 0x8005;
}

} // namespace

std::uint16_t frameCrc(const std::vector<std::uint8_t>& header,
                       const std::vector<std::uint8_t>& protectedBits, std::size_t bitCount) {
    std::uint16_t crc = 0xFFFF;
    // Bits count from the most significant bit of the first byte, so these are the header's third
    // and fourth bytes; sync, version and layer stay outside the CRC.
    for (int i = 16; i < 32; ++i)
        crcBit(crc, (header[static_cast<std::size_t>(i / 8)] >> (7 - i % 8)) & 1u);
    for (std::size_t i = 0; i < bitCount; ++i)
        crcBit(crc, (protectedBits[i / 8] >> (7 - i % 8)) & 1u);
    return crc;
}

void appendBits(BitWriter& w, const std::vector<std::uint8_t>& bytes, std::size_t bitCount) {
    for (std::size_t i = 0; i < bitCount; ++i)
        w.putBit((bytes[i / 8] >> (7 - i % 8)) & 1u);
}
