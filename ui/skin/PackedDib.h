#pragma once

#include "ui/skin/Surface.h"

#include <cstdint>
#include <span>

// Decodes a packed device-independent bitmap (a BMP file without its 14-byte file header: info
// header, colour table or bit-field masks, pixel rows) to a 32-bit surface. Handles 1, 4 and 8
// bits per pixel through the colour table, 16 and 32 bits (plain or bit fields) and 24 bits,
// bottom-up and top-down. A null surface for anything else, or when the header or the rows do not
// fit in the block; it never reads outside `dib` and never allocates more than the rows need.
Surface bitmapFromPackedDib(std::span<const std::uint8_t> dib);
