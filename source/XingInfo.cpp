/*
 * Reads the Xing or Info header of a stream's first frame and uses its table of contents to turn a
 * share of the playing time into a byte offset. The parser moves one cursor over the optional
 * fields in their fixed order and hands whatever follows to the LAME tag reader.
 */
#include "source/XingInfo.h"

#include <cstring>

namespace {

std::uint32_t readBigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

// Offset of the "Xing" tag: the 4 header bytes plus the Layer III side information.
std::int32_t xingTagOffset(const std::uint8_t* frameBytes) {
    // This bit is set for MPEG-1, and channel mode 3 is single channel. Side information takes 32
    // or 17 bytes in MPEG-1 and 17 or 9 otherwise, added to the 4 header bytes.
    const bool mpeg1 = ((frameBytes[1] >> 3) & 1) == 1;
    const bool singleChannel = ((frameBytes[3] >> 6) & 3) == 3;
    if (mpeg1) {
        return singleChannel ? 21 : 36;
    }
    return singleChannel ? 13 : 21;
}

} // namespace

bool readXingHeader(const std::uint8_t* frameBytes, std::int32_t available, XingInfo& xing) {
    // The frames, bytes and toc fields are not reset here, so they mean something only when their
    // flag is set and the call returns true.
    xing.flags = 0;
    xing.quality = -1;
    xing.constantRate = false;
    xing.lame = LameTag{};
    if (available < 4) {
        return false;
    }
    std::int32_t at = xingTagOffset(frameBytes);
    // Each field is read only when it lies inside the bytes at hand.
    auto fits = [&](std::int32_t count) { return at + count <= available; };
    if (!fits(8)) {
        return false;
    }
    xing.constantRate = std::memcmp(frameBytes + at, "Info", 4) == 0;
    if (!xing.constantRate && std::memcmp(frameBytes + at, "Xing", 4) != 0) {
        return false;
    }
    at += 4;
    xing.flags = readBigEndian32(frameBytes + at);
    at += 4;
    // Absent fields take no room. With only the frames and toc flags set, the table starts 12
    // bytes after the tag: 4 for the tag, 4 for the flags, 4 for the frames.
    if (xing.flags & XingInfo::kFramesFlag) {
        if (!fits(4)) {
            return false;
        }
        xing.frames = readBigEndian32(frameBytes + at);
        at += 4;
    }
    if (xing.flags & XingInfo::kBytesFlag) {
        if (!fits(4)) {
            return false;
        }
        xing.bytes = readBigEndian32(frameBytes + at);
        at += 4;
    }
    if (xing.flags & XingInfo::kTocFlag) {
        if (!fits(100)) {
            return false;
        }
        std::memcpy(xing.toc.data(), frameBytes + at, 100);
        at += 100;
    }
    if (xing.flags & XingInfo::kQualityFlag) {
        if (!fits(4)) {
            return false;
        }
        xing.quality = static_cast<std::int32_t>(readBigEndian32(frameBytes + at));
        at += 4;
    }
    readLameTag(frameBytes + at, available - at, xing.lame);
    return true;
}

std::uint32_t xingSeekOffset(const std::uint8_t* toc, std::uint32_t regionBytes, float percent) {
    // A NaN percent (from a frame count of 0) counts as the start.
    if (!(percent > 0.0f)) {
        percent = 0.0f;
    }
    if (percent > 100.0f) {
        percent = 100.0f;
    }
    int a = static_cast<int>(percent);
    // At 100 per cent the last entry is kept and the fraction becomes 1, so fx reaches 256 and the
    // result is regionBytes.
    if (a > 99) {
        a = 99;
    }
    const double fa = toc[a];
    const double fb = a < 99 ? toc[a + 1] : 256.0;
    const double fx = fa + (fb - fa) * (double(percent) - a);
    return static_cast<std::uint32_t>(fx * double(regionBytes) * (1.0 / 256.0));
}
