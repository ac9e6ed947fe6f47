#pragma once

#include "ui/skin/Surface.h"

// The compositing operations of the skin, on 32-bit surfaces (see Surface). Rectangles are
// clipped to both images; pixels outside either are left alone.

// White in a skin picture means "transparent".
inline constexpr Pixel kSkinWhite = 0xFFFFFFFF;

// 50 % blend: each base pixel of the rectangle becomes (overlay + base) / 2 per channel, rounded
// down, except where the overlay pixel is pure white, which keeps the base pixel.
void blendOnto(Surface& base, int x, int y, int width, int height, const Surface& overlay, int ox,
               int oy);

// Copies the source rectangle except the pixels equal to `key`, which leave the destination
// unchanged.
void transparentCopy(Surface& destination, int x, int y, int width, int height,
                     const Surface& source, int sx, int sy, Pixel key = kSkinWhite);
// One row of it: `width` pixels of `source` over `destination`, which must not overlap.
void transparentCopyRow(Pixel* destination, const Pixel* source, int width, Pixel key = kSkinWhite);

// Plain copy of a rectangle.
void copyRect(Surface& destination, int x, int y, int width, int height, const Surface& source,
              int sx, int sy);

// A bevelled panel: filled with the sheet colour (column, fillRow), or white (no fill) when
// fillRow is 14, edged with (column, 12) on the left and top and (column, 13) on the right and
// bottom; blended over the source rectangle and copied to the destination at (x, y).
void drawPanel(Surface& destination, int x, int y, int width, int height, const Surface& source,
               int sx, int sy, const Surface& sheet, int column, int fillRow);

// A sheet pixel; white outside the sheet, so that a short sheet draws nothing there.
Pixel sheetPixel(const Surface& sheet, int x, int y);

// A new 32-bit surface filled with white.
Surface makeSurface(int width, int height);
