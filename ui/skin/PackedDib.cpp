#include "ui/skin/PackedDib.h"

#include <cstddef>

namespace {

// Info header fields (little-endian) and the values we accept.
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kMaskBytes = 12; // red, green and blue masks after a 40-byte header
constexpr std::uint32_t kCompressionRgb = 0;
constexpr std::uint32_t kCompressionBitFields = 3;
// Skins are a few hundred pixels wide; anything larger is refused rather than allocated.
constexpr std::int64_t kMaxDimension = 4096;

std::uint32_t readU32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t readU16(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

// One colour channel described by a bit mask, scaled to 0..255.
struct Channel {
    int shift = 0;
    std::uint32_t max = 0; // the mask shifted down; 0 when the channel is absent

    explicit Channel(std::uint32_t mask) {
        if (mask == 0) {
            return;
        }
        while ((mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        max = mask;
    }
    int value(std::uint32_t pixel) const {
        if (max == 0) {
            return 0;
        }
        return int((std::uint64_t((pixel >> shift) & max) * 255 + max / 2) / max);
    }
};

} // namespace

QImage bitmapFromPackedDib(std::span<const std::uint8_t> dib) {
    if (dib.size() < kInfoHeaderSize) {
        return {};
    }
    std::uint32_t headerSize = readU32(dib, 0);
    if (headerSize < kInfoHeaderSize || headerSize > dib.size()) {
        return {};
    }
    std::int64_t width = std::int32_t(readU32(dib, 4));
    std::int64_t height = std::int32_t(readU32(dib, 8));
    int bitCount = readU16(dib, 14);
    std::uint32_t compression = readU32(dib, 16);
    std::uint32_t colorsUsed = readU32(dib, 32);

    bool topDown = height < 0;
    if (topDown) {
        height = -height;
    }
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) {
        return {};
    }
    bool paletted = bitCount == 1 || bitCount == 4 || bitCount == 8;
    bool direct = bitCount == 16 || bitCount == 24 || bitCount == 32;
    if (!paletted && !direct) {
        return {};
    }
    if (compression != kCompressionRgb &&
        !(compression == kCompressionBitFields && (bitCount == 16 || bitCount == 32))) {
        return {};
    }

    // Where the pixel rows start: after the colour table (paletted) or after the used colours
    // and, for a 40-byte header with bit fields, the three masks.
    std::uint64_t colorCount = colorsUsed != 0 ? colorsUsed : (paletted ? 1u << bitCount : 0u);
    std::uint64_t bitsOffset = headerSize;
    if (paletted) {
        bitsOffset += colorCount * 4;
    } else {
        bitsOffset += std::uint64_t(colorsUsed) * 4;
    }
    std::uint32_t redMask = 0x7C00, greenMask = 0x03E0, blueMask = 0x001F; // 16-bit default
    if (bitCount == 32) {
        redMask = 0xFF0000;
        greenMask = 0x00FF00;
        blueMask = 0x0000FF;
    }
    if (compression == kCompressionBitFields) {
        std::size_t masksAt = headerSize;
        if (headerSize == kInfoHeaderSize) {
            if (dib.size() < kInfoHeaderSize + kMaskBytes) {
                return {};
            }
            bitsOffset += kMaskBytes;
        } else if (headerSize < kInfoHeaderSize + kMaskBytes) {
            return {};
        } else {
            masksAt = kInfoHeaderSize; // V4 and V5 headers carry the masks themselves
        }
        redMask = readU32(dib, masksAt);
        greenMask = readU32(dib, masksAt + 4);
        blueMask = readU32(dib, masksAt + 8);
    }
    std::uint64_t stride = (std::uint64_t(width) * bitCount + 31) / 32 * 4;
    if (bitsOffset > dib.size() || stride * std::uint64_t(height) > dib.size() - bitsOffset) {
        return {};
    }

    // Paletted pixels: the table as far as it goes; indices beyond it are black.
    QRgb palette[256];
    for (std::uint64_t i = 0; i < 256; ++i) {
        palette[i] = qRgb(0, 0, 0);
        if (paletted && i < colorCount) {
            std::size_t at = headerSize + i * 4;
            palette[i] = qRgb(dib[at + 2], dib[at + 1], dib[at]);
        }
    }
    Channel red(redMask), green(greenMask), blue(blueMask);

    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    for (std::int64_t y = 0; y < height; ++y) {
        std::int64_t sourceRow = topDown ? y : height - 1 - y;
        const std::uint8_t* bits = dib.data() + bitsOffset + sourceRow * stride;
        QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (std::int64_t x = 0; x < width; ++x) {
            switch (bitCount) {
            case 1:
                out[x] = palette[(bits[x / 8] >> (7 - x % 8)) & 1];
                break;
            case 4:
                out[x] = palette[(bits[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF];
                break;
            case 8:
                out[x] = palette[bits[x]];
                break;
            case 16: {
                std::uint32_t p = std::uint32_t(bits[x * 2] | bits[x * 2 + 1] << 8);
                out[x] = qRgb(red.value(p), green.value(p), blue.value(p));
                break;
            }
            case 24:
                out[x] = qRgb(bits[x * 3 + 2], bits[x * 3 + 1], bits[x * 3]);
                break;
            default: {
                std::uint32_t p = std::uint32_t(bits[x * 4]) | std::uint32_t(bits[x * 4 + 1]) << 8 |
                                  std::uint32_t(bits[x * 4 + 2]) << 16 |
                                  std::uint32_t(bits[x * 4 + 3]) << 24;
                out[x] = qRgb(red.value(p), green.value(p), blue.value(p));
                break;
            }
            }
        }
    }
    return image;
}
