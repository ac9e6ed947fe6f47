#pragma once

#include "ui/skin/SkinLayout.h"
#include "ui/skin/Surface.h"

#include <gdk/gdk.h>

#include <span>

// Puts rectangles of a window-sized picture straight into an X11 window with core PutImage
// requests. Painting through cairo instead made a shared-memory upload whose completion event
// woke the main loop a second time on every tick, on top of cairo's own bookkeeping. Our own
// MIT-SHM segment, with a completion event on each tick's last put or a round trip before the
// next, cost the same within the spread, the player and the X server together: the tick's 40 KB
// through the socket is cheap next to waking the server at all.
class X11WindowPainter {
  public:
    X11WindowPainter() = default;
    X11WindowPainter(const X11WindowPainter&) = delete;
    X11WindowPainter& operator=(const X11WindowPainter&) = delete;
    ~X11WindowPainter();

    // Whether `window` takes a picture's pixels as they are: a viewable X11 window of depth 24
    // with a true-colour visual whose red, green and blue are the bytes of 0x00RRGGBB, 32 bits a
    // pixel in the server's images. Anything else (Wayland, a deeper or paletted visual) is
    // painted by GTK.
    bool canPaint(GdkWindow* window);

    // Puts each rectangle of `picture` (the size of the window) at the same place in `window`,
    // then sends the requests. Call only after canPaint(window).
    void paint(GdkWindow* window, const Surface& picture, std::span<const skin_layout::Rect> rects);

    // Puts the part of `picture` inside `area` (window coordinates) into the X11 drawable behind
    // `cr` (GTK's frame buffer during a draw) the same way, when that drawable takes the pixels as
    // they are, cr maps window pixels one to one onto it and its clip is a list of rectangles.
    // cairo would upload them through a shared-memory pool of its own, 2 MiB that it keeps for
    // the life of the connection. False, and nothing done, otherwise: then cairo paints.
    bool paintFrame(cairo_t* cr, const Surface& picture, const skin_layout::Rect& area);

  private:
    bool visualFits(GdkWindow* window);
    void* graphicsContext(void* xDisplay, unsigned long drawable);

    GdkVisual* checkedVisual = nullptr;
    bool visualAccepted = false;
    // The display connection and graphics context, made on first use.
    void* display = nullptr;
    void* gc = nullptr;
};
