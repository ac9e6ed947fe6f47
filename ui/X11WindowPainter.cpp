#include "ui/X11WindowPainter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <bit>

namespace {

constexpr int kDepth = 24;
constexpr int kBitsPerPixel = 32;

bool maskIs(GdkVisual* visual, void (*details)(GdkVisual*, guint32*, gint*, gint*),
            guint32 wanted) {
    guint32 mask = 0;
    details(visual, &mask, nullptr, nullptr);
    return mask == wanted;
}

} // namespace

X11WindowPainter::~X11WindowPainter() {
    if (gc != nullptr) {
        XFreeGC(static_cast<Display*>(display), static_cast<GC>(gc));
    }
}

bool X11WindowPainter::visualFits(GdkWindow* window) {
    GdkVisual* visual = gdk_window_get_visual(window);
    if (visual == checkedVisual) {
        return visualAccepted;
    }
    checkedVisual = visual;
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
    return window != nullptr && GDK_IS_X11_WINDOW(window) && gdk_window_is_viewable(window) &&
           visualFits(window);
}

void X11WindowPainter::paint(GdkWindow* window, const Surface& picture,
                             std::span<const skin_layout::Rect> rects) {
    GdkDisplay* gdkDisplay = gdk_window_get_display(window);
    Display* xDisplay = gdk_x11_display_get_xdisplay(gdkDisplay);
    const Window xid = gdk_x11_window_get_xid(window);
    if (gc == nullptr || display != xDisplay) {
        if (gc != nullptr) {
            XFreeGC(static_cast<Display*>(display), static_cast<GC>(gc));
        }
        display = xDisplay;
        gc = XCreateGC(xDisplay, xid, 0, nullptr);
    }
    // An image header over the picture's own pixels: nothing is copied or allocated here; Xlib
    // swaps the bytes if the server's order differs.
    const int order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    XImage image{};
    image.width = picture.width();
    image.height = picture.height();
    image.format = ZPixmap;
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
    if (XInitImage(&image) == 0) {
        return;
    }
    for (const skin_layout::Rect& r : rects) {
        const int x = std::max(r.x, 0);
        const int y = std::max(r.y, 0);
        const int right = std::min(r.x + r.width, picture.width());
        const int bottom = std::min(r.y + r.height, picture.height());
        if (right > x && bottom > y) {
            XPutImage(xDisplay, xid, static_cast<GC>(gc), &image, x, y, x, y, unsigned(right - x),
                      unsigned(bottom - y));
        }
    }
    gdk_display_flush(gdkDisplay);
}
