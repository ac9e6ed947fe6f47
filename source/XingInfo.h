#pragma once

#include "source/LameTag.h"

#include <array>
#include <cstdint>

// A Xing VBR header ("Xing") or its constant-rate twin ("Info") from the first frame of a
// stream, with the LAME extension behind it when there is one. Either way the frame that carries
// it holds no audio. Fields are stored big-endian in the file.
struct XingInfo {
    static constexpr std::uint32_t kFramesFlag = 1;
    static constexpr std::uint32_t kBytesFlag = 2;
    static constexpr std::uint32_t kTocFlag = 4;
    static constexpr std::uint32_t kQualityFlag = 8; // its presence makes the title show "VBR"

    std::uint32_t flags = 0;
    std::uint32_t frames = 0;  // with kFramesFlag: total frames of the stream
    std::uint32_t bytes = 0;   // with kBytesFlag: total bytes (not used)
    std::int32_t quality = -1; // -1 without kQualityFlag
    // With kTocFlag: entry i is the stream position, in 256ths, where i per cent of the time is.
    std::array<std::uint8_t, 100> toc{};
    bool constantRate = false; // tagged "Info": written by the encoder for a constant bit rate
    LameTag lame;              // the encoder's delay and padding, when the extension is there
};

// Parses a Xing header inside the frame at `frameBytes` (`available` bytes readable there). The
// tag sits after the header and side information: 36 bytes in for MPEG-1 two-channel, 21 for
// MPEG-1 single channel and MPEG-2 two-channel, 13 for MPEG-2 single channel (no CRC allowed
// for). Sets `flags` to 0 first; false when there is no "Xing" or "Info" tag or the fields do
// not fit. The LAME extension is looked for right after the fields that are present.
bool readXingHeader(const std::uint8_t* frameBytes, std::int32_t available, XingInfo& xing);

// Byte offset in a region of `regionBytes` where `percent` of the playing time is reached,
// interpolated in the table of contents (the end of the table interpolates towards 256).
// Example: toc[50] = 128, toc[51] = 130, percent 50 -> 128 * regionBytes / 256.
std::uint32_t xingSeekOffset(const std::uint8_t* toc, std::uint32_t regionBytes, float percent);
