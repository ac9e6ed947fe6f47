/*
 * Plays one track to its end from a terminal, with a listener in place of the window and a loop
 * that prints the position. The listener records the end or a failure and quits the loop;
 * runConsolePlay() then reads those flags to choose its exit code. They are checked before the
 * loop runs as well, since play() itself may set them.
 */
#include "tools/console/ConsolePlay.h"

#include "playback/Player.h"
#include "tools/console/ConsoleLoop.h"

#include <cstdio>
#include <memory>

namespace {

// How often the position is printed.
constexpr unsigned kPrintIntervalMs = 1000;

// Stands where the window stands: there is never a next track.
class ConsoleListener final : public PlayerListener {
  public:
    explicit ConsoleListener(ConsoleLoop& consoleLoop) : loop(consoleLoop) {}

    bool ended = false;
    bool failed = false;
    WaveStatus failure = WaveStatus::Ok;

    bool trackEnded() override {
        end();
        return false;
    }
    void stateChanged(PlayerState) override {}
    void drainPendingEvents() override { loop.drainPendingEvents(); }
    void titleChanged(const char* title) override { std::printf("title=%s\n", title); }
    void playbackFailed(WaveStatus status) override {
        // A failure counts as an end too, so that the loop is left in both cases.
        failed = true;
        failure = status;
        end();
    }

  private:
    void end() {
        ended = true;
        // The loop leaves once the call that brought us here returns; before it runs, quitting
        // keeps it from starting.
        loop.quit();
    }

    ConsoleLoop& loop;
};

// Prints minutes, seconds and tenths, cut rather than rounded: 75.39 s is 753 tenths, giving
// 1:15.3.
void printTime(const char* label, double seconds) {
    const long tenths = static_cast<long>(seconds * 10.0);
    std::printf("%s%ld:%02ld.%ld", label, tenths / 600, (tenths / 10) % 60, tenths % 10);
}

void printPosition(void* data) {
    const Player& player = *static_cast<const Player*>(data);
    // position() is in tenths of a second, while printTime() wants seconds.
    printTime("position=", player.position() / 10.0);
    if (player.durationSeconds() > 0) {
        printTime(" / ", player.durationSeconds());
    }
    std::printf("\n");
    // A piped stdout is fully buffered; without the flush the lines would come late and in bulk.
    std::fflush(stdout);
}

} // namespace

int runConsolePlay(const char* path) {
    const std::unique_ptr<ConsoleLoop> loop = makeConsoleLoop();
    WaveOut& device = loop->device();
    ConsoleListener listener(*loop);
    // Created after the loop and listener it refers to, so it is destroyed before them.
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
        loop->run(printPosition, player.get(), kPrintIntervalMs);
    }
    player->stop();
    if (listener.failed) {
        // A device lost while playing has said what went wrong on stderr, once.
        return 1;
    }
    std::printf("end\n");
    return 0;
}
