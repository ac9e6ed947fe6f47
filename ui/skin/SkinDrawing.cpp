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

const QRgb* row(const QImage& image, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y));
}

// The source rows of a clipped rectangle. Read in place, without an allocation, unless the
// source is the destination itself (the rectangles may overlap); then from a copy. A source that
// merely shares pixels with the destination stays as it is: writing detaches the destination.
class SourceRows {
  public:
    SourceRows(const QImage& destination, const QImage& source, const Span2D& s) {
        const QImage* image = &source;
        int left = s.sx;
        int top = s.sy;
        if (&source == &destination) {
            owned = source.copy(s.sx, s.sy, s.width, s.height);
            image = &owned;
            left = top = 0;
        }
        stride = image->bytesPerLine();
        first = image->constBits() + static_cast<qsizetype>(top) * stride +
                static_cast<qsizetype>(left) * static_cast<qsizetype>(sizeof(QRgb));
    }
    const QRgb* row(int j) const { return reinterpret_cast<const QRgb*>(first + j * stride); }

  private:
    QImage owned;
    const uchar* first = nullptr;
    qsizetype stride = 0;
};

// The destination rows of a clipped rectangle; the image is detached once, not once a row.
class DestinationRows {
  public:
    DestinationRows(QImage& destination, const Span2D& s) {
        stride = destination.bytesPerLine();
        first = destination.bits() + static_cast<qsizetype>(s.y) * stride +
                static_cast<qsizetype>(s.x) * static_cast<qsizetype>(sizeof(QRgb));
    }
    QRgb* row(int j) const { return reinterpret_cast<QRgb*>(first + j * stride); }

  private:
    uchar* first = nullptr;
    qsizetype stride = 0;
};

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
    // Overlay and base may be the same image; then read the overlay rows from a copy first.
    const SourceRows over(base, overlay, s);
    const DestinationRows target(base, s);
    for (int j = 0; j < s.height; ++j) {
        QRgb* b = target.row(j);
        const QRgb* o = over.row(j);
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
    const SourceRows src(destination, source, s);
    const DestinationRows target(destination, s);
    QRgb keyColor = key & 0xFFFFFF;
    for (int j = 0; j < s.height; ++j) {
        QRgb* d = target.row(j);
        const QRgb* o = src.row(j);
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
    const SourceRows src(destination, source, s);
    const DestinationRows target(destination, s);
    for (int j = 0; j < s.height; ++j) {
        std::copy_n(src.row(j), s.width, target.row(j));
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
