#include "platform/alsa/AlsaWaveOut.h"
#include "platform/qt/QtCompletionPoster.h"
#include "platform/system/OwnExecutable.h"
#include "platform/system/ThreadPriority.h"
#include "ui/AppStartup.h"
#include "ui/MainWindow.h"
#include "ui/QtUserDialogs.h"

#include <QApplication>

int main(int argc, char** argv) {
    // The command line is not read: Qt sees only the program name.
    int qtArgc = argc > 0 ? 1 : 0;
    // Whole device pixels per skin pixel keep the skin crisp on scaled displays.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
    // The window repaints a few small rectangles ten times a second. Through X11 shared memory
    // each repaint waits for a round trip to the server first (it may still be reading the
    // previous picture); sending the pixels with the request costs less than that wait.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
    QApplication application(qtArgc, argv);
    // The window class other programs (and a second instance's desktop) know the player by.
    QApplication::setApplicationName(QStringLiteral("Tunpak Player"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tunpak-player"));
    QtCompletionPoster poster;
    AlsaWaveOut device(poster);
    QtUserDialogs dialogs;
    const std::string ownPath = ownExecutablePath();

    AppStartup startup;
    if (const std::optional<int> exitCode = startup.checkBeforeWindow(device, dialogs, ownPath)) {
        return *exitCode;
    }
    // The user-interface thread also decodes the audio.
    raiseThreadPriority();

    MainWindow window(
        device, dialogs, [&poster] { poster.drainPendingEvents(); }, ownPath);
    // Completions wait for the window's 100 ms tick: the player keeps seconds of audio queued,
    // so nothing is late, and the UI thread wakes for the timer only.
    poster.setWakeOnPost(false);
    window.setTickWork([&poster] { poster.deliverPending(); });
    startup.serve(window);
    window.show();
    return QApplication::exec();
}
