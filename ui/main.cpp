#include "platform/alsa/AlsaWaveOut.h"
#include "platform/mainloop/MainLoopCompletionPoster.h"
#include "platform/system/HeapTuning.h"
#include "platform/system/OwnExecutable.h"
#include "platform/system/ThreadPriority.h"
#include "playback/Player.h"
#include "source/TrackFileProbe.h"
#include "ui/AppStartup.h"
#include "ui/DisplayOpening.h"
#include "ui/GtkUserDialogs.h"
#include "ui/MainWindow.h"
#include "ui/MprisBridge.h"
#include "ui/PlayerUsage.h"
#include "ui/ToolkitLoader.h"
#include "ui/core/PlayerRelay.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// The files named on the command line, made absolute (a running player has another working
// folder); none when the command line asks for help or is not understood.
std::optional<std::vector<std::string>> filesFromCommandLine(int argc, char** argv, int& exitCode) {
    std::vector<std::string> files;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!optionsEnd && std::strcmp(argument, "--") == 0) {
            optionsEnd = true;
            continue;
        }
        if (!optionsEnd &&
            (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)) {
            std::fputs(playerUsageText(), stdout);
            exitCode = 0;
            return std::nullopt;
        }
        if (!optionsEnd && argument[0] == '-' && argument[1] != '\0') {
            std::fprintf(stderr, "tunpak-player: unknown option %s\n%s", argument,
                         playerUsageText());
            exitCode = 2;
            return std::nullopt;
        }
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(argument, error);
        files.push_back(error ? std::string(argument) : absolute.string());
    }
    return files;
}

} // namespace

int main(int argc, char** argv) {
    useOneHeapArena();
    int exitCode = 0;
    const std::optional<std::vector<std::string>> files =
        filesFromCommandLine(argc, argv, exitCode);
    if (!files) {
        return exitCode;
    }
    // Completions reach the UI thread on the poster's 100 ms beat, which the window's drawing
    // shares below. Until the main loop runs they simply wait in the poster.
    MainLoopCompletionPoster poster;
    AlsaWaveOut device(poster);
    const std::string ownPath = ownExecutablePath();

    // A later start hands over its own path (a wrapped player file plays there) and the files
    // it was given.
    std::vector<std::string> offered;
    if (!ownPath.empty()) {
        offered.push_back(ownPath);
    }
    offered.insert(offered.end(), files->begin(), files->end());
    AppStartup startup;
    const AppStartup::Decision decision = startup.decide(device, offered);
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
        probeTrackFile(ownPath.c_str()) == TrackFileKind::Wrapped && player.open(ownPath.c_str())) {
        player.play();
    }

    // GTK and its stack load only now, with the sound already playing.
    if (std::string error; !loadToolkit(deferredToolkit, error)) {
        std::fprintf(stderr, "tunpak-player: cannot load the toolkit: %s\n", error.c_str());
        return 1;
    }
    // The window paints with cairo and never with OpenGL; without this GDK would set up GLX to
    // choose visuals at start, loading the system's GL driver (with Mesa's software renderer,
    // some 50 MB of memory and tens of milliseconds).
    g_setenv("GDK_GL", "disable", FALSE);
    // The command line has been read: GTK sees only the program name.
    int gtkArgc = argc > 0 ? 1 : 0;
    if (!openDisplayWithRetry(&gtkArgc, &argv)) {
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
    window.setClosedHandler([] { gtk_main_quit(); });
    // Files from the command line join the play list after the player's own file; the first
    // plays when nothing else does.
    window.shell().addPaths(*files);
    MprisBridge mpris(window.shell(), [&window] { window.present(); });
    startup.serve([&window](const std::string& path) { window.receiveHandOver(path); });
    window.show();
    // The window draws on the beat, after the completions it brought: one wake-up for both.
    poster.setBeatWork([&window] { window.onTimer(); });
    gtk_main();
    poster.setBeatWork({});
    return 0;
}
