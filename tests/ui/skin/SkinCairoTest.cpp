/*
 * Compares what cairo draws with the skin pixels it was given. cairoSurfaceOver wraps a Surface's
 * memory as a cairo image, while paintPicturePart and paintImageAt draw on a context scaled by a
 * whole number. ScaledTarget provides that context over a black canvas and reads back single
 * device pixels, which the scaling tests match against the skin pixel each one should come from.
 */
#include "ui/SkinCairo.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"

#include <cairo.h>
#include <gtest/gtest.h>

// The GTK shell's view of the skin: cairo pictures over the surfaces' pixels, painted crisp at
// any integer scale, as GTK draws on a display scaled by 2 or 3.
namespace {

using namespace skin_layout;

// A black target of 256 x 128 skin pixels at `ratio` device pixels per skin pixel.
struct ScaledTarget {
    // The surface must exist before the context made from it; members are initialised in
    // declaration order, so surface has to stay declared ahead of cr.
    explicit ScaledTarget(int ratio)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWindowWidth * ratio,
                                             kWindowHeight * ratio)),
          cr(cairo_create(surface)) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_scale(cr, ratio, ratio);
    }
    ~ScaledTarget() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // Takes device pixels, not skin pixels. The flush completes pending drawing before memory is
    // read directly. RGB24 leaves the top byte undefined, so it is forced to opaque to compare
    // equal with a Pixel.
    Pixel pixel(int x, int y) {
        cairo_surface_flush(surface);
        const unsigned char* row =
            cairo_image_surface_get_data(surface) +
            static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface);
        return reinterpret_cast<const Pixel*>(row)[x] | 0xFF000000u;
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

TEST(CairoSurfaceOver, SharesTheSurfacesPixels) {
    Surface surface(3, 2, rgbPixel(1, 2, 3));
    surface.setPixel(2, 1, rgbPixel(200, 100, 50));
    cairo_surface_t* image = cairoSurfaceOver(surface);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(cairo_image_surface_get_data(image), surface.bytes()) << "no copy";
    EXPECT_EQ(cairo_image_surface_get_width(image), 3);
    EXPECT_EQ(cairo_image_surface_get_stride(image), surface.stride());
    // The image only borrows the pixels, so it is released while the Surface is still alive.
    cairo_surface_destroy(image);
    EXPECT_EQ(cairoSurfaceOver(Surface()), nullptr);
}

TEST(CrispScaling, EverySkinPixelIsASolidBlock) {
    SkinSurfaces skin;
    prepareSkin(skin, SkinTrackInfo{});
    scrollTitle(skin);
    for (int ratio : {1, 2, 3}) {
        ScaledTarget target(ratio);
        paintPicturePart(target.cr, skin.windowPicture, {0, 0, kWindowWidth, kWindowHeight});
        for (int y = 0; y < kWindowHeight * ratio; ++y) {
            for (int x = 0; x < kWindowWidth * ratio; ++x) {
                // At ratio 3, device pixels 3, 4 and 5 all divide down to skin pixel 1. Any
                // smoothing between neighbours would show up as a mismatch.
                ASSERT_EQ(target.pixel(x, y), skin.windowPicture.pixel(x / ratio, y / ratio))
                    << "ratio " << ratio << " at " << x << "," << y;
            }
        }
    }
}

TEST(CrispScaling, APartAndAnImageLandAtTheirPlaceAndNowhereElse) {
    SkinSurfaces skin;
    prepareSkin(skin, SkinTrackInfo{});
    // Covers x 10 to 39 and y 20 to 24, clear of the control at y 107 to 120, so the order of
    // painting does not matter.
    const Rect part{10, 20, 30, 5};
    const Surface control = composeControl(skin, {6, 107, 20, 14}, 0, true);
    ScaledTarget target(2);
    paintPicturePart(target.cr, skin.windowPicture, part);
    paintImageAt(target.cr, control, 6, 107);
    for (int y = 0; y < kWindowHeight * 2; ++y) {
        for (int x = 0; x < kWindowWidth * 2; ++x) {
            const int sx = x / 2;
            const int sy = y / 2;
            // The black laid down by ScaledTarget: a pixel outside both rectangles must still have
            // it.
            Pixel expected = 0xFF000000u;
            if (part.contains(sx, sy)) {
                expected = skin.windowPicture.pixel(sx, sy);
            } else if (Rect{6, 107, 20, 14}.contains(sx, sy)) {
                // The control is an image of its own starting at (0, 0), so its place in the
                // window is subtracted. The window picture is read at window coordinates.
                expected = control.pixel(sx - 6, sy - 107);
            }
            ASSERT_EQ(target.pixel(x, y), expected) << x << "," << y;
        }
    }
}

} // namespace
