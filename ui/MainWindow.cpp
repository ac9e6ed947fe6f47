#include "ui/MainWindow.h"

#include "playback/TrackTitle.h"
#include "source/ContainerTrailer.h"
#include "source/Mp3Extraction.h"
#include "ui/AppIcon.h"
#include "ui/CommandId.h"
#include "ui/FolderTracks.h"
#include "ui/PlayerRelay.h"
#include "ui/SkinCairo.h"
#include "ui/skin/SkinDrawing.h"
#include "ui/skin/WrappedText.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

using skin_layout::kWindowHeight;
using skin_layout::kWindowWidth;
constexpr char kWindowTitle[] = "Tunpak Player";
constexpr guint kLeftButton = 1;
constexpr guint kRightButton = 3;

SkinTrackInfo trackInfo(const Player& player) {
    SkinTrackInfo info;
    info.path = player.path();
    info.durationSeconds = player.durationSeconds();
    info.sampleRateText = player.sampleRateText();
    info.bitrateText = player.bitrateText();
    if (const char* scrollText = player.scrollText()) {
        info.scrollText = std::string_view(scrollText);
    }
    info.backgroundDib = player.backgroundBitmap();
    info.controlSheetDib = player.controlSheetBitmap();
    return info;
}

// The control under (x, y): a button, or an indicator at its current x; null over the panels.
const skin_layout::ControlSpec* buttonAt(int x, int y) {
    for (const skin_layout::ControlSpec& spec : skin_layout::kControls) {
        if (spec.isButton && spec.rect.contains(x, y)) {
            return &spec;
        }
    }
    return nullptr;
}

skin_layout::Rect indicatorRect(int x, const skin_layout::IndicatorTrack& track) {
    return {x, track.y(), skin_layout::kIndicatorWidth, skin_layout::kIndicatorHeight};
}

skin_layout::Rect clipBounds(cairo_t* cr) {
    GdkRectangle clip{0, 0, kWindowWidth, kWindowHeight};
    if (!gdk_cairo_get_clip_rectangle(cr, &clip)) {
        return {};
    }
    return {clip.x, clip.y, clip.width, clip.height};
}

bool intersects(const skin_layout::Rect& a, const skin_layout::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

} // namespace

MainWindow::MainWindow(Player& thePlayer, PlayerRelay& playerRelay, UserDialogs& userDialogs,
                       std::function<void()> drainEventsFn, const std::string& ownPath)
    : dialogs(userDialogs), drainEvents(std::move(drainEventsFn)), player(thePlayer),
      relay(playerRelay), playList(
                              player, [this](const std::string& path) { return openTrack(path); },
                              [this](int id) { onCommand(id); }) {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The window is ours to destroy: the desktop's close only asks (delete-event).
    g_object_ref_sink(window);
    gtk_window_set_title(GTK_WINDOW(window), kWindowTitle);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    canvas = gtk_drawing_area_new();
    gtk_widget_set_size_request(canvas, kWindowWidth, kWindowHeight);
    gtk_container_add(GTK_CONTAINER(window), canvas);
    connectSignals();

    initSpectrumBands(bands);
    player.setMessages(&dialogs);
    probe = std::make_unique<TrackSource>();
    playList.setPlayableCheck([this](const std::string& path) { return checkPlayable(path); });

    // A wrapped file started before the window already has its track: its skin and title.
    const bool hasTrack = player.state() != PlayerState::NoTrack;
    prepareSkin(skin, hasTrack ? trackInfo(player) : SkinTrackInfo{});
    if (hasTrack) {
        titleChanged(player.title());
    }
    volumeX = ::volumeIndicatorX(player.volume());
    timerId = g_timeout_add(
        kTimerMs,
        +[](gpointer self) -> gboolean {
            static_cast<MainWindow*>(self)->onTimer();
            return G_SOURCE_CONTINUE;
        },
        this);
    loopEnabled = false;
    // Centred on the primary monitor (where the desktop lets a window place itself).
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
    if (monitor == nullptr && display != nullptr) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    if (monitor != nullptr) {
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        gtk_window_move(GTK_WINDOW(window), area.x + (area.width - kWindowWidth) / 2,
                        area.y + (area.height - kWindowHeight) / 2);
    }
    relay.attach(*this);
    if (!ownPath.empty()) {
        playList.addToPlayList(ownPath);
    }
}

MainWindow::~MainWindow() {
    g_source_remove(timerId);
    for (const guint id : postedIds) {
        g_source_remove(id);
    }
    // The player outlives the window: it stops here and reports nothing more.
    closing = true;
    relay.detach();
    player.stop();
    if (menu != nullptr) {
        gtk_widget_destroy(menu);
        g_object_unref(menu);
    }
    g_signal_handlers_disconnect_by_data(window, this);
    g_signal_handlers_disconnect_by_data(canvas, this);
    gtk_widget_destroy(window);
    g_object_unref(window);
    releaseSkin(skin);
}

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
                         const skin_layout::ControlSpec* spec = buttonAt(x, y);
                         if (spec == nullptr) {
                             return FALSE;
                         }
                         (void)self;
                         gtk_tooltip_set_text(tooltip, spec->text);
                         const GdkRectangle area{spec->rect.x, spec->rect.y, spec->rect.width,
                                                 spec->rect.height};
                         gtk_tooltip_set_tip_area(tooltip, &area);
                         return TRUE;
                     })),
                     this);
    // Files dragged from the desktop, as a URI list.
    static GtkTargetEntry uriList{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_dest_set(canvas, GTK_DEST_DEFAULT_ALL, &uriList, 1, GDK_ACTION_COPY);
    g_signal_connect(canvas, "drag-data-received",
                     G_CALLBACK((+[](GtkWidget*, GdkDragContext* context, gint, gint,
                                     GtkSelectionData* data, guint, guint time, gpointer self) {
                         std::vector<std::string> uris;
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
                         return static_cast<MainWindow*>(self)->keyPressed(event->keyval);
                     })),
                     this);
    g_signal_connect(window, "delete-event",
                     G_CALLBACK((+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         static_cast<MainWindow*>(self)->close();
                         return TRUE;
                     })),
                     this);
}

void MainWindow::show() {
    gtk_widget_show_all(window);
    // The icon's pictures are decoded once the window has been painted: decoding them, with the
    // image loader they need, took longer than showing the window.
    if (!iconPosted) {
        iconPosted = true;
        post(
            [this] {
                if (GList* icons = appIconPixbufs()) {
                    gtk_window_set_icon_list(GTK_WINDOW(window), icons);
                    g_list_free_full(icons, g_object_unref);
                }
            },
            G_PRIORITY_LOW);
    }
}

const char* MainWindow::tooltipAt(int x, int y) const {
    const skin_layout::ControlSpec* spec = buttonAt(x, y);
    return spec != nullptr ? spec->text : nullptr;
}

std::string MainWindow::windowTitle() const {
    const gchar* title = gtk_window_get_title(GTK_WINDOW(window));
    return title != nullptr ? title : "";
}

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
            std::erase(p->window->postedIds, p->id);
            p->work();
            return G_SOURCE_REMOVE;
        },
        posted, +[](gpointer data) { delete static_cast<Posted*>(data); });
    postedIds.push_back(posted->id);
}

bool MainWindow::openTrack(const std::string& path) {
    if (!player.open(path.c_str())) {
        reportUnplayable(path, player.openError());
        playList.dropOrMarkUnplayable(path);
        return false;
    }
    releaseSkin(skin);
    prepareSkin(skin, trackInfo(player));
    // A new skin changes every pixel of the window, not only the controls.
    invalidate();
    return true;
}

void MainWindow::refillNow() {
    // Completions otherwise wait for the next tick; after a reset the device has nothing to
    // play until they are refilled, so they are delivered at once.
    if (tickWork) {
        tickWork();
    }
}

bool MainWindow::checkPlayable(const std::string& path) {
    if (probe->open(path.c_str())) {
        return true;
    }
    reportUnplayable(path, probe->lastOpenError());
    return false;
}

void MainWindow::reportUnplayable(const std::string& path, OpenError error) {
    const std::string text =
        "Cannot play " + std::string(trackTitle(path)) + ": " + openErrorText(error);
    dialogs.showWarning(text.c_str(), kWindowTitle);
}

bool MainWindow::trackAfter(const char* current, char* next, std::size_t capacity) {
    const int count = playList.trackCount();
    int target = -1;
    for (int i = 0; i < count; ++i) {
        if (playList.trackPath(i) == current) {
            target = i + 1 < count ? i + 1 : (loopEnabled ? 0 : -1);
            break;
        }
    }
    if (target < 0) {
        return false;
    }
    const std::string path = playList.trackPath(target);
    if (path.size() >= capacity) {
        return false;
    }
    std::memcpy(next, path.c_str(), path.size() + 1);
    return true;
}

void MainWindow::trackChanged() {
    releaseSkin(skin);
    prepareSkin(skin, trackInfo(player));
    invalidate();
    notifyChanged();
}

void MainWindow::invalidate() {
    gtk_widget_queue_draw(canvas);
}

void MainWindow::queueDraw(const skin_layout::Rect& rect) {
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
    const int right = std::max(last.x + last.width, rect.x + rect.width);
    const int bottom = std::max(last.y + last.height, rect.y + rect.height);
    last.x = std::min(last.x, rect.x);
    last.y = std::min(last.y, rect.y);
    last.width = right - last.x;
    last.height = bottom - last.y;
}

void MainWindow::paintTickChanges() {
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
    if (skin.prepared && x11Painter.canPaint(target)) {
        composeTickFrame(rects);
        x11Painter.paint(target, tickFrame, rects);
        return;
    }
    for (const skin_layout::Rect& r : rects) {
        gtk_widget_queue_draw_area(canvas, r.x, r.y, r.width, r.height);
    }
}

void MainWindow::drainPendingEvents() {
    if (!closing && drainEvents) {
        drainEvents();
    }
}

void MainWindow::playbackFailed(WaveStatus status) {
    invalidate();
    std::string text = waveStatusText(status);
    if (status == WaveStatus::DeviceLost) {
        text += " Press Play to try again.";
    }
    // The box runs a loop of its own: shown from the main loop, not from inside the player.
    post([this, text] { dialogs.showError(text.c_str(), kWindowTitle); });
}

void MainWindow::titleChanged(const char* title) {
    // Task bars and window lists show "Artist – Title" when the tags give both; the skin's own
    // title line keeps the file name.
    const std::string tagged = artistAndTitle(player.tags());
    gtk_window_set_title(GTK_WINDOW(window),
                         tagged.empty() ? displayText(title).c_str() : tagged.c_str());
    notifyChanged();
}

bool MainWindow::trackEnded() {
    // The window decides what follows a track: Next, as if the button had been pressed.
    return onCommand(command::kNext) != 0;
}

void MainWindow::stateChanged(PlayerState) {
    invalidate();
    notifyChanged();
}

std::intptr_t MainWindow::onCommand(int id) {
    std::intptr_t result = 0;
    switch (id) {
    case command::kPrevious:
        result = previousTrack();
        break;
    case command::kPlay:
        player.play();
        refillNow();
        break;
    case command::kPause:
        player.pause();
        refillNow();
        break;
    case command::kStop:
        player.stop();
        break;
    case command::kNext:
        // Next invalidates only when it has moved on.
        return nextTrack();
    case command::kOpen:
        showPlayListMenu(skin_layout::controlSpec(command::kOpen)->rect);
        break;
    case command::kLoop:
        loopEnabled = !loopEnabled;
        break;
    case command::kAbout:
        dialogs.runAbout(GTK_WINDOW(window), player.infoText(), player.linkText());
        break;
    case command::kMinimize:
        // Posted, as the window manager's minimise would be: the command returns first.
        post([this] { minimizeWindow(); });
        break;
    case command::kExit:
        post([this] { close(); });
        break;
    case command::kOpenFiles:
        openFiles();
        break;
    case command::kPlayThisItem:
    case command::kMoveUp:
    case command::kMoveDown:
    case command::kMoveToTop:
    case command::kMoveToBottom:
    case command::kRemoveItem:
        playList.onItemCommand(id);
        break;
    case command::kSaveOriginalMp3:
        saveOriginalMp3();
        break;
    default:
        break;
    }
    invalidate();
    notifyChanged();
    return result;
}

std::intptr_t MainWindow::previousTrack() {
    const std::optional<int> current = playList.indexOfCurrentTrack();
    if (!current) {
        return 0;
    }
    int target = *current - 1;
    if (*current == 0) {
        if (!loopEnabled) {
            return 0;
        }
        target = playList.trackCount() - 1;
    }
    player.stop();
    openTrack(playList.trackPath(target));
    player.play(); // Previous always plays, whatever the state was
    return 0;
}

std::intptr_t MainWindow::nextTrack() {
    const std::optional<int> current = playList.indexOfCurrentTrack();
    if (!current) {
        return 0;
    }
    int target = *current + 1;
    if (*current == playList.trackCount() - 1) {
        if (!loopEnabled) {
            return 0;
        }
        target = 0;
    }
    const PlayerState before = player.state();
    player.stop();
    // A track that cannot be played is passed over: dropped, the one behind it takes its
    // place; marked, the next one is tried.
    bool opened = false;
    for (int tries = playList.trackCount(); tries > 0 && !opened; --tries) {
        if (target >= playList.trackCount()) {
            if (!loopEnabled || playList.trackCount() == 0) {
                break;
            }
            target = 0;
        }
        const std::string path = playList.trackPath(target);
        opened = openTrack(path);
        if (!opened && playList.trackPath(target) == path) {
            ++target;
        }
    }
    if (opened && before == PlayerState::Playing) {
        player.play(); // a stopped or paused player stays stopped
    }
    invalidate();
    return 1;
}

void MainWindow::openFiles() {
    // Every selected file is added, in the dialog's order; there is no fixed name buffer that
    // a large selection could overflow.
    for (const std::string& file : dialogs.askOpenFiles(GTK_WINDOW(window))) {
        playList.addToPlayList(file);
    }
}

void MainWindow::saveOriginalMp3() {
    const std::string source = playList.selectedTrackPath();
    if (source.empty() || !isWrappedPlayerFile(source.c_str())) {
        return; // unreadable or plain: nothing to extract, nothing to say
    }
    const std::optional<std::string> destination = dialogs.askSaveFile(GTK_WINDOW(window));
    if (!destination) {
        return;
    }
    switch (extractMp3Region(source.c_str(), destination->c_str())) {
    case ExtractResult::CannotCreate: {
        const std::string text = "Could not create file: " + *destination;
        dialogs.showWarning(text.c_str(), "Error!");
        break;
    }
    case ExtractResult::WriteFailed:
        dialogs.showWarning("Write mp3 file error! Extract stoped!", "Error!");
        break;
    default:
        break;
    }
}

void MainWindow::present() {
    gtk_window_deiconify(GTK_WINDOW(window));
    gtk_widget_show(window);
    gtk_window_present(GTK_WINDOW(window));
}

void MainWindow::receiveHandOver(const std::string& path) {
    present();
    addPaths({path});
}

void MainWindow::notifyChanged() {
    if (onChanged && !closing) {
        onChanged();
    }
}

void MainWindow::notifySeeked() {
    if (onSeeked && !closing) {
        onSeeked(player.position() / 10.0);
    }
}

void MainWindow::receiveUris(const std::vector<std::string>& uris) {
    std::vector<std::string> paths;
    for (const std::string& uri : uris) {
        gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
        if (path != nullptr) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    addPaths(paths);
}

void MainWindow::addPaths(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        for (const std::string& track : tracksAt(path)) {
            playList.addToPlayList(track);
        }
    }
    notifyChanged(); // what follows the current track may have changed
}

void MainWindow::onTimer() {
    if (tickWork) {
        tickWork();
    }
    // The tick's changes are gathered and painted together at its end.
    collectingTick = true;
    queueDraw(scrollTitle(skin));
    updateBandLevels(bands, player);
    updatePeakLevels(bands);
    for (const skin_layout::Rect& r :
         paintSpectrumPicture(skin, bands.bandLevel, bands.peakLevel, player.position())) {
        queueDraw(r);
    }
    if (!seekDragging) {
        const TimeAndSeekUpdate moved =
            updateTimeAndSeek(skin, static_cast<std::uint32_t>(std::max(player.position(), 0)),
                              player.durationSeconds());
        queueDraw(moved.timeRect);
        if (moved.seekX) {
            moveIndicator(seekX, *moved.seekX, skin_layout::kSeekTrack.y());
        }
    }
    collectingTick = false;
    paintTickChanges();
}

void MainWindow::moveIndicator(int& x, int to, int y) {
    // The timer asks every tick; an indicator that stays put needs no repaint.
    if (x == to) {
        return;
    }
    queueDraw({x, y, skin_layout::kIndicatorWidth, skin_layout::kIndicatorHeight});
    x = to;
    queueDraw({x, y, skin_layout::kIndicatorWidth, skin_layout::kIndicatorHeight});
}

void MainWindow::showPlayListMenu(const skin_layout::Rect& anchor) {
    if (menu != nullptr) {
        gtk_widget_destroy(menu);
        g_object_unref(menu);
    }
    menu = playList.buildMenu();
    g_object_ref_sink(menu);
    gtk_menu_attach_to_widget(GTK_MENU(menu), canvas, nullptr);
    popupMenu(menu, anchor);
}

void MainWindow::popupMenu(GtkWidget* popup, const skin_layout::Rect& anchor) {
    const GdkRectangle rect{anchor.x, anchor.y, 1, 1};
    GdkEvent* trigger = gtk_get_current_event();
    gtk_menu_popup_at_rect(GTK_MENU(popup), gtk_widget_get_window(canvas), &rect,
                           GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_SOUTH_WEST, trigger);
    if (trigger != nullptr) {
        gdk_event_free(trigger);
    }
}

void MainWindow::beginWindowMove(const GdkEvent* event) {
    if (event == nullptr) {
        return;
    }
    const auto* press = reinterpret_cast<const GdkEventButton*>(event);
    gtk_window_begin_move_drag(GTK_WINDOW(window), int(press->button), int(press->x_root),
                               int(press->y_root), press->time);
}

void MainWindow::minimizeWindow() {
    gtk_window_iconify(GTK_WINDOW(window));
}

void MainWindow::close() {
    gtk_widget_hide(window);
    if (onClosed) {
        onClosed();
    }
}

template <typename Paint>
void MainWindow::forEachControlIn(const skin_layout::Rect& clip, Paint paint) const {
    for (const skin_layout::ControlSpec& spec : skin_layout::kControls) {
        int x = spec.rect.x;
        if (spec.id == skin_layout::kSeekIndicator) {
            x = seekX;
        } else if (spec.id == skin_layout::kVolumeIndicator) {
            x = volumeX;
        }
        const skin_layout::Rect rect{x, spec.rect.y, spec.rect.width, spec.rect.height};
        if (intersects(clip, rect)) {
            const bool pressed = spec.id == pressedControl && pressedShown;
            paint(rect,
                  composeControl(skin, rect, sheetXForControl(spec.id, player.state(), loopEnabled),
                                 pressed));
        }
    }
}

void MainWindow::draw(cairo_t* cr) {
    const skin_layout::Rect clip = clipBounds(cr);
    if (clip.isEmpty() || !skin.prepared) {
        return;
    }
    paintPicturePart(cr, skin.windowPicture, clip);
    forEachControlIn(clip, [cr](const skin_layout::Rect& rect, const Surface& image) {
        paintImageAt(cr, image, rect.x, rect.y);
    });
}

void MainWindow::composeTickFrame(std::span<const skin_layout::Rect> rects) {
    if (tickFrame.width() != kWindowWidth || tickFrame.height() != kWindowHeight) {
        tickFrame = Surface(kWindowWidth, kWindowHeight);
    }
    for (const skin_layout::Rect& r : rects) {
        copyRect(tickFrame, r.x, r.y, r.width, r.height, skin.windowPicture, r.x, r.y);
        forEachControlIn(r, [this, &r](const skin_layout::Rect& rect, const Surface& image) {
            const int x = std::max(r.x, rect.x);
            const int y = std::max(r.y, rect.y);
            const int right = std::min(r.x + r.width, rect.x + rect.width);
            const int bottom = std::min(r.y + r.height, rect.y + rect.height);
            copyRect(tickFrame, x, y, right - x, bottom - y, image, x - rect.x, y - rect.y);
        });
    }
}

void MainWindow::buttonPressed(int button, int x, int y, const GdkEvent* event) {
    using skin_layout::kSeekTrack;
    using skin_layout::kVolumeTrack;
    if (button == kRightButton) {
        showPlayListMenu({x, y, 1, 1});
        return;
    }
    if (button != kLeftButton) {
        return;
    }
    if (const skin_layout::ControlSpec* spec = buttonAt(x, y)) {
        // A button acts on release over it, as a push button does.
        pressedControl = spec->id;
        pressedShown = true;
        queueDraw(spec->rect);
        return;
    }
    if (indicatorRect(seekX, kSeekTrack).contains(x, y) || skin_layout::kSeekArea.contains(x, y)) {
        seekDragging = true;
    } else if (indicatorRect(volumeX, kVolumeTrack).contains(x, y) ||
               skin_layout::kVolumeArea.contains(x, y)) {
        volumeDragging = true;
    } else {
        beginWindowMove(event);
        return;
    }
    player.dropQueuedAudioOnResume();
    // The indicator jumps to the cursor at once. GTK keeps sending the pointer to this window
    // until the button is released (an implicit grab), wherever the cursor goes.
    dragTo(x);
}

void MainWindow::pointerMoved(int x, int y) {
    if (pressedControl != 0) {
        const bool over = skin_layout::controlSpec(pressedControl)->rect.contains(x, y);
        if (over != pressedShown) {
            pressedShown = over;
            queueDraw(skin_layout::controlSpec(pressedControl)->rect);
        }
        return;
    }
    dragTo(x);
}

void MainWindow::buttonReleased(int button, int x, int y) {
    if (button != kLeftButton) {
        return;
    }
    if (pressedControl != 0) {
        const skin_layout::ControlSpec& spec = *skin_layout::controlSpec(pressedControl);
        pressedControl = 0;
        pressedShown = false;
        queueDraw(spec.rect);
        if (spec.rect.contains(x, y)) {
            onCommand(spec.id);
        }
        return;
    }
    release();
}

bool MainWindow::wheelTurned(int x, int y, int steps) {
    using skin_layout::kVolumeTrack;
    if (!skin_layout::kVolumeArea.contains(x, y) &&
        !indicatorRect(volumeX, kVolumeTrack).contains(x, y)) {
        return false;
    }
    const std::uint32_t both = player.volume();
    const int level = int(((both & 0xFFFF) + (both >> 16)) / 2);
    setVolumeLevel(level + steps * kVolumeStep);
    return true;
}

bool MainWindow::keyPressed(guint keyval) {
    switch (keyval) {
    case GDK_KEY_space:
        onCommand(player.state() == PlayerState::Playing ? command::kPause : command::kPlay);
        return true;
    case GDK_KEY_Left:
        seekBy(-kKeySeekSeconds);
        return true;
    case GDK_KEY_Right:
        seekBy(kKeySeekSeconds);
        return true;
    case GDK_KEY_Up:
        return wheelTurned(skin_layout::kVolumeArea.x, skin_layout::kVolumeArea.y, 1);
    case GDK_KEY_Down:
        return wheelTurned(skin_layout::kVolumeArea.x, skin_layout::kVolumeArea.y, -1);
    default:
        return false;
    }
}

void MainWindow::seekBy(double seconds) {
    seekToSeconds(player.position() / 10.0 + seconds);
}

void MainWindow::seekToSeconds(double seconds) {
    const double duration = player.durationSeconds();
    if (player.state() == PlayerState::NoTrack || !(duration > 0)) {
        return;
    }
    player.seekTo(std::clamp(seconds / duration, 0.0, 1.0));
    if (player.state() == PlayerState::Playing) {
        refillNow(); // the dropped buffers refill from the new place at once
    }
    onTimer();
    notifySeeked();
}

void MainWindow::setVolumeLevel(int level) {
    using skin_layout::kVolumeTrack;
    const int clamped = std::clamp(level, 0, skin_layout::kMaxVolume);
    player.setVolume(static_cast<std::uint16_t>(clamped));
    notifyChanged();
    moveIndicator(volumeX,
                  kVolumeTrack.minX() +
                      clamped * kVolumeTrack.dragTravel() / skin_layout::kMaxVolume,
                  kVolumeTrack.y());
}

void MainWindow::dragTo(int x) {
    using skin_layout::kSeekTrack;
    using skin_layout::kVolumeTrack;
    if (seekDragging) {
        dragX = kSeekTrack.dragX(x);
        moveIndicator(seekX, dragX, kSeekTrack.y());
    } else if (volumeDragging) {
        dragX = kVolumeTrack.dragX(x);
        notifyChanged();
        moveIndicator(volumeX, dragX, kVolumeTrack.y());
        player.setVolume(static_cast<std::uint16_t>(
            (dragX - kVolumeTrack.minX()) * skin_layout::kMaxVolume / kVolumeTrack.dragTravel()));
    }
}

void MainWindow::release() {
    if (seekDragging) {
        const skin_layout::IndicatorTrack& track = skin_layout::kSeekTrack;
        player.seekTo(static_cast<double>(dragX - track.minX()) / track.dragTravel());
        if (player.state() == PlayerState::Playing) {
            refillNow(); // the dropped buffers refill from the new place at once
        }
        notifySeeked();
    } else if (volumeDragging) {
        notifyChanged();
    }
    seekDragging = false;
    volumeDragging = false;
}
