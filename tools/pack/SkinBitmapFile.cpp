/*
 * Builds a BMP file in memory from 0xRRGGBB pixels. One pass over the pixels collects the palette
 * and so decides between 8 and 24 bits; the headers follow from that choice, then the palette,
 * then the rows from the bottom up. The put helpers append low byte first, as the format demands
 * whatever the machine's own byte order.
 */
#include "tools/pack/SkinBitmapFile.h"

#include <algorithm>
#include <unordered_map>

namespace {

constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kPixelsPerMetre = 2835; // 72 dpi

void put16(std::vector<unsigned char>& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Rows are padded to whole 32-bit words.
std::uint32_t rowBytes(int width, int bits) {
    // Five pixels at 24 bits are 120 bits: (120 + 31) / 32 = 4 words, so 16 bytes, one of them
    // padding.
    return (std::uint32_t(width) * std::uint32_t(bits) + 31) / 32 * 4;
}

void putHeaders(std::vector<unsigned char>& out, int width, int height, int bits,
                std::uint32_t colours) {
    // The palette takes four bytes for each colour in use and is not filled up to 256 entries:
    // with 200 colours the pixels start at 14 + 40 + 800 = 854.
    const std::uint32_t pixelsAt = kFileHeaderBytes + kInfoHeaderBytes + 4 * colours;
    const std::uint32_t pixelBytes = rowBytes(width, bits) * std::uint32_t(height);
    out.push_back('B');
    out.push_back('M');
    put32(out, pixelsAt + pixelBytes);
    put32(out, 0);
    put32(out, pixelsAt);
    put32(out, kInfoHeaderBytes);
    put32(out, std::uint32_t(width));
    put32(out, std::uint32_t(height)); // positive: bottom-up
    put16(out, 1);
    put16(out, std::uint32_t(bits));
    put32(out, 0); // no compression
    put32(out, pixelBytes);
    put32(out, kPixelsPerMetre);
    put32(out, kPixelsPerMetre);
    put32(out, colours);
    put32(out, 0);
}

} // namespace

std::vector<unsigned char> bmpFileFromPixels(int width, int height,
                                             const std::vector<std::uint32_t>& rgb) {
    std::vector<unsigned char> out;
    // Sizes that don't match the pixel count give an empty vector, which callers can tell from a
    // file.
    if (width <= 0 || height <= 0 || rgb.size() != std::size_t(width) * std::size_t(height)) {
        return out;
    }
    // The palette, in order of first appearance, while there are at most 256 colours.
    std::unordered_map<std::uint32_t, std::uint8_t> index;
    std::vector<std::uint32_t> palette;
    for (const std::uint32_t pixel : rgb) {
        // The 257th colour is still added, which is what marks the picture as 24-bit. Its index
        // wraps to 0 in the byte, but the index is then not used.
        if (index.size() > 256) {
            break;
        }
        // A colour seen before keeps its first index, and emplace reports false. Bits above the
        // low 24 are masked off, so they cannot split one colour into two entries.
        if (index.emplace(pixel & 0xFFFFFF, std::uint8_t(palette.size())).second) {
            palette.push_back(pixel & 0xFFFFFF);
        }
    }
    const bool paletted = palette.size() <= 256;
    const int bits = paletted ? 8 : 24;
    putHeaders(out, width, height, bits, paletted ? std::uint32_t(palette.size()) : 0);
    for (const std::uint32_t colour : palette) {
        if (!paletted) {
            break;
        }
        out.push_back(static_cast<unsigned char>(colour));       // blue
        out.push_back(static_cast<unsigned char>(colour >> 8));  // green
        out.push_back(static_cast<unsigned char>(colour >> 16)); // red
        out.push_back(0);
    }
    const std::uint32_t stride = rowBytes(width, bits);
    // The input has its top row first and the file its bottom row first, so the rows are walked
    // backwards.
    for (int y = height - 1; y >= 0; --y) {
        const std::size_t rowStart = out.size();
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = rgb[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            if (paletted) {
                out.push_back(index.at(pixel & 0xFFFFFF));
            } else {
                out.push_back(static_cast<unsigned char>(pixel));
                out.push_back(static_cast<unsigned char>(pixel >> 8));
                out.push_back(static_cast<unsigned char>(pixel >> 16));
            }
        }
        // Fills the row with zeros up to the stride that the sizes in the headers were computed
        // from.
        out.resize(rowStart + stride, 0);
    }
    return out;
}
