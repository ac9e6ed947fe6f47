#include "ui/skin/SkinDrawing.h"

#include "ui/skin/SkinLayout.h"

#include <algorithm>

namespace {

// The part of a width x height rectangle at (x, y) in `a` and (sx, sy) in `b` that lies inside
// both images; false when nothing does.
struct Span2D {
    int x, y, sx, sy, width, height;
};

bool clipRects(const QImage& a, int x, int y, const QImage& b, int sx, int sy, int width,
               int height, Span2D& out) {
    if (a.isNull() || b.isNull() || width <= 0 || height <= 0) {
        return false;
    }
    int left = std::max({0, -x, -sx});
    int top = std::max({0, -y, -sy});
    int right = std::min({width, a.width() - x, b.width() - sx});
    int bottom = std::min({height, a.height() - y, b.height() - sy});
    if (left >= right || top >= bottom) {
        return false;
    }
    out = {x + left, y + top, sx + left, sy + top, right - left, bottom - top};
    return true;
}

QRgb* row(QImage& image, int y) {
    return reinterpret_cast<QRgb*>(image.scanLine(y));
}
const QRgb* row(const QImage& image, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y));
}

bool isWhite(QRgb pixel) {
    return (pixel & 0xFFFFFF) == 0xFFFFFF;
}

} // namespace

QImage makeSurface(int width, int height) {
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    image.fill(kSkinWhite);
    return image;
}

QRgb sheetPixel(const QImage& sheet, int x, int y) {
    if (sheet.isNull() || x < 0 || y < 0 || x >= sheet.width() || y >= sheet.height()) {
        return kSkinWhite;
    }
    return row(sheet, y)[x] | 0xFF000000;
}

void blendOnto(QImage& base, int x, int y, int width, int height, const QImage& overlay, int ox,
               int oy) {
    Span2D s;
    if (!clipRects(base, x, y, overlay, ox, oy, width, height, s)) {
        return;
    }
    // Overlay and base may be the same image; read the overlay rows first.
    QImage over = overlay.copy(s.sx, s.sy, s.width, s.height);
    for (int j = 0; j < s.height; ++j) {
        QRgb* b = row(base, s.y + j) + s.x;
        const QRgb* o = row(over, j);
        for (int i = 0; i < s.width; ++i) {
            if (isWhite(o[i])) {
                continue;
            }
            int r = (qRed(o[i]) + qRed(b[i])) / 2;
            int g = (qGreen(o[i]) + qGreen(b[i])) / 2;
            int bl = (qBlue(o[i]) + qBlue(b[i])) / 2;
            b[i] = qRgb(r, g, bl);
        }
    }
}

void transparentCopy(QImage& destination, int x, int y, int width, int height, const QImage& source,
                     int sx, int sy, QRgb key) {
    Span2D s;
    if (!clipRects(destination, x, y, source, sx, sy, width, height, s)) {
        return;
    }
    QImage src = source.copy(s.sx, s.sy, s.width, s.height);
    QRgb keyColor = key & 0xFFFFFF;
    for (int j = 0; j < s.height; ++j) {
        QRgb* d = row(destination, s.y + j) + s.x;
        const QRgb* o = row(src, j);
        for (int i = 0; i < s.width; ++i) {
            if ((o[i] & 0xFFFFFF) != keyColor) {
                d[i] = o[i] | 0xFF000000;
            }
        }
    }
}

void copyRect(QImage& destination, int x, int y, int width, int height, const QImage& source,
              int sx, int sy) {
    Span2D s;
    if (!clipRects(destination, x, y, source, sx, sy, width, height, s)) {
        return;
    }
    QImage src = source.copy(s.sx, s.sy, s.width, s.height);
    for (int j = 0; j < s.height; ++j) {
        std::copy_n(row(src, j), s.width, row(destination, s.y + j) + s.x);
    }
}

void drawPanel(QImage& destination, int x, int y, int width, int height, const QImage& source,
               int sx, int sy, const QImage& sheet, int column, int fillRow) {
    if (width <= 0 || height <= 0) {
        return;
    }
    QImage panel = makeSurface(width, height);
    QRgb fill =
        fillRow == skin_layout::kWhiteFillRow ? kSkinWhite : sheetPixel(sheet, column, fillRow);
    panel.fill(fill);
    QRgb light = sheetPixel(sheet, column, skin_layout::kEdgeLightRow);
    QRgb dark = sheetPixel(sheet, column, skin_layout::kEdgeDarkRow);
    // Up the left column from the bottom-left corner, then along the top row; then down the right
    // column and back along the bottom row, each line without its end point.
    for (int j = height - 1; j >= 1; --j) {
        panel.setPixel(0, j, light);
    }
    for (int i = 0; i <= width - 2; ++i) {
        panel.setPixel(i, 0, light);
    }
    for (int j = 0; j <= height - 2; ++j) {
        panel.setPixel(width - 1, j, dark);
    }
    for (int i = width - 1; i >= 1; --i) {
        panel.setPixel(i, height - 1, dark);
    }
    // The source rectangle as it stands; pixels outside the source stay white (no change).
    QImage under = makeSurface(width, height);
    copyRect(under, 0, 0, width, height, source, sx, sy);
    blendOnto(under, 0, 0, width, height, panel, 0, 0);
    copyRect(destination, x, y, width, height, under, 0, 0);
}
