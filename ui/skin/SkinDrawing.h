#pragma once

#include <QImage>

// The compositing operations of the skin, on 32-bit surfaces (Format_RGB32). Rectangles are
// clipped to both images; pixels outside either are left alone.

// White in a skin picture means "transparent".
inline constexpr QRgb kSkinWhite = 0xFFFFFFFF;

// 50 % blend: each base pixel of the rectangle becomes (overlay + base) / 2 per channel, rounded
// down, except where the overlay pixel is pure white, which keeps the base pixel.
void blendOnto(QImage& base, int x, int y, int width, int height, const QImage& overlay, int ox,
               int oy);

// Copies the source rectangle except the pixels equal to `key`, which leave the destination
// unchanged.
void transparentCopy(QImage& destination, int x, int y, int width, int height, const QImage& source,
                     int sx, int sy, QRgb key = kSkinWhite);

// Plain copy of a rectangle.
void copyRect(QImage& destination, int x, int y, int width, int height, const QImage& source,
              int sx, int sy);

// A bevelled panel: filled with the sheet colour (column, fillRow), or white (no fill) when
// fillRow is 14, edged with (column, 12) on the left and top and (column, 13) on the right and
// bottom; blended over the source rectangle and copied to the destination at (x, y).
void drawPanel(QImage& destination, int x, int y, int width, int height, const QImage& source,
               int sx, int sy, const QImage& sheet, int column, int fillRow);

// A sheet pixel; white outside the sheet, so that a short sheet draws nothing there.
QRgb sheetPixel(const QImage& sheet, int x, int y);

// A new 32-bit surface filled with white.
QImage makeSurface(int width, int height);
