/*
 * Paints skin surfaces into a cairo context through a short-lived image surface laid over their
 * pixels. Both public painters go through paintCrisp and differ only in the picture's origin and
 * the clip.
 */
#include "ui/SkinCairo.h"

#include <cairo.h>

cairo_surface_t* cairoSurfaceOver(const Surface& surface) {
    if (surface.isNull()) {
        return nullptr;
    }
    // cairo only reads these pixels: the surfaces are painted from, never into.
    auto* data = const_cast<unsigned char*>(surface.bytes());
    cairo_surface_t* image = cairo_image_surface_create_for_data(
        data, CAIRO_FORMAT_RGB24, surface.width(), surface.height(), surface.stride());
    // The same pixels change between paints (the timer draws into them).
    cairo_surface_mark_dirty(image);
    return image;
}

namespace {

void paintCrisp(cairo_t* cr, const Surface& source, double originX, double originY,
                const skin_layout::Rect& clip) {
    cairo_surface_t* image = cairoSurfaceOver(source);
    if (image == nullptr) {
        return;
    }
    cairo_save(cr);
    cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
    cairo_clip(cr);
    cairo_set_source_surface(cr, image, originX, originY);
    // The filter belongs to the source pattern, so it can only be set once the source is in place.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    // Releases only the cairo wrapper; the pixels stay with the Surface.
    cairo_surface_destroy(image);
}

} // namespace

// The origin stays at (0, 0) and only the clip moves: a part at (40, 10) shows the picture's own
// pixels from (40, 10).
void paintPicturePart(cairo_t* cr, const Surface& picture, const skin_layout::Rect& part) {
    paintCrisp(cr, picture, 0, 0, part);
}

void paintImageAt(cairo_t* cr, const Surface& image, int x, int y) {
    paintCrisp(cr, image, x, y, {x, y, image.width(), image.height()});
}
