#pragma once

#include <cstdint>

// The encoder's gapless figures from the LAME extension that follows a Xing/Info header's
// fields in the first frame. An encoder puts `encoderDelay` samples of lead-in in front of the
// signal and fills the last frame with `encoderPadding` samples; a decoder that drops both
// plays the original samples and nothing else.
//
//   "LAME3.100" ... byte 21: 0x24 0x01 0x2C -> encoderDelay 576, encoderPadding 300
struct LameTag {
    bool present = false;
    std::int32_t encoderDelay = 0;   // samples per channel, 0 ... 4095
    std::int32_t encoderPadding = 0; // samples per channel, 0 ... 4095
};

// Bytes of the extension from its encoder name through its own CRC.
inline constexpr std::int32_t kLameTagBytes = 36;

// Reads the extension at `bytes` (`available` bytes readable there). False, with `tag` cleared,
// when it is cut short or its encoder name is not one that writes this layout (LAME and the
// libavcodec/libavformat muxer, whose names start "LAME", "Lavc" or "Lavf").
bool readLameTag(const std::uint8_t* bytes, std::int32_t available, LameTag& tag);
