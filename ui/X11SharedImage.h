#pragma once

#include "ui/skin/SkinLayout.h"
#include "ui/skin/Surface.h"

#include <gdk/gdk.h>

#include <memory>
#include <span>

// A window-sized picture in memory shared with the X server (MIT-SHM). Putting a rectangle sends
// a request of a few bytes instead of its pixels through the display connection: the tick's
// pictures, some 40 KB ten times a second, were most of what painting cost.
//
// The server reads the segment while it executes a put, so the segment is written again only
// once the server has executed the last one: the last put of a tick asks for a completion event,
// which the main loop reads (and GDK drops) long before the next tick; if it has not come, a
// round trip settles it. Waiting for the server at each tick instead costs a round trip every
// time.
//
//   X11SharedImage shared;
//   if (shared.prepare(gdkDisplay, window, picture.width(), picture.height()))
//       shared.put(drawable, gc, picture, rects); // then flush the connection
//   else
//       ... core PutImage requests
class X11SharedImage {
  public:
    X11SharedImage();
    X11SharedImage(const X11SharedImage&) = delete;
    X11SharedImage& operator=(const X11SharedImage&) = delete;
    ~X11SharedImage();

    // Whether a segment of width x height for `window`'s display and visual is ready, made on
    // first use. False for good on that display when the server lacks MIT-SHM or refuses the
    // segment (a display on another machine cannot see our memory).
    bool prepare(GdkDisplay* gdkDisplay, GdkWindow* window, int width, int height);

    // Copies each rectangle of `picture` (the segment's size) into the segment and queues a put
    // of it to the same place in `drawable`. After prepare() returned true.
    void put(unsigned long drawable, void* gc, const Surface& picture,
             std::span<const skin_layout::Rect> rects);

  private:
    struct Attachment; // the segment, the server's view of it and the image over it
    void release();
    // Until the server has executed the last put: it may still read the segment.
    void awaitLastPut();

    GdkDisplay* display = nullptr; // the display the attachment (or the refusal) is for
    bool refused = false;          // no shared memory on `display`
    std::unique_ptr<Attachment> attachment;
    unsigned long lastPutSerial = 0; // request number of the last put
    bool putSent = false;
};
