#pragma once

#include <cstdint>
#include <vector>

// A pixel as 0xAARRGGBB in native byte order: what cairo's CAIRO_FORMAT_RGB24 and ARGB32 (and
// Qt's Format_RGB32) store on little-endian machines, so a toolkit can draw on a Surface's memory
// or show it without a copy. Skin pixels are opaque: alpha 0xFF.
using Pixel = std::uint32_t;

constexpr Pixel rgbPixel(int red, int green, int blue) {
    return 0xFF000000u | std::uint32_t(red & 0xFF) << 16 | std::uint32_t(green & 0xFF) << 8 |
           std::uint32_t(blue & 0xFF);
}
constexpr int pixelRed(Pixel p) {
    return int(p >> 16 & 0xFF);
}
constexpr int pixelGreen(Pixel p) {
    return int(p >> 8 & 0xFF);
}
constexpr int pixelBlue(Pixel p) {
    return int(p & 0xFF);
}

// An owned 32-bit picture, rows top to bottom without padding (stride = width * 4, which is also
// cairo's stride for its 32-bit formats). Copies are deep. A default-constructed Surface is null:
// no pixels, and every drawing routine leaves it alone.
class Surface {
  public:
    Surface() = default;
    // width x height pixels, all `fill`; null when either side is not positive.
    Surface(int width, int height, Pixel fill = 0xFF000000u);

    bool isNull() const { return pixels.empty(); }
    int width() const { return w; }
    int height() const { return h; }
    int stride() const { return w * int(sizeof(Pixel)); }

    Pixel* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * std::size_t(w); }
    const Pixel* row(int y) const {
        return pixels.data() + static_cast<std::size_t>(y) * std::size_t(w);
    }
    // The first byte of the first row; stride() bytes a row.
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(pixels.data()); }
    const unsigned char* bytes() const {
        return reinterpret_cast<const unsigned char*>(pixels.data());
    }

    // (x, y) must lie inside the surface.
    Pixel pixel(int x, int y) const { return row(y)[x]; }
    void setPixel(int x, int y, Pixel p) { row(y)[x] = p; }
    void fill(Pixel p);

    // The part of (x, y, width, height) inside this surface, as a new surface of that size;
    // pixels outside are `outside`.
    Surface copy(int x, int y, int width, int height, Pixel outside = 0xFFFFFFFFu) const;

    bool operator==(const Surface& other) const = default;

  private:
    int w = 0;
    int h = 0;
    std::vector<Pixel> pixels;
};
