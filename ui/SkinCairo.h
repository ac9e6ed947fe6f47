#pragma once

#include "ui/skin/SkinLayout.h"
#include "ui/skin/Surface.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

// Where the GTK shell meets the skin's surfaces: cairo pictures over their pixels, painted crisp.

// A cairo image surface (RGB24) over the surface's pixels, without a copy: valid while `surface`
// lives and is not resized. The caller destroys it. Null for a null surface.
cairo_surface_t* cairoSurfaceOver(const Surface& surface);

// Paints `part` of `picture` (a window-sized picture: `part` is in window coordinates) at its own
// place. Skin pixels stay solid blocks at any integer scale: no smoothing.
void paintPicturePart(cairo_t* cr, const Surface& picture, const skin_layout::Rect& part);
// Paints the whole of `image` with its top-left corner at (x, y), crisp as above.
void paintImageAt(cairo_t* cr, const Surface& image, int x, int y);
