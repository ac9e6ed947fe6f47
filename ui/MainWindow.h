#pragma once

#include "playback/Player.h"
#include "playback/PlayerListener.h"
#include "playback/SpectrumBands.h"
#include "ui/PlayList.h"
#include "ui/UserDialogs.h"
#include "ui/X11WindowPainter.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinSurfaces.h"

#include <gtk/gtk.h>

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class PlayerRelay;

// The player's one window: borderless, 256 x 128, skinned, one drawing area that paints the
// window picture and the controls from the skin and hit-tests them with the layout table. It
// drives the player, owns the rendering state and the play list, and drives everything through
// one command dispatcher (onCommand) that keeps the command ids of command::; the buttons and the
// menus go through it, and so does the end of a track, which the window answers with Next. UI
// thread only.
class MainWindow : public PlayerListener {
  public:
    static constexpr int kTimerMs = 100;

    // The window drives `player`, whose reports reach it through `relay` from now on (the
    // player may already be playing a wrapped file, started before the window). `drainEvents`
    // dispatches the waiting events except buffer completions (the main-loop binding of the
    // wave device); `ownPath` is offered to the play list at once, so that a wrapped player
    // file plays itself.
    MainWindow(Player& player, PlayerRelay& relay, UserDialogs& dialogs,
               std::function<void()> drainEvents, const std::string& ownPath);
    virtual ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    GtkWindow* gtkWindow() const { return GTK_WINDOW(window); }
    GtkWidget* canvasWidget() const { return canvas; }
    void show();
    // Called once the window has been closed (Exit, or the desktop's close): the application
    // ends its main loop there.
    void setClosedHandler(std::function<void()> handler) { onClosed = std::move(handler); }
    // Told after what the desktop may show changed (state, track, title, volume, loop), and
    // after the position jumped (a seek), with the new position in seconds.
    void setChangeHandlers(std::function<void()> changed, std::function<void(double)> seeked) {
        onChanged = std::move(changed);
        onSeeked = std::move(seeked);
    }
    // Brings the window to the front (out of the task bar when minimised).
    void present();

    // The command dispatcher. Next returns 1 when another track has taken over, else 0.
    std::intptr_t onCommand(int id);
    // Opens a track and, when it opens, rebuilds the skin from it. A track that cannot be played
    // is reported in a warning box with its reason and dropped from the play list.
    bool openTrack(const std::string& path);
    // Whether a track could be opened, tried on a source of its own (the player's keeps
    // playing); reported as openTrack does when it cannot.
    bool checkPlayable(const std::string& path);
    // A later start's path: the window comes to the front and the path is offered to the play
    // list.
    void receiveHandOver(const std::string& path);
    // Dropped or handed URIs (text/uri-list), in the order given: local files join the play list.
    void receiveUris(const std::vector<std::string>& uris);
    // Paths join the play list in the order given; a folder adds its MP3 files in name order.
    void addPaths(const std::vector<std::string>& paths);
    // The 100 ms work: title scroll, spectrum, time and seek indicator.
    void onTimer();
    // Work run at the start of every tick, before the display is brought up to date (the
    // application delivers the wave device's completions there).
    void setTickWork(std::function<void()> work) { tickWork = std::move(work); }
    // Pops up the play list with its bottom-left corner at `anchor`'s top-left corner (window
    // coordinates).
    void showPlayListMenu(const skin_layout::Rect& anchor);

    // Has the whole window redrawn.
    void invalidate();

    // What the player reports. A track's end runs Next: true when another track took over.
    bool trackEnded() override;
    void stateChanged(PlayerState state) override;
    void drainPendingEvents() override;
    void titleChanged(const char* title) override;
    void playbackFailed(WaveStatus status) override;
    // The play list's track after `current` (the first one when Loop is on and `current` is the
    // last), for the player's gapless hand-over; Next without a stop in between.
    bool trackAfter(const char* current, char* next, std::size_t capacity) override;
    void trackChanged() override;

    Player& playerRef() { return player; }
    PlayList& playListRef() { return playList; }
    const SkinSurfaces& skinRef() const { return skin; }
    // The indicators' x (y is their track's).
    int seekIndicatorX() const { return seekX; }
    int volumeIndicatorX() const { return volumeX; }
    // The button held down with the cursor over it (drawn pressed), or 0.
    int pressedButton() const { return pressedShown ? pressedControl : 0; }
    // The tooltip of the control at (x, y), if it has one.
    const char* tooltipAt(int x, int y) const;
    // The title the desktop shows for the window (UTF-8).
    std::string windowTitle() const;
    // The menu popped up last (owned by the window until the next one).
    GtkWidget* lastMenu() const { return menu; }

    bool loopEnabled = false;
    bool seekDragging = false;
    bool volumeDragging = false;
    int dragX = 0; // indicator x set by the last mouse move of a drag

    // Mouse input in window coordinates, as the drawing area receives it.
    void buttonPressed(int button, int x, int y, const GdkEvent* event);
    void pointerMoved(int x, int y);
    void buttonReleased(int button, int x, int y);
    // The wheel at (x, y): over the volume indicator's area, `steps` volume steps up (negative:
    // down). False when the wheel was not over it.
    bool wheelTurned(int x, int y, int steps);
    // Keys: Space plays or pauses, Left and Right seek kKeySeekSeconds back and forward, Up and
    // Down change the volume by one step. False for any other key.
    bool keyPressed(guint keyval);
    // Seeks `seconds` from the playing position, within the track.
    void seekBy(double seconds);
    // Seeks to `seconds` from the start, within the track.
    void seekToSeconds(double seconds);
    // Sets both channels' volume (0..65535) and places the indicator for it.
    void setVolumeLevel(int level);

    static constexpr double kKeySeekSeconds = 5;
    // A key or wheel step of the volume: 1/16 of the range.
    static constexpr int kVolumeStep = skin_layout::kMaxVolume / 16;

  protected:
    // Lets the user move the borderless window with the mouse until the button is released.
    virtual void beginWindowMove(const GdkEvent* event);
    // Shows `popup` with its bottom-left corner at `anchor`'s top-left corner (window
    // coordinates); commands arrive through the dispatcher once one is chosen.
    virtual void popupMenu(GtkWidget* popup, const skin_layout::Rect& anchor);
    // Asks the desktop to minimise the window.
    virtual void minimizeWindow();

  private:
    std::intptr_t previousTrack();
    std::intptr_t nextTrack();
    void reportUnplayable(const std::string& path, OpenError error);
    void openFiles();
    void saveOriginalMp3();
    void dragTo(int x);
    void release();
    void close();
    void notifyChanged();
    void notifySeeked();
    // Runs the tick's work now (after commands that drop the queued audio).
    void refillNow();
    void draw(cairo_t* cr);
    // paint(rect, image) for every control over `clip`: where it is now and how it looks.
    template <typename Paint>
    void forEachControlIn(const skin_layout::Rect& clip, Paint paint) const;
    // The window as shown (picture and controls) over `rects`, into tickFrame.
    void composeTickFrame(std::span<const skin_layout::Rect> rects);
    void queueDraw(const skin_layout::Rect& rect);
    // Paints what the timer changed this tick (see onTimer).
    void paintTickChanges();
    void moveIndicator(int& x, int to, int y);
    void connectSignals();
    // Posts `work` to the main loop: it runs after the current event, as a posted message would.
    void post(std::function<void()> work, int priority = G_PRIORITY_DEFAULT);

    UserDialogs& dialogs;
    std::function<void()> drainEvents;
    SkinSurfaces skin;
    Player& player;
    PlayerRelay& relay;
    SpectrumBands bands;
    PlayList playList;
    // Tries tracks added while another plays; made once, with the window.
    std::unique_ptr<TrackSource> probe;
    GtkWidget* window = nullptr;
    GtkWidget* canvas = nullptr;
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
    guint timerId = 0;
    std::vector<guint> postedIds;
    std::function<void()> tickWork;
    std::function<void()> onClosed;
    std::function<void()> onChanged;
    std::function<void(double)> onSeeked;
    int seekX = skin_layout::kSeekTrack.minX();
    int volumeX = skin_layout::kVolumeTrack.minX();
    int pressedControl = 0;    // the button the left button went down on
    bool pressedShown = false; // and the cursor is still over it
    bool closing = false;
};
