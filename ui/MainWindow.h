#pragma once

#include "playback/Player.h"
#include "playback/PlayerListener.h"
#include "playback/SpectrumBands.h"
#include "ui/PlayList.h"
#include "ui/SkinControls.h"
#include "ui/UserDialogs.h"
#include "ui/skin/SkinSurfaces.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class PlayerRelay;

// The player's one window: borderless, 256 x 128, skinned. It drives the player and owns the
// rendering state and the play list, and drives everything through one command dispatcher
// (onCommand) that keeps the command ids of command::; the buttons and the menus go through it, and
// so does the end of a track, which the window answers with Next. UI thread only.
class MainWindow : public QWidget, public PlayerListener {
  public:
    // Where the indicators are grabbed and how far they travel: skin_layout::kSeekTrack and
    // kVolumeTrack.
    static constexpr int kTimerMs = 100;

    // The window drives `player`, whose reports reach it through `relay` from now on (the
    // player may already be playing a wrapped file, started before the window). `drainEvents`
    // dispatches the waiting events except buffer completions (the event-loop binding of the
    // wave device); `ownPath` is offered to the play list at once, so that a wrapped player
    // file plays itself.
    MainWindow(Player& player, PlayerRelay& relay, UserDialogs& dialogs,
               std::function<void()> drainEvents, const std::string& ownPath);
    ~MainWindow() override;

    // The command dispatcher. Next returns 1 when another track has taken over, else 0.
    std::intptr_t onCommand(int id);
    // Opens a track and, when it opens, rebuilds the skin from it. A track that cannot be played
    // is reported in a warning box with its reason and dropped from the play list.
    bool openTrack(const std::string& path);
    // Whether a track could be opened, tried on a source of its own (the player's keeps
    // playing); reported as openTrack does when it cannot.
    bool checkPlayable(const std::string& path);
    // A second start's executable path: the window comes to the front and the path is offered
    // to the play list.
    void receiveHandOver(const std::string& path);
    // The 100 ms work: title scroll, spectrum, time and seek indicator.
    void onTimer();
    // Work run at the start of every tick, before the display is brought up to date (the
    // application delivers the wave device's completions there).
    void setTickWork(std::function<void()> work) { tickWork = std::move(work); }
    // Pops up the play list with its bottom-left corner at the screen position (x, y).
    void showPlayListMenu(int x, int y);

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
    const SkinControls& controlsRef() const { return controls; }
    const SkinSurfaces& skinRef() const { return skin; }

    bool loopEnabled = false;
    bool seekDragging = false;
    bool volumeDragging = false;
    int dragX = 0; // indicator x set by the last mouse move of a drag

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // Lets the user move the borderless window with the mouse until the button is released.
    virtual void beginWindowMove();
    // Runs a popup menu at `topLeft` (screen) until a command is chosen or it is dismissed.
    virtual void popupMenu(QMenu* menu, const QPoint& topLeft);

  private:
    std::intptr_t previousTrack();
    std::intptr_t nextTrack();
    void reportUnplayable(const std::string& path, OpenError error);
    void openFiles();
    void saveOriginalMp3();
    void pressAt(const QPoint& point);
    void dragTo(int x);
    void release();
    // Runs the tick's work now (after commands that drop the queued audio).
    void refillNow();

    UserDialogs& dialogs;
    std::function<void()> drainEvents;
    SkinSurfaces skin;
    Player& player;
    PlayerRelay& relay;
    SpectrumBands bands;
    PlayList playList;
    // Tries tracks added while another plays; made once, with the window.
    std::unique_ptr<TrackSource> probe;
    SkinControls controls;
    QTimer timer;
    std::function<void()> tickWork;
    bool closing = false;
};
