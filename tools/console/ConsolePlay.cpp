#include "tools/console/ConsolePlay.h"

#include "platform/alsa/AlsaWaveOut.h"
#include "platform/mainloop/MainLoopCompletionPoster.h"
#include "playback/Player.h"

#include <glib.h>

#include <cstdio>
#include <memory>

namespace {

// How often the position is printed.
constexpr guint kPrintIntervalMs = 1000;

// Stands where the window stands: there is never a next track.
class ConsoleListener final : public PlayerListener {
  public:
    ConsoleListener(MainLoopCompletionPoster& completionPoster, GMainLoop* mainLoop)
        : poster(completionPoster), loop(mainLoop) {}

    bool ended = false;
    bool failed = false;
    WaveStatus failure = WaveStatus::Ok;

    bool trackEnded() override {
        end();
        return false;
    }
    void stateChanged(PlayerState) override {}
    void drainPendingEvents() override { poster.drainPendingEvents(); }
    void titleChanged(const char* title) override { std::printf("title=%s\n", title); }
    void playbackFailed(WaveStatus status) override {
        failed = true;
        failure = status;
        end();
    }

  private:
    void end() {
        ended = true;
        // The loop leaves once the source that called us returns; before it runs, `ended`
        // keeps it from starting.
        g_main_loop_quit(loop);
    }

    MainLoopCompletionPoster& poster;
    GMainLoop* loop;
};

void printTime(const char* label, double seconds) {
    const long tenths = static_cast<long>(seconds * 10.0);
    std::printf("%s%ld:%02ld.%ld", label, tenths / 600, (tenths / 10) % 60, tenths % 10);
}

gboolean printPosition(gpointer data) {
    const Player& player = *static_cast<const Player*>(data);
    printTime("position=", player.position() / 10.0);
    if (player.durationSeconds() > 0) {
        printTime(" / ", player.durationSeconds());
    }
    std::printf("\n");
    std::fflush(stdout);
    return G_SOURCE_CONTINUE;
}

struct MainLoopUnref {
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

} // namespace

int runConsolePlay(const char* path) {
    const std::unique_ptr<GMainLoop, MainLoopUnref> loop(g_main_loop_new(nullptr, FALSE));
    MainLoopCompletionPoster poster;
    AlsaWaveOut device(poster);
    ConsoleListener listener(poster, loop.get());
    auto player = std::make_unique<Player>(device, listener);
    if (!player->open(path)) {
        std::fprintf(stderr, "tunpak-decode: %s: %s\n", path, openErrorText(player->openError()));
        return 1;
    }
    if (device.deviceCount() == 0) {
        std::fprintf(stderr, "tunpak-decode: No audio devices in this system\n");
        return 1;
    }
    std::printf("rate=%s kHz\nbitrate=%s\n", player->sampleRateText(), player->bitrateText());
    std::fflush(stdout);

    player->play();
    if (listener.failed) {
        std::fprintf(stderr, "tunpak-decode: %s (%d Hz, %d channel(s))\n",
                     waveStatusText(listener.failure), player->format().sampleRate,
                     player->format().channelCount);
        return 1;
    }
    if (!listener.ended) {
        const guint ticker = g_timeout_add(kPrintIntervalMs, printPosition, player.get());
        g_main_loop_run(loop.get());
        g_source_remove(ticker);
    }
    player->stop();
    if (listener.failed) {
        // A device lost while playing has said what went wrong on stderr, once.
        return 1;
    }
    std::printf("end\n");
    return 0;
}
