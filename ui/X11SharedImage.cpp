/*
 * Keeps one window-sized picture in memory shared with the X server and puts rectangles of it into
 * a drawable. prepare() makes the segment or reuses it, and put() waits for the server to finish
 * the last put before it overwrites any pixels. The attachment, the display it belongs to and the
 * last put's request number are kept from one call to the next. A change of size or display drops
 * the attachment first, and a refusal is remembered until the display changes.
 */
#include "ui/X11SharedImage.h"

#include "platform/system/SharedMemorySegment.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kDepth = 24;

} // namespace

// Owns the segment and the image header laid over it. Since prepare() builds it in a local
// pointer, each early return there frees whatever was made so far.
struct X11SharedImage::Attachment {
    SharedMemorySegment segment;
    XShmSegmentInfo info{};
    XImage* image = nullptr;
    bool attached = false; // the server holds the segment

    // The body runs before the members are destroyed, so the header goes while the segment under
    // it still exists.
    ~Attachment() {
        if (image != nullptr) {
            image->data = nullptr; // the segment's, not Xlib's to free
            XDestroyImage(image);
        }
    }
};

X11SharedImage::X11SharedImage() = default;

X11SharedImage::~X11SharedImage() {
    release();
}

void X11SharedImage::release() {
    if (attachment != nullptr && attachment->attached) {
        // The server lets go of the pages when it executes this; ours go at once.
        Display* xDisplay = gdk_x11_display_get_xdisplay(display);
        // Requests are executed in order, so puts already queued still find the segment attached
        // on the server's side.
        XShmDetach(xDisplay, &attachment->info);
        XFlush(xDisplay);
    }
    attachment.reset();
    putSent = false;
}

bool X11SharedImage::prepare(GdkDisplay* gdkDisplay, GdkWindow* window, int width, int height) {
    if (gdkDisplay != display) {
        // Must come before `display` changes: release() detaches through the connection on which
        // the segment was attached.
        release();
        display = gdkDisplay;
        refused = false;
    }
    // A refusing display is not asked again, which spares the XSync round trip below at each
    // paint.
    if (refused) {
        return false;
    }
    if (attachment != nullptr) {
        if (attachment->image->width == width && attachment->image->height == height) {
            return true;
        }
        release();
    }
    Display* xDisplay = gdk_x11_display_get_xdisplay(gdkDisplay);
    Visual* visual = gdk_x11_visual_get_xvisual(gdk_window_get_visual(window));
    refused = true; // until everything below worked
    if (width <= 0 || height <= 0 || !XShmQueryExtension(xDisplay)) {
        return false;
    }
    auto made = std::make_unique<Attachment>();
    made->image = XShmCreateImage(xDisplay, visual, kDepth, ZPixmap, nullptr, &made->info,
                                  unsigned(width), unsigned(height));
    // put() copies whole rows of Pixel, so the server's format must have 32 bits a pixel and no
    // padding: a width of 100 needs rows of exactly 400 bytes. The null test comes first because
    // the other tests read the image.
    if (made->image == nullptr || made->image->bits_per_pixel != 32 ||
        made->image->bytes_per_line != width * int(sizeof(Pixel)) ||
        !made->segment.create(std::size_t(made->image->bytes_per_line) * std::size_t(height))) {
        return false;
    }
    made->info.shmid = made->segment.id();
    made->info.shmaddr = made->segment.data();
    // The server only reads the pixels for a put, so it needs no write access.
    made->info.readOnly = True;
    made->image->data = made->segment.data();
    // A refused attach comes back later as an X error, which GDK would otherwise treat as fatal.
    // The XSync makes the server's answer arrive while the trap is still set.
    gdk_x11_display_error_trap_push(gdkDisplay);
    const bool sent = XShmAttach(xDisplay, &made->info) != 0;
    XSync(xDisplay, False);
    const bool failed = gdk_x11_display_error_trap_pop(gdkDisplay) != 0 || !sent;
    // Placed after the sync: by now the server has either attached the segment by its id or
    // refused it.
    made->segment.markRemoved();
    if (failed) {
        return false;
    }
    made->attached = true;
    attachment = std::move(made);
    refused = false;
    return true;
}

void X11SharedImage::awaitLastPut() {
    if (!putSent) {
        return;
    }
    Display* xDisplay = gdk_x11_display_get_xdisplay(display);
    // Request numbers wrap around; the difference tells which came first.
    if (long(XLastKnownRequestProcessed(xDisplay) - lastPutSerial) < 0) {
        // Reached when nothing read so far proves the put done: with the last put at request 120
        // and 118 known as processed, the difference is -2. After the round trip, all that was
        // sent has been executed.
        XSync(xDisplay, False);
    }
    putSent = false;
}

namespace {

// The part of `r` inside a width x height picture; empty when none is.
skin_layout::Rect clipped(const skin_layout::Rect& r, int width, int height) {
    // In a 100 x 100 picture, {-5, 10, 20, 20} gives x = 0 and right = 15, hence {0, 10, 15, 20}:
    // the width shrinks by the part cut off.
    const int x = std::max(r.x, 0);
    const int y = std::max(r.y, 0);
    const int right = std::min(r.x + r.width, width);
    const int bottom = std::min(r.y + r.height, height);
    if (right <= x || bottom <= y) {
        return {};
    }
    return {x, y, right - x, bottom - y};
}

} // namespace

void X11SharedImage::put(unsigned long drawable, void* gc, const Surface& picture,
                         std::span<const skin_layout::Rect> rects) {
    if (attachment == nullptr) {
        return;
    }
    XImage* image = attachment->image;
    // The loops below use one set of coordinates for both pictures, so a different size could read
    // or write outside one of them.
    if (picture.width() != image->width || picture.height() != image->height) {
        return;
    }
    // The last put asks for a completion event: reading it tells the connection that the server
    // is done with the segment, so the next tick need not ask.
    std::size_t last = rects.size();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (!clipped(rects[i], image->width, image->height).isEmpty()) {
            last = i;
        }
    }
    // No rectangle touches the picture: no request is sent, and the state of the previous put
    // stays as it was.
    if (last == rects.size()) {
        return;
    }
    // Must precede the first memcpy, or the server could show half-changed pixels from the put
    // before.
    awaitLastPut();
    Display* xDisplay = gdk_x11_display_get_xdisplay(display);
    for (std::size_t i = 0; i <= last; ++i) {
        const skin_layout::Rect r = clipped(rects[i], image->width, image->height);
        if (r.isEmpty()) {
            continue;
        }
        for (int row = r.y; row < r.y + r.height; ++row) {
            std::memcpy(image->data + std::size_t(row) * std::size_t(image->bytes_per_line) +
                            std::size_t(r.x) * sizeof(Pixel),
                        picture.row(row) + r.x, std::size_t(r.width) * sizeof(Pixel));
        }
        XShmPutImage(xDisplay, drawable, static_cast<GC>(gc), image, r.x, r.y, r.x, r.y,
                     unsigned(r.width), unsigned(r.height), i == last ? True : False);
    }
    // NextRequest is the number that the next request will get, so one less is the put just
    // queued, the one with the completion event.
    lastPutSerial = NextRequest(xDisplay) - 1;
    putSent = true;
}
