#pragma once

#include <cstdint>

// The header's two-bit layer field, by its code.
enum class Layer : std::int32_t { Reserved = 0, III = 1, II = 2, I = 3 };

// The thirteen fields of an MPEG audio frame header, each widened to 32 bits, in stream order.
// Bytes b0..b3: FF FB 90 64 is MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, joint stereo, no CRC.
struct FrameHeader {
    std::int32_t syncKind = 0; // 0 none, 1 twelve-bit sync (MPEG-1/2), 2 eleven-bit sync (MPEG-2.5)
    std::int32_t ID = 0;       // 1 MPEG-1, 0 lower sampling frequencies
    Layer layer = Layer::Reserved;
    std::int32_t protection_bit = 0;
    std::int32_t bitrate_index = 0;
    std::int32_t sampling_frequency = 0;
    std::int32_t padding_bit = 0;
    std::int32_t private_bit = 0;
    std::int32_t mode = 0; // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    std::int32_t mode_extension = 0;
    std::int32_t copyright = 0;
    std::int32_t original_copy = 0;
    std::int32_t emphasis = 0;
};

// The layer's number as written: 1, 2 or 3 (0 for the reserved code).
inline int layerNumber(Layer layer) {
    return layer == Layer::Reserved ? 0 : 4 - int(layer);
}

// Frame lengths are always counted without the padding slot; whoever steps from frame to frame
// adds `padding_bit` (one byte, four for Layer I) itself.

// Most bytes a free-format search looks at from a header.
inline constexpr std::int32_t kFreeFormatSearchBytes = 10000;

// Reads the four header bytes at `bytes` into `header`. False, with only `syncKind` written (0),
// when they hold no sync.
bool readFrameHeaderFields(const std::uint8_t* bytes, FrameHeader& header);

// Sampling frequency in Hz: 44100 for ID 1 and index 0; MPEG-2.5 halves MPEG-2's. 0 for the
// reserved index 3.
std::int32_t sampleRateHz(const FrameHeader& header);

// Frame length without padding from the header's bit rate and sampling frequency. 0 for free
// format (bit-rate index 0), the forbidden bit-rate index 15, the reserved sampling index and
// the reserved layer.
std::int32_t tableFrameLength(const FrameHeader& header);

// Parses the header at `bytes` (`available` bytes readable there) and returns the frame length.
// 0: no sync (only `syncKind` written), reserved layer, forbidden bit-rate index, reserved
// sampling index, or fewer than 4 bytes available. Free format (bit-rate index 0) is measured by
// searching for the next header.
// Example: FF FB 90 64 -> 417 (128 kbit/s at 44.1 kHz).
std::int32_t parseFrameHeader(const std::uint8_t* bytes, std::int32_t available,
                              FrameHeader& header);

// Length without padding of the free-format frame starting at `bytes`, or 0 when no chain of
// identical headers (at least 24 bytes apart, the second before offset 2000) is found.
std::int32_t freeFormatFrameLength(const std::uint8_t* bytes, std::int32_t available);

// As parseFrameHeader; also sets `bitrate` in bits per second (0 when the length is 0).
std::int32_t parseFrameHeaderAndBitrate(const std::uint8_t* bytes, std::int32_t available,
                                        FrameHeader& header, std::int32_t& bitrate);

// Parses the header at the first sync (0xFF then a 0xF/0xE high nibble) of the block and sets
// `skipped` to its offset. Only that first candidate is tried. Returns 0 and writes nothing
// when the block holds no sync.
std::int32_t findFrameHeader(const std::uint8_t* bytes, std::int32_t available, FrameHeader& header,
                             std::int32_t& bitrate, std::int32_t& skipped);

// Bit rate in kbit/s from the tables (0 for free format and the forbidden index).
std::int32_t tableBitrateKbps(const FrameHeader& header);
