/*
 * Allocates, fills and cuts out pixel pictures; a size that is not positive leaves the surface
 * null.
 */
#include "ui/skin/Surface.h"

#include <algorithm>

Surface::Surface(int width, int height, Pixel fill) {
    if (width <= 0 || height <= 0) {
        return;
    }
    w = width;
    h = height;
    pixels.assign(static_cast<std::size_t>(width) * std::size_t(height), fill);
}

void Surface::fill(Pixel p) {
    std::fill(pixels.begin(), pixels.end(), p);
}

Surface Surface::copy(int x, int y, int width, int height, Pixel outside) const {
    Surface part(width, height, outside);
    // Clips to columns that have a source: x = -2, width 5 and w = 10 give left 2, right 5, so
    // columns 0 and 1 stay `outside`.
    const int left = std::max(0, -x);
    const int right = std::min(width, w - x);
    for (int j = std::max(0, -y); j < std::min(height, h - y) && left < right; ++j) {
        std::copy(row(y + j) + x + left, row(y + j) + x + right, part.row(j) + left);
    }
    return part;
}
