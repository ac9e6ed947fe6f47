#pragma once

#include "playback/Player.h"
#include "ui/UserDialogs.h"
#include "ui/X11WindowPainter.h"
#include "ui/accessibility/WindowAccess.h"
#include "ui/core/ControlFocus.h"
#include "ui/core/ShellCore.h"
#include "ui/core/ShellView.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"

#include <gtk/gtk.h>

#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

class PlayerRelay;

// The player's one window on GTK 3: borderless, 256 x 128, one drawing area that paints the
// window picture and the controls from the skin. It does toolkit work only: GTK's events go to
// the shell core (commands, control input, the play list), and what the core asks for comes out
// as pixels, menus, dialogs and boxes. UI thread only.
class MainWindow : private ShellView {
  public:
    // The window drives `player`, whose reports reach the shell core through `relay` from now
    // on (the player may already be playing a wrapped file, started before the window).
    // `drainEvents` dispatches the waiting events except buffer completions (the main-loop
    // binding of the wave device); `ownPath` is offered to the play list at once, so that a
    // wrapped player file plays itself.
    MainWindow(Player& player, PlayerRelay& relay, UserDialogs& dialogs,
               std::function<void()> drainEvents, const std::string& ownPath);
    virtual ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    ShellCore& shell() { return core; }
    ControlFocus& keyboardFocus() { return focus; }
    const ShellCore& shell() const { return core; }
    GtkWindow* gtkWindow() const { return GTK_WINDOW(window); }
    GtkWidget* canvasWidget() const { return canvas; }
    void show();
    // Called once the window has been closed (Exit, or the desktop's close): the application
    // ends its main loop there.
    void setClosedHandler(std::function<void()> handler) { onClosed = std::move(handler); }
    // Brings the window to the front (out of the task bar when minimised).
    void present();

    // A later start's path: the window comes to the front and the path is offered to the play
    // list.
    void receiveHandOver(const std::string& path);
    // Dropped or handed URIs (text/uri-list), in the order given: local files join the play list.
    void receiveUris(const std::vector<std::string>& uris);
    // The 100 ms tick: the shell core's tick work, painted at its end. The window has no timer
    // of its own: the application runs the tick on the beat that delivers the wave device's
    // completions (ui/main.cpp), so that what they moved shows in the same wake-up.
    void onTimer();
    // Has the whole window redrawn.
    void invalidate();

    const SkinSurfaces& skinRef() const { return skin; }
    // The title the desktop shows for the window (UTF-8).
    std::string windowTitle() const;
    // The menu popped up last (owned by the window until the next one).
    GtkWidget* lastMenu() const { return menu; }

    // Mouse and keys as the drawing area receives them (window coordinates).
    void buttonPressed(int button, int x, int y, const GdkEvent* event);
    void pointerMoved(int x, int y);
    void buttonReleased(int button, int x, int y);
    bool wheelTurned(int x, int y, int steps);
    // A key with GDK's modifier state: the focus keys first (ControlFocus), then the shortcuts.
    bool keyPressed(guint keyval, guint modifiers = 0);

  protected:
    // Lets the user move the borderless window with the mouse until the button is released.
    virtual void beginWindowMove(const GdkEvent* event);
    // Shows `popup` with its bottom-left corner at `anchor`'s top-left corner (window
    // coordinates); commands arrive through the dispatcher once one is chosen.
    virtual void popupMenu(GtkWidget* popup, const skin_layout::Rect& anchor);
    // Asks the desktop to minimise the window.
    virtual void minimizeWindow();

  private:
    // What the shell core asks for.
    void redraw(const skin_layout::Rect& rect) override;
    void redrawAll() override { invalidate(); }
    void showTrack() override;
    void showTitle(const char* title) override;
    void reportFailure(const ShellFailure& failure) override;
    void showPlayListMenu(const skin_layout::Rect& anchor) override;
    void showAbout(const char* infoText, const char* linkText) override;
    std::vector<std::string> askOpenFiles() override;
    std::optional<std::string> askSaveFile() override;
    void minimize() override;
    void close() override;
    void moveWindowWithMouse() override { beginWindowMove(pressEvent); }
    void scrollTitle() override;
    void paintSpectrum(const SpectrumBands& bands, std::int32_t positionTenths) override;
    void paintTime(std::uint32_t positionTenths) override;

    void hide();
    void draw(cairo_t* cr);
    // paint(rect, image) for every control over `clip`: where it is now and how it looks.
    template <typename Paint>
    void forEachControlIn(const skin_layout::Rect& clip, Paint paint) const;
    // The window as shown (picture and controls) over `rects`, into tickFrame.
    void composeTickFrame(std::span<const skin_layout::Rect> rects);
    // Paints what the timer changed this tick (see onTimer).
    void paintTickChanges();
    void connectSignals();
    // Posts `work` to the main loop: it runs after the current event, as a posted message would.
    void post(std::function<void()> work, int priority = G_PRIORITY_DEFAULT);

    UserDialogs& dialogs;
    SkinSurfaces skin;
    Player& player;
    PlayerRelay& relay;
    ShellCore core;
    ControlFocus focus{core, *this};
    WindowAccess access{core, focus};
    GtkWidget* window = nullptr;
    GtkWidget* canvas = nullptr;
    // The press being handled, for the desktop's window move.
    const GdkEvent* pressEvent = nullptr;
    // The rectangles the running tick changed; outside a tick changes are queued with GTK.
    static constexpr int kMaxTickRects = 32;
    std::array<skin_layout::Rect, kMaxTickRects> tickRects{};
    int tickRectCount = 0;
    // What the tick puts into an X11 window: the window picture with the controls over it.
    Surface tickFrame;
    X11WindowPainter x11Painter;
    bool collectingTick = false;
    bool iconPosted = false;
    GtkWidget* menu = nullptr;
    std::vector<guint> postedIds;
    std::function<void()> onClosed;
};
