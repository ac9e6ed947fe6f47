/*
 * Runs the player's window as one GTK drawing area: GTK signals become calls on the shell core,
 * and the core's requests come back as changed rectangles, menus, dialogs and window operations.
 * Outside a tick a changed rectangle is queued with GTK and painted in draw; changes made during
 * onTimer are collected and painted together when the tick ends. Both paths can compose the
 * picture and its controls in the shared tickFrame. Work that must not run inside the current call
 * goes through post, whose pending sources the destructor removes first. One skin serves all
 * painting, so it must be prepared before anything is drawn from it.
 */
#include "ui/MainWindow.h"

#include "platform/system/HeapTuning.h"
#include "ui/AppIcon.h"
#include "ui/PlayListMenu.h"
#include "ui/SkinCairo.h"
#include "ui/core/PlayerRelay.h"
#include "ui/skin/FocusMark.h"
#include "ui/skin/SkinDrawing.h"
#include "ui/skin/WrappedText.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace {

using skin_layout::kWindowHeight;
using skin_layout::kWindowWidth;
constexpr char kWindowTitle[] = "Tunpak Player";
// GDK numbers the buttons 1 for left, 2 for middle and 3 for right; numbers other than these two
// constants reach the core as PointerButton::Other.
constexpr guint kLeftButton = 1;
constexpr guint kRightButton = 3;

PointerButton pointerButton(int button) {
    return button == int(kLeftButton)    ? PointerButton::Left
           : button == int(kRightButton) ? PointerButton::Right
                                         : PointerButton::Other;
}

// GDK reports FALSE for an empty clip. The empty rectangle returned then is what lets draw stop
// early.
skin_layout::Rect clipBounds(cairo_t* cr) {
    GdkRectangle clip{0, 0, kWindowWidth, kWindowHeight};
    if (!gdk_cairo_get_clip_rectangle(cr, &clip)) {
        return {};
    }
    return {clip.x, clip.y, clip.width, clip.height};
}

// Right and bottom edges are exclusive, so rectangles that only touch do not meet: with a at x 0,
// 10 wide, and b at x 10, the test 10 < 10 fails.
bool intersects(const skin_layout::Rect& a, const skin_layout::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

} // namespace

// The core is given this window as its view before any widget exists. Attaching the relay and
// starting the core therefore come last, when the canvas, the signals and a skin are there for the
// calls they may bring.
MainWindow::MainWindow(Player& thePlayer, PlayerRelay& playerRelay, UserDialogs& userDialogs,
                       std::function<void()> drainEvents, const std::string& ownPath)
    : dialogs(userDialogs), player(thePlayer), relay(playerRelay),
      core(thePlayer, *this, std::move(drainEvents)) {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The window is ours to destroy: the desktop's close only asks (delete-event).
    g_object_ref_sink(window);
    gtk_window_set_title(GTK_WINDOW(window), kWindowTitle);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    // A drawing area whose accessible object lists the controls.
    canvas = WindowAccess::newCanvas();
    access.attach(canvas);
    // A focus change updates the accessible objects at once instead of waiting for the update at
    // the end of the next tick.
    focus.setFocusHandler([this](int) { access.update(); });
    gtk_widget_set_size_request(canvas, kWindowWidth, kWindowHeight);
    gtk_container_add(GTK_CONTAINER(window), canvas);
    connectSignals();

    // An empty track info gives the window something to paint until showTrack prepares the skin of
    // a real track.
    prepareSkin(skin, SkinTrackInfo{});
    // Centred on the primary monitor (where the desktop lets a window place itself).
    GdkDisplay* display = gdk_display_get_default();
    // GDK returns null here when no monitor is marked as primary; the first monitor then stands
    // in. With no monitor at all the window is left where the desktop puts it.
    GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
    if (monitor == nullptr && display != nullptr) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    if (monitor != nullptr) {
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        // The monitor's own origin is added, since monitors share one coordinate space. On a 1920
        // x 1080 monitor at x 1920, y 0, the 256 x 128 window goes to x 1920 + 832 = 2752 and y
        // 476.
        gtk_window_move(GTK_WINDOW(window), area.x + (area.width - kWindowWidth) / 2,
                        area.y + (area.height - kWindowHeight) / 2);
    }
    // The relay comes before start, so that what the player reports while ownPath is being offered
    // already reaches the core.
    relay.attach(core);
    core.start(ownPath);
}

MainWindow::~MainWindow() {
    // Pending idle work holds a plain pointer to this window, so it must not run any more.
    // Removing a source frees its Posted record through the destroy notify and leaves postedIds
    // alone, so the loop can walk the list.
    for (const guint id : postedIds) {
        g_source_remove(id);
    }
    // The player outlives the window: it stops here and reports nothing more.
    relay.detach();
    core.shutDown();
    // The window holds a reference of its own to the menu (see showPlayListMenu), so the menu has
    // to be both destroyed and unreferenced, and this happens while the canvas it is attached to
    // still exists.
    if (menu != nullptr) {
        gtk_widget_destroy(menu);
        g_object_unref(menu);
    }
    // Destroying a widget can still emit signals. The handlers go first, matched by their user
    // data, so that none of them calls into a window that is being taken apart.
    g_signal_handlers_disconnect_by_data(window, this);
    g_signal_handlers_disconnect_by_data(canvas, this);
    // Destroying the window takes the canvas with it and drops GTK's reference; the unref then
    // gives back the one taken in the constructor.
    gtk_widget_destroy(window);
    g_object_unref(window);
    releaseSkin(skin);
}

// The handlers are captureless lambdas, which the unary plus turns into the plain function
// pointers GTK needs; the window itself travels as the user data. A TRUE result ends the handling
// of the event, FALSE lets GTK go on with it.
void MainWindow::connectSignals() {
    gtk_widget_add_events(canvas, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_POINTER_MOTION_MASK);
    g_signal_connect(canvas, "draw",
                     G_CALLBACK((+[](GtkWidget*, cairo_t* cr, gpointer self) -> gboolean {
                         static_cast<MainWindow*>(self)->draw(cr);
                         return TRUE;
                     })),
                     this);
    g_signal_connect(canvas, "button-press-event",
                     G_CALLBACK((+[](GtkWidget*, GdkEventButton* event, gpointer self) -> gboolean {
                         // GTK reports a double click as two ordinary presses plus an extra
                         // GDK_2BUTTON_PRESS. Only the ordinary ones pass, so each physical press
                         // reaches the core once.
                         if (event->type == GDK_BUTTON_PRESS) {
                             static_cast<MainWindow*>(self)->buttonPressed(
                                 int(event->button), int(event->x), int(event->y),
                                 reinterpret_cast<GdkEvent*>(event));
                         }
                         return TRUE;
                     })),
                     this);
    g_signal_connect(canvas, "motion-notify-event",
                     G_CALLBACK((+[](GtkWidget*, GdkEventMotion* event, gpointer self) -> gboolean {
                         static_cast<MainWindow*>(self)->pointerMoved(int(event->x), int(event->y));
                         return TRUE;
                     })),
                     this);
    g_signal_connect(canvas, "button-release-event",
                     G_CALLBACK((+[](GtkWidget*, GdkEventButton* event, gpointer self) -> gboolean {
                         static_cast<MainWindow*>(self)->buttonReleased(
                             int(event->button), int(event->x), int(event->y));
                         return TRUE;
                     })),
                     this);
    gtk_widget_set_has_tooltip(canvas, TRUE);
    g_signal_connect(canvas, "query-tooltip",
                     G_CALLBACK((+[](GtkWidget*, gint x, gint y, gboolean, GtkTooltip* tooltip,
                                     gpointer self) -> gboolean {
                         const skin_layout::ControlSpec* spec = ControlInput::buttonAt(x, y);
                         // No button under the pointer means no tooltip; returning FALSE tells GTK
                         // so.
                         if (spec == nullptr) {
                             return FALSE;
                         }
                         (void)self;
                         gtk_tooltip_set_text(tooltip, spec->text);
                         const GdkRectangle area{spec->rect.x, spec->rect.y, spec->rect.width,
                                                 spec->rect.height};
                         // The text holds for this button's area only, so GTK asks again when the
                         // pointer moves on to the neighbouring button.
                         gtk_tooltip_set_tip_area(tooltip, &area);
                         return TRUE;
                     })),
                     this);
    // Files dragged from the desktop, as a URI list.
    static GtkTargetEntry uriList{const_cast<gchar*>("text/uri-list"), 0, 0};
    // With all the default behaviours on, GTK follows the drag and requests the data on a drop by
    // itself, which is why only drag-data-received needs a handler.
    gtk_drag_dest_set(canvas, GTK_DEST_DEFAULT_ALL, &uriList, 1, GDK_ACTION_COPY);
    g_signal_connect(canvas, "drag-data-received",
                     G_CALLBACK((+[](GtkWidget*, GdkDragContext* context, gint, gint,
                                     GtkSelectionData* data, guint, guint time, gpointer self) {
                         std::vector<std::string> uris;
                         // The result is null when the data holds no URI list; uris then stays
                         // empty. Otherwise it is a null-terminated copy that has to be freed with
                         // g_strfreev.
                         if (gchar** list = gtk_selection_data_get_uris(data)) {
                             for (gchar** uri = list; *uri != nullptr; ++uri) {
                                 uris.emplace_back(*uri);
                             }
                             g_strfreev(list);
                         }
                         gtk_drag_finish(context, !uris.empty(), FALSE, time);
                         static_cast<MainWindow*>(self)->receiveUris(uris);
                     })),
                     this);
    gtk_widget_add_events(canvas, GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
    g_signal_connect(canvas, "scroll-event",
                     G_CALLBACK((+[](GtkWidget*, GdkEventScroll* event, gpointer self) -> gboolean {
                         // Positive steps mean up. A smooth scroll counts by its direction alone:
                         // a delta_y of -0.2 and one of -3.0 both give 1. Sideways scrolling
                         // leaves 0.
                         int steps = 0;
                         if (event->direction == GDK_SCROLL_UP) {
                             steps = 1;
                         } else if (event->direction == GDK_SCROLL_DOWN) {
                             steps = -1;
                         } else if (event->direction == GDK_SCROLL_SMOOTH) {
                             steps = event->delta_y < 0 ? 1 : (event->delta_y > 0 ? -1 : 0);
                         }
                         return static_cast<MainWindow*>(self)->wheelTurned(int(event->x),
                                                                            int(event->y), steps);
                     })),
                     this);
    g_signal_connect(window, "key-press-event",
                     G_CALLBACK((+[](GtkWidget*, GdkEventKey* event, gpointer self) -> gboolean {
                         return static_cast<MainWindow*>(self)->keyPressed(event->keyval,
                                                                           event->state);
                     })),
                     this);
    g_signal_connect(window, "delete-event",
                     G_CALLBACK((+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         // The desktop's close only hides the window, and TRUE keeps GTK from
                         // destroying it: the widgets must last until the destructor, which still
                         // uses them.
                         static_cast<MainWindow*>(self)->hide();
                         return TRUE;
                     })),
                     this);
}

void MainWindow::show() {
    gtk_widget_show_all(window);
    // The icon's pictures are decoded once the window has been painted: decoding them, with the
    // image loader they need, took longer than showing the window.
    if (!iconPosted) {
        // Set before posting, so that showing the window again, after a hide for instance, does
        // not load the icon a second time. The low priority places the work behind GTK's own
        // resize and redraw sources.
        iconPosted = true;
        post(
            [this] {
                // Set on the shown window's own GdkWindow, which hands the pictures to the
                // display and keeps none: GTK's copy (gtk_window_set_icon_list) would keep every
                // size decoded, some 360 KiB, for a window that is realized once.
                if (GdkWindow* shown = gtk_widget_get_window(window)) {
                    setAppIcon(shown);
                }
                // The last of start-up: what it freed goes back to the system.
                releaseFreedHeap();
            },
            G_PRIORITY_LOW);
    }
}

std::string MainWindow::windowTitle() const {
    const gchar* title = gtk_window_get_title(GTK_WINDOW(window));
    return title != nullptr ? title : "";
}

// Runs the work once from the main loop and keeps the source id in postedIds while it waits, so
// that the destructor can cancel it. At the default priority it takes its turn with the events
// instead of waiting for an idle loop.
void MainWindow::post(std::function<void()> work, int priority) {
    struct Posted {
        MainWindow* window;
        std::function<void()> work;
        guint id = 0;
    };
    auto* posted = new Posted{this, std::move(work)};
    posted->id = g_idle_add_full(
        priority,
        +[](gpointer data) -> gboolean {
            auto* p = static_cast<Posted*>(data);
            // The id leaves the list before the work runs: from here on the source removes itself,
            // and the destructor must not remove it a second time.
            std::erase(p->window->postedIds, p->id);
            p->work();
            // Ending the source triggers the destroy notify, which deletes the record only after
            // the work has returned.
            return G_SOURCE_REMOVE;
        },
        posted, +[](gpointer data) { delete static_cast<Posted*>(data); });
    // The id is known only once the source has been added. That is early enough, because the main
    // loop runs on this same thread and cannot start the work before post returns.
    postedIds.push_back(posted->id);
}

void MainWindow::showTrack() {
    releaseSkin(skin);
    prepareSkin(skin, skinTrackInfo(player));
    // A new skin changes every pixel of the window, not only the controls.
    invalidate();
}

void MainWindow::showTitle(const char* title) {
    // GTK copies the title, so the temporary string from displayText need only last for this call.
    gtk_window_set_title(GTK_WINDOW(window), displayText(title).c_str());
}

void MainWindow::reportFailure(const ShellFailure& failure) {
    const FailureMessage message = failureMessage(failure);
    // Kinds other than DeviceFailed are shown at once as a warning. The posted box captures its
    // own copy of the message, because the failure passed in may be gone by the time it runs.
    if (failure.kind != ShellFailure::Kind::DeviceFailed) {
        dialogs.showWarning(message.text.c_str(), message.caption.c_str());
        return;
    }
    // The box runs a loop of its own: shown from the main loop, not from inside the player.
    post([this, message] { dialogs.showError(message.text.c_str(), message.caption.c_str()); });
}

void MainWindow::showAbout(const char* infoText, const char* linkText) {
    dialogs.runAbout(GTK_WINDOW(window), infoText, linkText);
}

std::vector<std::string> MainWindow::askOpenFiles() {
    return dialogs.askOpenFiles(GTK_WINDOW(window));
}

std::optional<std::string> MainWindow::askSaveFile() {
    return dialogs.askSaveFile(GTK_WINDOW(window));
}

void MainWindow::minimize() {
    // Posted, as the window manager's minimise would be: the command returns first.
    post([this] { minimizeWindow(); });
}

void MainWindow::close() {
    // Posted because hide calls the closed handler, which may end the main loop; the command that
    // asked for the close finishes first.
    post([this] { hide(); });
}

void MainWindow::invalidate() {
    gtk_widget_queue_draw(canvas);
}

void MainWindow::redraw(const skin_layout::Rect& rect) {
    // An empty rectangle must not get further: it would take up a place, or stretch the last one
    // towards its own position once the places are used up.
    if (rect.isEmpty()) {
        return;
    }
    if (!collectingTick) {
        gtk_widget_queue_draw_area(canvas, rect.x, rect.y, rect.width, rect.height);
        return;
    }
    if (tickRectCount < kMaxTickRects) {
        tickRects[std::size_t(tickRectCount++)] = rect;
        return;
    }
    // More changes than places: the last place grows to cover them all.
    skin_layout::Rect& last = tickRects.back();
    // The far edges are worked out before x and y change. With last at (10, 10), 20 x 10, and rect
    // at (50, 5), 10 x 10, right is 60 and bottom 20, so last becomes (10, 5), 50 x 15.
    const int right = std::max(last.x + last.width, rect.x + rect.width);
    const int bottom = std::max(last.y + last.height, rect.y + rect.height);
    last.x = std::min(last.x, rect.x);
    last.y = std::min(last.y, rect.y);
    last.width = right - last.x;
    last.height = bottom - last.y;
}

void MainWindow::paintTickChanges() {
    // The count goes back to zero before anything is painted, so the next tick starts empty on
    // every path out of here. The rectangles themselves stay in tickRects for the span below.
    const int count = std::exchange(tickRectCount, 0);
    if (count == 0) {
        return;
    }
    // On X11 the tick puts its few changed rectangles straight into the window. GTK's own
    // repaint would run a frame: a new server-side buffer for the region, the copy into the
    // window, and (without a window manager) a property read that waits for the server each
    // time; ten times a second that was half of what the player costs while it plays. An X
    // window holds no frame of its own to keep in step, and exposures still go through GTK's
    // draw. Elsewhere (Wayland, a window not shown, a visual other than 24-bit true colour)
    // GTK repaints the region as usual.
    const std::span<const skin_layout::Rect> rects(tickRects.data(), std::size_t(count));
    GdkWindow* target = gtk_widget_get_window(canvas);
    // composeTickFrame copies from the skin's window picture, so an unprepared skin takes the GTK
    // path, where draw makes the same check.
    if (skin.prepared && x11Painter.canPaint(target)) {
        composeTickFrame(rects);
        x11Painter.paint(target, tickFrame, rects);
        return;
    }
    for (const skin_layout::Rect& r : rects) {
        gtk_widget_queue_draw_area(canvas, r.x, r.y, r.width, r.height);
    }
}

// Covers both ways the window can be out of sight: deiconify undoes a minimise and show undoes a
// hide, before the window is raised.
void MainWindow::present() {
    gtk_window_deiconify(GTK_WINDOW(window));
    gtk_widget_show(window);
    gtk_window_present(GTK_WINDOW(window));
}

void MainWindow::receiveHandOver(const std::string& path) {
    present();
    core.addPaths({path});
}

void MainWindow::receiveUris(const std::vector<std::string>& uris) {
    std::vector<std::string> paths;
    for (const std::string& uri : uris) {
        // Decodes the escapes, so a file URI ending in a%20b.mp3 gives a path ending in "a b.mp3".
        // URIs that are not file URIs, or are malformed, give null and are left out; the others
        // keep their order.
        gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
        if (path != nullptr) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    core.addPaths(paths);
}

void MainWindow::onTimer() {
    // The tick's changes are gathered and painted together at its end.
    collectingTick = true;
    core.tick();
    // Collecting ends before painting, so that a redraw asked for after the tick goes to GTK again
    // and does not wait in tickRects. The accessible objects are updated last, when the tick's new
    // state is in place.
    collectingTick = false;
    paintTickChanges();
    access.update();
}

void MainWindow::scrollTitle() {
    // The leading :: picks the free function from the skin code; without it the member of the same
    // name would hide it. It changes the skin and returns the rectangle that now has to be
    // painted.
    redraw(::scrollTitle(skin));
}

void MainWindow::paintSpectrum(const SpectrumBands& bands, std::int32_t positionTenths) {
    // The bars are painted into the skin's picture first; the rectangles returned only say which
    // parts of the window must follow.
    for (const skin_layout::Rect& r :
         paintSpectrumPicture(skin, bands.bandLevel, bands.peakLevel, positionTenths)) {
        redraw(r);
    }
}

void MainWindow::paintTime(std::uint32_t positionTenths) {
    // The position goes in as tenths of a second and the duration as seconds.
    redraw(updateTimeAndSeek(skin, positionTenths, player.durationSeconds()).timeRect);
}

void MainWindow::showPlayListMenu(const skin_layout::Rect& anchor) {
    // The last menu is kept after it closes and goes only when a new one is wanted, which is then
    // built afresh from the core.
    if (menu != nullptr) {
        gtk_widget_destroy(menu);
        g_object_unref(menu);
    }
    menu = buildPlayListMenu(core);
    // A new widget's reference is floating. Sinking it makes the window an owner, so that the
    // pointer in menu stays valid after the popup has closed.
    g_object_ref_sink(menu);
    gtk_menu_attach_to_widget(GTK_MENU(menu), canvas, nullptr);
    popupMenu(menu, anchor);
}

void MainWindow::popupMenu(GtkWidget* popup, const skin_layout::Rect& anchor) {
    // A one-pixel rectangle at the anchor's corner is enough to place the menu. Its south-west
    // corner is laid on that point, so for an anchor at (20, 100) the menu grows upwards from y
    // 100.
    const GdkRectangle rect{anchor.x, anchor.y, 1, 1};
    // This is a copy that has to be freed, or null when no event is being handled; the popup is
    // then shown without a trigger.
    GdkEvent* trigger = gtk_get_current_event();
    gtk_menu_popup_at_rect(GTK_MENU(popup), gtk_widget_get_window(canvas), &rect,
                           GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_SOUTH_WEST, trigger);
    if (trigger != nullptr) {
        gdk_event_free(trigger);
    }
}

void MainWindow::beginWindowMove(const GdkEvent* event) {
    // The event is the press kept by buttonPressed, and null outside of one: a move can begin only
    // while a press is being handled.
    if (event == nullptr) {
        return;
    }
    // The cast relies on the event being a button press. The desktop takes over the drag in screen
    // coordinates, hence x_root and y_root and not x and y.
    const auto* press = reinterpret_cast<const GdkEventButton*>(event);
    gtk_window_begin_move_drag(GTK_WINDOW(window), int(press->button), int(press->x_root),
                               int(press->y_root), press->time);
}

void MainWindow::minimizeWindow() {
    gtk_window_iconify(GTK_WINDOW(window));
}

void MainWindow::hide() {
    gtk_widget_hide(window);
    if (onClosed) {
        onClosed();
    }
}

// Composes a fresh image of each control that meets the clip, from its current position, the
// player's state and the pressed button. They come in the order of kControls, so a later control
// lies over an earlier one. The image lives only during the call to paint, which must not keep a
// reference to it.
template <typename Paint>
void MainWindow::forEachControlIn(const skin_layout::Rect& clip, Paint paint) const {
    const ControlInput& input = core.input();
    for (const skin_layout::ControlSpec& spec : skin_layout::kControls) {
        const skin_layout::Rect rect = input.controlRect(spec);
        if (intersects(clip, rect)) {
            const bool pressed = spec.id == input.pressedButton();
            Surface image = composeControl(
                skin, rect, sheetXForControl(spec.id, player.state(), core.loopEnabled()), pressed);
            // The mark is drawn on this one image, so it disappears with the next repaint once the
            // focus has moved on.
            if (spec.id == focus.focused()) {
                drawFocusMark(image, focusMarkColour(skin));
            }
            paint(rect, image);
        }
    }
}

void MainWindow::draw(cairo_t* cr) {
    const skin_layout::Rect clip = clipBounds(cr);
    if (clip.isEmpty() || !skin.prepared) {
        return;
    }
    // On X11 the exposed part goes into GTK's frame buffer as core PutImage requests, like the
    // tick's changes: cairo's upload kept a shared-memory pool of 2 MiB for the rare exposure.
    if (x11Painter.canPaint(gtk_widget_get_window(canvas))) {
        const skin_layout::Rect exposed[] = {clip};
        composeTickFrame(exposed);
        // The painter can still decline the frame; the cairo path below then paints the same clip.
        if (x11Painter.paintFrame(cr, tickFrame, clip)) {
            return;
        }
    }
    // The picture comes first and the controls go over it, the same order as in composeTickFrame.
    paintPicturePart(cr, skin.windowPicture, clip);
    forEachControlIn(clip, [cr](const skin_layout::Rect& rect, const Surface& image) {
        paintImageAt(cr, image, rect.x, rect.y);
    });
}

void MainWindow::composeTickFrame(std::span<const skin_layout::Rect> rects) {
    // The frame is allocated on first use and kept from then on, so that a tick does not allocate
    // a whole window's pixels.
    if (tickFrame.width() != kWindowWidth || tickFrame.height() != kWindowHeight) {
        tickFrame = Surface(kWindowWidth, kWindowHeight);
    }
    for (const skin_layout::Rect& r : rects) {
        // Only the given rectangles are brought up to date. The rest of the frame may hold older
        // pixels, so the painter must be given the same rectangles.
        copyRect(tickFrame, r.x, r.y, r.width, r.height, skin.windowPicture, r.x, r.y);
        forEachControlIn(r, [this, &r](const skin_layout::Rect& rect, const Surface& image) {
            // Only the part of the control inside r is copied. With r at x 50 and 50 wide, and a
            // control at x 40 and 20 wide, x is 50 and right is 60: ten columns, read from column
            // 10 of the control's image. The width and height are above zero because
            // forEachControlIn passes only controls that meet r.
            const int x = std::max(r.x, rect.x);
            const int y = std::max(r.y, rect.y);
            const int right = std::min(r.x + r.width, rect.x + rect.width);
            const int bottom = std::min(r.y + r.height, rect.y + rect.height);
            copyRect(tickFrame, x, y, right - x, bottom - y, image, x - rect.x, y - rect.y);
        });
    }
}

void MainWindow::buttonPressed(int button, int x, int y, const GdkEvent* event) {
    // GTK keeps sending the pointer to this window until the button is released (an implicit
    // grab), wherever the cursor goes.
    pressEvent = event;
    core.input().press(pointerButton(button), x, y);
    pressEvent = nullptr;
}

// While a button is held the pointer may be outside the window, so x and y can be negative or
// beyond its width and height.
void MainWindow::pointerMoved(int x, int y) {
    core.input().move(x, y);
}

void MainWindow::buttonReleased(int button, int x, int y) {
    core.input().release(pointerButton(button), x, y);
}

bool MainWindow::wheelTurned(int x, int y, int steps) {
    return core.input().wheel(x, y, steps);
}

bool MainWindow::keyPressed(guint keyval, guint modifiers) {
    bool shift = (modifiers & GDK_SHIFT_MASK) != 0;
    // Has no value yet: each case below sets it or, for other keys, returns before it is read.
    WindowKey key;
    switch (keyval) {
    case GDK_KEY_ISO_Left_Tab: // Shift+Tab as X11 reports it
        shift = true;
        [[fallthrough]];
    case GDK_KEY_Tab:
        key = WindowKey::Tab;
        break;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        key = WindowKey::Enter;
        break;
    case GDK_KEY_space:
        key = WindowKey::Space;
        break;
    case GDK_KEY_Left:
        key = WindowKey::Left;
        break;
    case GDK_KEY_Right:
        key = WindowKey::Right;
        break;
    case GDK_KEY_Up:
        key = WindowKey::Up;
        break;
    case GDK_KEY_Down:
        key = WindowKey::Down;
        break;
    case GDK_KEY_Page_Up:
        key = WindowKey::PageUp;
        break;
    case GDK_KEY_Page_Down:
        key = WindowKey::PageDown;
        break;
    case GDK_KEY_Escape:
        key = WindowKey::Escape;
        break;
    case GDK_KEY_Menu:
        key = WindowKey::Menu;
        break;
    case GDK_KEY_F10:
        key = WindowKey::F10;
        break;
    default:
        // Keys without a meaning here are reported as not handled, so GTK goes on with its own key
        // handling.
        return false;
    }
    return focus.windowKey(key, shift);
}
