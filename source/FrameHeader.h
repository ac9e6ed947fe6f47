#pragma once

#include <cstdint>

// The thirteen fields of an MPEG audio frame header, each widened to 32 bits, in stream order.
// Bytes b0..b3: FF FB 90 64 is MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, joint stereo, no CRC.
struct FrameHeader {
    std::int32_t syncKind = 0; // 0 none, 1 twelve-bit sync (MPEG-1/2), 2 eleven-bit sync (MPEG-2.5)
    std::int32_t ID = 0;       // 1 MPEG-1, 0 lower sampling frequencies
    std::int32_t layer = 0;    // raw code: 3 Layer I, 2 Layer II, 1 Layer III, 0 reserved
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
