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
    startup.serve(window);
    window.show();
    return QApplication::exec();
}
