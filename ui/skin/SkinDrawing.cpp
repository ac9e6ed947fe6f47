#include "ui/skin/SkinDrawing.h"

#include "ui/skin/SkinLayout.h"

#include <algorithm>
#include <cstddef>

namespace {

// The part of a width x height rectangle at (x, y) in `a` and (sx, sy) in `b` that lies inside
// both images; false when nothing does.
struct Span2D {
    int x, y, sx, sy, width, height;
};

bool clipRects(const Surface& a, int x, int y, const Surface& b, int sx, int sy, int width,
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

// The source rows of a clipped rectangle. Read in place, without an allocation, unless the
// source is the destination itself (the rectangles may overlap); then from a copy.
class SourceRows {
  public:
    SourceRows(const Surface& destination, const Surface& source, const Span2D& s) {
        const Surface* image = &source;
        int left = s.sx;
        int top = s.sy;
        if (&source == &destination) {
            owned = source.copy(s.sx, s.sy, s.width, s.height);
            image = &owned;
            left = top = 0;
        }
        first = image->row(top) + left;
        stride = image->width();
    }
    const Pixel* row(int j) const { return first + static_cast<std::ptrdiff_t>(j) * stride; }

  private:
    Surface owned;
    const Pixel* first = nullptr;
    std::ptrdiff_t stride = 0;
};

// The destination rows of a clipped rectangle.
class DestinationRows {
  public:
    DestinationRows(Surface& destination, const Span2D& s)
        : first(destination.row(s.y) + s.x), stride(destination.width()) {}
    Pixel* row(int j) const { return first + static_cast<std::ptrdiff_t>(j) * stride; }

  private:
    Pixel* first = nullptr;
    std::ptrdiff_t stride = 0;
};

bool isWhite(Pixel pixel) {
    return (pixel & 0xFFFFFF) == 0xFFFFFF;
}

} // namespace

Surface makeSurface(int width, int height) {
    return Surface(std::max(width, 1), std::max(height, 1), kSkinWhite);
}

Pixel sheetPixel(const Surface& sheet, int x, int y) {
    if (sheet.isNull() || x < 0 || y < 0 || x >= sheet.width() || y >= sheet.height()) {
        return kSkinWhite;
    }
    return sheet.pixel(x, y) | 0xFF000000;
}

void blendOnto(Surface& base, int x, int y, int width, int height, const Surface& overlay, int ox,
               int oy) {
    Span2D s;
    if (!clipRects(base, x, y, overlay, ox, oy, width, height, s)) {
        return;
    }
    // Overlay and base may be the same image; then read the overlay rows from a copy first.
    const SourceRows over(base, overlay, s);
    const DestinationRows target(base, s);
    for (int j = 0; j < s.height; ++j) {
        Pixel* b = target.row(j);
        const Pixel* o = over.row(j);
        for (int i = 0; i < s.width; ++i) {
            if (isWhite(o[i])) {
                continue;
            }
            int r = (pixelRed(o[i]) + pixelRed(b[i])) / 2;
            int g = (pixelGreen(o[i]) + pixelGreen(b[i])) / 2;
            int bl = (pixelBlue(o[i]) + pixelBlue(b[i])) / 2;
            b[i] = rgbPixel(r, g, bl);
        }
    }
}

void transparentCopyRow(Pixel* destination, const Pixel* source, int width, Pixel key) {
    // Colours are compared without alpha; what is copied is made opaque.
    constexpr Pixel kColour = 0xFFFFFF;
    const Pixel keyColour = key & kColour;
    // Text strips are mostly key: a row without any other pixel is found in one pass over it.
    Pixel others = 0;
    for (int i = 0; i < width; ++i) {
        others |= source[i] ^ keyColour;
    }
    if ((others & kColour) == 0) {
        return;
    }
    // Every pixel written, the kept ones with their own value: no branch per pixel.
    for (int i = 0; i < width; ++i) {
        const Pixel s = source[i];
        destination[i] = (s & kColour) == keyColour ? destination[i] : s | 0xFF000000;
    }
}

void transparentCopy(Surface& destination, int x, int y, int width, int height,
                     const Surface& source, int sx, int sy, Pixel key) {
    Span2D s;
    if (!clipRects(destination, x, y, source, sx, sy, width, height, s)) {
        return;
    }
    const SourceRows src(destination, source, s);
    const DestinationRows target(destination, s);
    for (int j = 0; j < s.height; ++j) {
        transparentCopyRow(target.row(j), src.row(j), s.width, key);
    }
}

void copyRect(Surface& destination, int x, int y, int width, int height, const Surface& source,
              int sx, int sy) {
    Span2D s;
    if (!clipRects(destination, x, y, source, sx, sy, width, height, s)) {
        return;
    }
    const SourceRows src(destination, source, s);
    const DestinationRows target(destination, s);
    if (s.width <= 4) {
        // Narrow columns (every spectrum bar, row by row, every tick) are copied in place: a
        // library call per row of two pixels cost more than the pixels.
        for (int j = 0; j < s.height; ++j) {
            Pixel* d = target.row(j);
            const Pixel* o = src.row(j);
            switch (s.width) {
            case 4:
                d[3] = o[3];
                [[fallthrough]];
            case 3:
                d[2] = o[2];
                [[fallthrough]];
            case 2:
                d[1] = o[1];
                [[fallthrough]];
            default:
                d[0] = o[0];
            }
        }
        return;
    }
    for (int j = 0; j < s.height; ++j) {
        std::copy_n(src.row(j), s.width, target.row(j));
    }
}

void drawPanel(Surface& destination, int x, int y, int width, int height, const Surface& source,
               int sx, int sy, const Surface& sheet, int column, int fillRow) {
    if (width <= 0 || height <= 0) {
        return;
    }
    Surface panel = makeSurface(width, height);
    Pixel fill =
        fillRow == skin_layout::kWhiteFillRow ? kSkinWhite : sheetPixel(sheet, column, fillRow);
    panel.fill(fill);
    Pixel light = sheetPixel(sheet, column, skin_layout::kEdgeLightRow);
    Pixel dark = sheetPixel(sheet, column, skin_layout::kEdgeDarkRow);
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
    Surface under = makeSurface(width, height);
    copyRect(under, 0, 0, width, height, source, sx, sy);
    blendOnto(under, 0, 0, width, height, panel, 0, 0);
    copyRect(destination, x, y, width, height, under, 0, 0);
}
