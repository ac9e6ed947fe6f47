#pragma once

#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"
#include "ui/skin/Surface.h"

#include <QImage>
#include <QRect>
#include <QRegion>

#include <vector>

class QPainter;

// Where the Qt shell meets the skin's surfaces: rectangles, and pictures shown without a copy.

constexpr QRect toQRect(const skin_layout::Rect& r) {
    return QRect(r.x, r.y, r.width, r.height);
}

// The union of the rectangles; a region, not a list, so that it stays banded for the display.
QRegion toQRegion(const std::vector<skin_layout::Rect>& rects);

// A read-only QImage (Format_RGB32) over the surface's pixels: valid while the surface lives
// and is not resized.
QImage surfaceImage(const Surface& surface);

// Paints composeControl's picture onto a control widget's painter at (0, 0), pixel-exact.
void drawControl(const SkinSurfaces& skin, QPainter& painter, const QRect& controlRect, int sheetX,
                 bool pressed);
// Paints `updateRect` (window coordinates) of windowPicture, pixel-exact.
void paintFromBackBuffer(const SkinSurfaces& skin, QPainter& painter, const QRect& updateRect);
