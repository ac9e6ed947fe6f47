/*
 * Sends a 32-bit picture to X11 drawables with PutImage requests where the drawable takes the
 * pixels unconverted. There are two ways in: canPaint() followed by paint() for a window, and
 * paintFrame() for the drawable behind a cairo context, which makes its own checks and returns
 * false when cairo has to draw. Both lay an XImage header over the picture's pixels, share one
 * cached graphics context and send each rectangle through putPart(), which cuts it to the picture.
 */
#include "ui/X11WindowPainter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr int kDepth = 24;
constexpr int kBitsPerPixel = 32;

// `details` is one of GDK's getters for a colour's mask, shift and precision. The mask alone
// settles both place and width: 0xFF0000 means eight bits starting at bit 16.
bool maskIs(GdkVisual* visual, void (*details)(GdkVisual*, guint32*, gint*, gint*),
            guint32 wanted) {
    guint32 mask = 0;
    details(visual, &mask, nullptr, nullptr);
    return mask == wanted;
}

bool describePicture(const Surface& picture, XImage& image) {
    // An image header over the picture's own pixels: nothing is copied or allocated here; Xlib
    // swaps the bytes if the server's order differs.
    const int order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    image = XImage{};
    image.width = picture.width();
    image.height = picture.height();
    image.format = ZPixmap;
    // XImage has no const data pointer, but PutImage only reads through it. The pixels stay the
    // picture's, so the header must not outlive the picture or go to XDestroyImage, which frees
    // the data.
    image.data = reinterpret_cast<char*>(const_cast<unsigned char*>(picture.bytes()));
    image.byte_order = order;
    image.bitmap_unit = kBitsPerPixel;
    image.bitmap_bit_order = order;
    image.bitmap_pad = kBitsPerPixel;
    image.depth = kDepth;
    image.bytes_per_line = picture.stride();
    image.bits_per_pixel = kBitsPerPixel;
    image.red_mask = 0xFF0000u;
    image.green_mask = 0x00FF00u;
    image.blue_mask = 0x0000FFu;
    // Fills in the header's function table, which Xlib needs, and returns zero when the fields do
    // not fit together.
    return XInitImage(&image) != 0;
}

// The offset moves only the destination. With r = {-4, 0, 10, 8} and offset (3, 2), the cut leaves
// x = 0 and a width of 6, so source (0, 0) goes to (3, 2) in the drawable.
void putPart(Display* xDisplay, Drawable drawable, GC context, XImage& image,
             const skin_layout::Rect& r, int offsetX, int offsetY) {
    const int x = std::max(r.x, 0);
    const int y = std::max(r.y, 0);
    const int right = std::min(r.x + r.width, image.width);
    const int bottom = std::min(r.y + r.height, image.height);
    if (right > x && bottom > y) {
        XPutImage(xDisplay, drawable, context, &image, x, y, x + offsetX, y + offsetY,
                  unsigned(right - x), unsigned(bottom - y));
    }
}

} // namespace

X11WindowPainter::~X11WindowPainter() {
    if (gc != nullptr) {
        // The context belongs to this connection, which must therefore still be open when the
        // painter is destroyed.
        XFreeGC(static_cast<Display*>(display), static_cast<GC>(gc));
    }
}

bool X11WindowPainter::visualFits(GdkWindow* window) {
    GdkVisual* visual = gdk_window_get_visual(window);
    // The answer is kept per visual, so the format list is not fetched for each paint. A null
    // visual matches the initial values and gets false.
    if (visual == checkedVisual) {
        return visualAccepted;
    }
    checkedVisual = visual;
    // Set before the tests so that an early return also leaves a stored refusal for this visual.
    visualAccepted = false;
    if (visual == nullptr || gdk_visual_get_visual_type(visual) != GDK_VISUAL_TRUE_COLOR ||
        gdk_visual_get_depth(visual) != kDepth ||
        !maskIs(visual, gdk_visual_get_red_pixel_details, 0xFF0000u) ||
        !maskIs(visual, gdk_visual_get_green_pixel_details, 0x00FF00u) ||
        !maskIs(visual, gdk_visual_get_blue_pixel_details, 0x0000FFu)) {
        return false;
    }
    // The server's image format for that depth: 32 bits a pixel (24 would need repacking).
    Display* xDisplay = gdk_x11_display_get_xdisplay(gdk_window_get_display(window));
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(xDisplay, &count);
    // A missing list leaves `count` at 0 and a missing depth finds no match; both keep the
    // refusal.
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == kDepth) {
            visualAccepted = formats[i].bits_per_pixel == kBitsPerPixel;
        }
    }
    if (formats != nullptr) {
        XFree(formats);
    }
    return visualAccepted;
}

bool X11WindowPainter::canPaint(GdkWindow* window) {
    // The order matters: visualFits() makes X11-only GDK calls, so the window's type is tested
    // before it.
    return window != nullptr && GDK_IS_X11_WINDOW(window) && gdk_window_is_viewable(window) &&
           visualFits(window);
}

void* X11WindowPainter::graphicsContext(void* xDisplay, unsigned long drawable) {
    // One context serves every drawable of depth 24 on the connection's screen.
    if (gc == nullptr || display != xDisplay) {
        // The old context is freed on its own connection, before `display` is overwritten with the
        // new one.
        if (gc != nullptr) {
            XFreeGC(static_cast<Display*>(display), static_cast<GC>(gc));
        }
        display = xDisplay;
        // With no values given, the context has X's defaults: plain copying, all planes and no
        // clip.
        gc = XCreateGC(static_cast<Display*>(xDisplay), drawable, 0, nullptr);
    }
    return gc;
}

void X11WindowPainter::paint(GdkWindow* window, const Surface& picture,
                             std::span<const skin_layout::Rect> rects) {
    GdkDisplay* gdkDisplay = gdk_window_get_display(window);
    Display* xDisplay = gdk_x11_display_get_xdisplay(gdkDisplay);
    const Window xid = gdk_x11_window_get_xid(window);
    // Called for its effect: it leaves a context for this connection in `gc`, which the loop uses.
    graphicsContext(xDisplay, xid);
    XImage image{};
    if (!describePicture(picture, image)) {
        return;
    }
    for (const skin_layout::Rect& r : rects) {
        putPart(xDisplay, xid, static_cast<GC>(gc), image, r, 0, 0);
    }
    // Until here the requests may still sit in Xlib's output buffer.
    gdk_display_flush(gdkDisplay);
}

// All the tests come before the first request, so that after false the caller can let cairo paint
// the whole area.
bool X11WindowPainter::paintFrame(cairo_t* cr, const Surface& picture,
                                  const skin_layout::Rect& area) {
    cairo_surface_t* target = cairo_get_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_XLIB ||
        cairo_xlib_surface_get_depth(target) != kDepth) {
        return false;
    }
    // Depth 24 alone does not give the order of the colours, so the masks are compared too.
    const Visual* visual = cairo_xlib_surface_get_visual(target);
    if (visual == nullptr || visual->red_mask != 0xFF0000u || visual->green_mask != 0x00FF00u ||
        visual->blue_mask != 0x0000FFu) {
        return false;
    }
    // Window pixels must land one to one on the drawable's: a translation only.
    double scaleX = 0;
    double scaleY = 0;
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    // At a device scale of 2, one window pixel would cover four of the drawable's, which PutImage
    // cannot do.
    if (scaleX != 1 || scaleY != 1 || matrix.xx != 1 || matrix.yy != 1 || matrix.xy != 0 ||
        matrix.yx != 0) {
        return false;
    }
    double offsetX = 0;
    double offsetY = 0;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    // The device offset and the translation add up: -10 and 30 give 20, so window column 5 lands
    // in column 25. The sum has to be whole, since PutImage takes integer positions.
    offsetX += matrix.x0;
    offsetY += matrix.y0;
    if (offsetX != std::floor(offsetX) || offsetY != std::floor(offsetY)) {
        return false;
    }
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    // The status is an error when the clip cannot be given as rectangles. The list is destroyed on
    // every way out from here, this one included.
    if (clip->status != CAIRO_STATUS_SUCCESS) {
        cairo_rectangle_list_destroy(clip);
        return false;
    }
    XImage image{};
    if (!describePicture(picture, image)) {
        cairo_rectangle_list_destroy(clip);
        return false;
    }
    auto* xDisplay = cairo_xlib_surface_get_display(target);
    const Drawable drawable = cairo_xlib_surface_get_drawable(target);
    auto* context = static_cast<GC>(graphicsContext(xDisplay, drawable));
    // Whatever cairo still holds for the drawable goes first; afterwards cairo learns that the
    // drawable changed behind its back.
    cairo_surface_flush(target);
    // The X context knows nothing of cairo's clip, so each clip rectangle is intersected with
    // `area` by hand.
    for (int i = 0; i < clip->num_rectangles; ++i) {
        const cairo_rectangle_t& c = clip->rectangles[i];
        // The clip is in cr's coordinates, which are window coordinates like `area`. Edges go
        // outwards to whole pixels: x = 10.5 with width 9.2 covers columns 10 up to, but not
        // including, 20.
        const int left = std::max(area.x, int(std::floor(c.x)));
        const int top = std::max(area.y, int(std::floor(c.y)));
        const int right = std::min(area.x + area.width, int(std::ceil(c.x + c.width)));
        const int bottom = std::min(area.y + area.height, int(std::ceil(c.y + c.height)));
        if (right > left && bottom > top) {
            putPart(xDisplay, drawable, context, image, {left, top, right - left, bottom - top},
                    int(offsetX), int(offsetY));
        }
    }
    cairo_rectangle_list_destroy(clip);
    cairo_surface_mark_dirty(target);
    return true;
}
