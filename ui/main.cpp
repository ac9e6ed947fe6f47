#include "platform/alsa/AlsaWaveOut.h"
#include "platform/qt/QtCompletionPoster.h"
#include "platform/system/OwnExecutable.h"
#include "platform/system/ThreadPriority.h"
#include "playback/Player.h"
#include "source/ContainerTrailer.h"
#include "ui/AppStartup.h"
#include "ui/MainWindow.h"
#include "ui/PlayerRelay.h"
#include "ui/QtUserDialogs.h"

#include <QApplication>

namespace {

void prepareQt() {
    // Whole device pixels per skin pixel keep the skin crisp on scaled displays.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
    // The window repaints a few small rectangles ten times a second. Through X11 shared memory
    // each repaint waits for a round trip to the server first (it may still be reading the
    // previous picture); sending the pixels with the request costs less than that wait.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
}

} // namespace

int main(int argc, char** argv) {
    // Completions wait for the window's 100 ms tick: the player keeps seconds of audio queued,
    // so nothing is late, and the UI thread wakes for the timer only. Until the event loop
    // runs they simply wait in the poster.
    QtCompletionPoster poster;
    poster.setWakeOnPost(false);
    AlsaWaveOut device(poster);
    const std::string ownPath = ownExecutablePath();

    AppStartup startup;
    const AppStartup::Decision decision = startup.decide(device, ownPath);
    if (decision == AppStartup::Decision::HandedOver) {
        return 0;
    }
    // The user-interface thread also decodes the audio.
    raiseThreadPriority();
    PlayerRelay relay;
    Player player(device, relay);
    // A wrapped player file plays before the toolkit and the window are up: they take longer
    // to start than the sound. The window shows what the player has by then; a file that
    // cannot be played is left to the window, which reports it.
    if (decision == AppStartup::Decision::Run && !ownPath.empty() &&
        isWrappedPlayerFile(ownPath.c_str()) && player.open(ownPath.c_str())) {
        player.play();
    }

    prepareQt();
    // The command line is not read: Qt sees only the program name.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication application(qtArgc, argv);
    // The window class other programs (and a second instance's desktop) know the player by.
    QApplication::setApplicationName(QStringLiteral("Tunpak Player"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tunpak-player"));
    QtUserDialogs dialogs;
    if (decision == AppStartup::Decision::NoDevice) {
        return AppStartup::reportNoDevice(dialogs);
    }

    MainWindow window(
        player, relay, dialogs, [&poster] { poster.drainPendingEvents(); }, ownPath);
    window.setTickWork([&poster] { poster.deliverPending(); });
    startup.serve(window);
    window.show();
    return QApplication::exec();
}
