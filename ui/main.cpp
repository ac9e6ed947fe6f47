#include "platform/alsa/AlsaWaveOut.h"
#include "platform/mainloop/MainLoopCompletionPoster.h"
#include "platform/system/OwnExecutable.h"
#include "platform/system/ThreadPriority.h"
#include "playback/Player.h"
#include "source/ContainerTrailer.h"
#include "ui/AppStartup.h"
#include "ui/GtkUserDialogs.h"
#include "ui/MainWindow.h"
#include "ui/PlayerRelay.h"

#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
    // Completions wait for the window's 100 ms tick: the player keeps seconds of audio queued,
    // so nothing is late, and the UI thread wakes for the timer only. Until the main loop runs
    // they simply wait in the poster.
    MainLoopCompletionPoster poster;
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

    // The command line is not read: GTK sees only the program name.
    int gtkArgc = argc > 0 ? 1 : 0;
    if (!gtk_init_check(&gtkArgc, &argv)) {
        std::fprintf(stderr, "tunpak-player: cannot open a display\n");
        return 1;
    }
    // The names the desktop knows the player's windows by (X11 window class "Tunpak Player").
    g_set_prgname("tunpak-player");
    g_set_application_name("Tunpak Player");
    gdk_set_program_class("Tunpak Player");
    GtkUserDialogs dialogs;
    if (decision == AppStartup::Decision::NoDevice) {
        return AppStartup::reportNoDevice(dialogs);
    }

    MainWindow window(
        player, relay, dialogs, [&poster] { poster.drainPendingEvents(); }, ownPath);
    window.setTickWork([&poster] { poster.deliverPending(); });
    window.setClosedHandler([] { gtk_main_quit(); });
    startup.serve([&window](const std::string& path) { window.receiveHandOver(path); });
    window.show();
    gtk_main();
    return 0;
}
