#include "ui/MainWindow.h"

#include "playback/TrackTitle.h"
#include "source/ContainerTrailer.h"
#include "source/Mp3Extraction.h"
#include "ui/CommandId.h"
#include "ui/PlayerRelay.h"
#include "ui/skin/SkinLayout.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstring>

namespace {

using skin_layout::kWindowHeight;
using skin_layout::kWindowWidth;
constexpr char kWindowTitle[] = "Tunpak Player";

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

} // namespace

MainWindow::MainWindow(Player& thePlayer, PlayerRelay& playerRelay, UserDialogs& userDialogs,
                       std::function<void()> drainEventsFn, const std::string& ownPath)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), dialogs(userDialogs),
      drainEvents(std::move(drainEventsFn)), player(thePlayer), relay(playerRelay),
      playList(
          player, [this](const std::string& path) { return openTrack(path); },
          [this](int id) { onCommand(id); }) {
    setWindowTitle(QString::fromLatin1(kWindowTitle));
    setFixedSize(kWindowWidth, kWindowHeight);
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    controls = createControls(
        this, skin, [this](int id) { onCommand(id); },
        [this] {
            return ControlLook{player.state(), loopEnabled};
        },
        player.volume());
    timer.setInterval(kTimerMs);
    QObject::connect(&timer, &QTimer::timeout, this, [this] { onTimer(); });
    timer.start();
    loopEnabled = false;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - kWindowWidth) / 2,
             area.y() + (area.height() - kWindowHeight) / 2);
    }
    relay.attach(*this);
    if (!ownPath.empty()) {
        playList.addToPlayList(ownPath);
    }
}

MainWindow::~MainWindow() {
    timer.stop();
    // The player outlives the window: it stops here and reports nothing more.
    closing = true;
    relay.detach();
    player.stop();
    releaseSkin(skin);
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
}

void MainWindow::invalidate() {
    update();
    controls.updateAll();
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
    // The box runs a loop of its own: shown from the event loop, not from inside the player.
    QMetaObject::invokeMethod(
        this, [this, text] { dialogs.showError(text.c_str(), kWindowTitle); },
        Qt::QueuedConnection);
}

void MainWindow::titleChanged(const char* title) {
    setWindowTitle(QFile::decodeName(title));
}

bool MainWindow::trackEnded() {
    // The window decides what follows a track: Next, as if the button had been pressed.
    return onCommand(command::kNext) != 0;
}

void MainWindow::stateChanged(PlayerState) {
    invalidate();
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
    case command::kOpen: {
        const QPoint corner = controls.button(command::kOpen) != nullptr
                                  ? controls.button(command::kOpen)->mapToGlobal(QPoint(0, 0))
                                  : mapToGlobal(QPoint(0, 0));
        showPlayListMenu(corner.x(), corner.y());
        break;
    }
    case command::kLoop:
        loopEnabled = !loopEnabled;
        break;
    case command::kAbout:
        dialogs.runAbout(this, player.infoText(), player.linkText());
        break;
    case command::kMinimize:
        // Posted, as the window manager's minimise would be: the command returns first.
        QTimer::singleShot(0, this, [this] { showMinimized(); });
        break;
    case command::kExit:
        QTimer::singleShot(0, this, [this] { close(); });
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
    for (const std::string& file : dialogs.askOpenFiles(this)) {
        playList.addToPlayList(file);
    }
}

void MainWindow::saveOriginalMp3() {
    const std::string source = playList.selectedTrackPath();
    if (source.empty() || !isWrappedPlayerFile(source.c_str())) {
        return; // unreadable or plain: nothing to extract, nothing to say
    }
    const std::optional<std::string> destination = dialogs.askSaveFile(this);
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

void MainWindow::receiveHandOver(const std::string& path) {
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    activateWindow();
    playList.addToPlayList(path);
}

void MainWindow::onTimer() {
    if (tickWork) {
        tickWork();
    }
    update(toQRect(scrollTitle(skin)));
    updateBandLevels(bands, player);
    updatePeakLevels(bands);
    update(
        toQRegion(paintSpectrumPicture(skin, bands.bandLevel, bands.peakLevel, player.position())));
    if (!seekDragging) {
        const TimeAndSeekUpdate moved =
            updateTimeAndSeek(skin, static_cast<std::uint32_t>(std::max(player.position(), 0)),
                              player.durationSeconds());
        update(toQRect(moved.timeRect));
        if (moved.seekX && controls.seekIndicator != nullptr) {
            controls.seekIndicator->moveTo(*moved.seekX, skin_layout::kSeekTrack.y());
        }
    }
}

void MainWindow::showPlayListMenu(int x, int y) {
    QMenu* menu = playList.playListMenu();
    popupMenu(menu, QPoint(x, y - menu->sizeHint().height()));
}

void MainWindow::popupMenu(QMenu* menu, const QPoint& topLeft) {
    menu->exec(topLeft);
}

void MainWindow::beginWindowMove() {
    if (QWindow* window = windowHandle()) {
        window->startSystemMove();
    }
}

void MainWindow::paintEvent(QPaintEvent* event) {
    if (event->rect().isEmpty()) {
        return;
    }
    QPainter painter(this);
    paintFromBackBuffer(skin, painter, event->rect());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    QCoreApplication::exit(0);
    event->accept();
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
    showPlayListMenu(event->globalPos().x(), event->globalPos().y());
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressAt(event->position().toPoint());
    }
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    dragTo(static_cast<int>(event->position().x()));
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        release();
    }
}

void MainWindow::pressAt(const QPoint& point) {
    const auto under = [&point](const QWidget* indicator) {
        return indicator != nullptr && indicator->geometry().contains(point);
    };
    if (under(controls.seekIndicator) || skin_layout::kSeekArea.contains(point.x(), point.y())) {
        seekDragging = true;
    } else if (under(controls.volumeIndicator) ||
               skin_layout::kVolumeArea.contains(point.x(), point.y())) {
        volumeDragging = true;
    } else {
        beginWindowMove();
        return;
    }
    player.dropQueuedAudioOnResume();
    // The indicator jumps to the cursor at once. Qt keeps sending the mouse to this window until
    // the button is released, wherever the cursor goes.
    dragTo(point.x());
}

void MainWindow::dragTo(int x) {
    using skin_layout::kSeekTrack;
    using skin_layout::kVolumeTrack;
    if (seekDragging) {
        dragX = kSeekTrack.dragX(x);
        if (controls.seekIndicator != nullptr) {
            controls.seekIndicator->moveTo(dragX, kSeekTrack.y());
        }
    } else if (volumeDragging) {
        dragX = kVolumeTrack.dragX(x);
        if (controls.volumeIndicator != nullptr) {
            controls.volumeIndicator->moveTo(dragX, kVolumeTrack.y());
        }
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
    }
    seekDragging = false;
    volumeDragging = false;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            playList.addToPlayList(QFile::encodeName(url.toLocalFile()).toStdString());
        }
    }
    event->acceptProposedAction();
}
