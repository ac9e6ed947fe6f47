#include "ui/skin/PackedDib.h"

#include <array>
#include <cstddef>
#include <optional>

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

// What the info header says, once it has been checked.
struct DibFormat {
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // rows; positive even for a top-down bitmap
    bool topDown = false;
    int bitCount = 0;
    bool paletted = false; // 1, 4 or 8 bits per pixel through the colour table
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
};

// Where the colour table, the masks and the pixel rows lie in the block.
struct DibLayout {
    std::uint64_t colorCount = 0; // colour table entries (paletted only)
    std::uint64_t bitsOffset = 0; // first byte of the pixel rows
    std::uint64_t stride = 0;     // bytes per row, padded to four
    std::uint32_t redMask = 0, greenMask = 0, blueMask = 0;
};

// The header's fields, or nothing for a size, depth or compression we do not draw.
std::optional<DibFormat> readFormat(std::span<const std::uint8_t> dib) {
    if (dib.size() < kInfoHeaderSize) {
        return std::nullopt;
    }
    DibFormat f;
    f.headerSize = readU32(dib, 0);
    if (f.headerSize < kInfoHeaderSize || f.headerSize > dib.size()) {
        return std::nullopt;
    }
    f.width = std::int32_t(readU32(dib, 4));
    f.height = std::int32_t(readU32(dib, 8));
    f.bitCount = readU16(dib, 14);
    f.compression = readU32(dib, 16);
    f.colorsUsed = readU32(dib, 32);
    f.topDown = f.height < 0;
    if (f.topDown) {
        f.height = -f.height;
    }
    if (f.width <= 0 || f.height <= 0 || f.width > kMaxDimension || f.height > kMaxDimension) {
        return std::nullopt;
    }
    f.paletted = f.bitCount == 1 || f.bitCount == 4 || f.bitCount == 8;
    const bool direct = f.bitCount == 16 || f.bitCount == 24 || f.bitCount == 32;
    if (!f.paletted && !direct) {
        return std::nullopt;
    }
    if (f.compression != kCompressionRgb &&
        !(f.compression == kCompressionBitFields && (f.bitCount == 16 || f.bitCount == 32))) {
        return std::nullopt;
    }
    return f;
}

// Where the parts after the header lie, or nothing when the rows do not fit in the block.
std::optional<DibLayout> locateParts(std::span<const std::uint8_t> dib, const DibFormat& f) {
    DibLayout l;
    // The pixel rows follow the colour table (paletted) or the used colours and, for a 40-byte
    // header with bit fields, the three masks.
    l.colorCount = f.colorsUsed != 0 ? f.colorsUsed : (f.paletted ? 1u << f.bitCount : 0u);
    l.bitsOffset = f.headerSize + (f.paletted ? l.colorCount : f.colorsUsed) * 4;
    if (f.bitCount == 32) {
        l.redMask = 0xFF0000;
        l.greenMask = 0x00FF00;
        l.blueMask = 0x0000FF;
    } else { // the 16-bit default, 5 bits each
        l.redMask = 0x7C00;
        l.greenMask = 0x03E0;
        l.blueMask = 0x001F;
    }
    if (f.compression == kCompressionBitFields) {
        std::size_t masksAt = f.headerSize;
        if (f.headerSize == kInfoHeaderSize) {
            if (dib.size() < kInfoHeaderSize + kMaskBytes) {
                return std::nullopt;
            }
            l.bitsOffset += kMaskBytes;
        } else if (f.headerSize < kInfoHeaderSize + kMaskBytes) {
            return std::nullopt;
        } else {
            masksAt = kInfoHeaderSize; // V4 and V5 headers carry the masks themselves
        }
        l.redMask = readU32(dib, masksAt);
        l.greenMask = readU32(dib, masksAt + 4);
        l.blueMask = readU32(dib, masksAt + 8);
    }
    l.stride = (std::uint64_t(f.width) * f.bitCount + 31) / 32 * 4;
    if (l.bitsOffset > dib.size() ||
        l.stride * std::uint64_t(f.height) > dib.size() - l.bitsOffset) {
        return std::nullopt;
    }
    return l;
}

// The colour table as far as it goes; indices beyond it are black.
std::array<Pixel, 256> readPalette(std::span<const std::uint8_t> dib, const DibFormat& f,
                                   const DibLayout& l) {
    std::array<Pixel, 256> palette;
    for (std::uint64_t i = 0; i < palette.size(); ++i) {
        palette[i] = rgbPixel(0, 0, 0);
        if (f.paletted && i < l.colorCount) {
            std::size_t at = f.headerSize + i * 4;
            palette[i] = rgbPixel(dib[at + 2], dib[at + 1], dib[at]);
        }
    }
    return palette;
}

// One row of `width` pixels from `bits`.
struct RowDecoder {
    int bitCount;
    std::array<Pixel, 256> palette;
    Channel red, green, blue;

    Pixel masked(std::uint32_t p) const {
        return rgbPixel(red.value(p), green.value(p), blue.value(p));
    }

    void decode(const std::uint8_t* bits, std::int64_t width, Pixel* out) const {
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
            case 16:
                out[x] = masked(readU16(std::span(bits + x * 2, 2), 0));
                break;
            case 24:
                out[x] = rgbPixel(bits[x * 3 + 2], bits[x * 3 + 1], bits[x * 3]);
                break;
            default:
                out[x] = masked(readU32(std::span(bits + x * 4, 4), 0));
                break;
            }
        }
    }
};

} // namespace

Surface bitmapFromPackedDib(std::span<const std::uint8_t> dib) {
    const std::optional<DibFormat> format = readFormat(dib);
    if (!format) {
        return {};
    }
    const std::optional<DibLayout> layout = locateParts(dib, *format);
    if (!layout) {
        return {};
    }
    Surface image(int(format->width), int(format->height));
    if (image.isNull()) {
        return {};
    }
    const RowDecoder rows{format->bitCount, readPalette(dib, *format, *layout),
                          Channel(layout->redMask), Channel(layout->greenMask),
                          Channel(layout->blueMask)};
    for (std::int64_t y = 0; y < format->height; ++y) {
        const std::int64_t sourceRow = format->topDown ? y : format->height - 1 - y;
        rows.decode(dib.data() + layout->bitsOffset + sourceRow * layout->stride, format->width,
                    image.row(int(y)));
    }
    return image;
}
