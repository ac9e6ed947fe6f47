#include "tools/console/ConsolePlay.h"

#include "platform/alsa/AlsaWaveOut.h"
#include "platform/qt/QtCompletionPoster.h"
#include "playback/Player.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// How often the position is printed.
constexpr int kPrintIntervalMs = 1000;

// Stands where the window stands: there is never a next track.
class ConsoleOwner final : public PlayerOwner {
  public:
    explicit ConsoleOwner(QtCompletionPoster& completionPoster) : poster(completionPoster) {}

    bool ended = false;
    bool failed = false;

    std::intptr_t sendCommand(int command) override {
        if (command == kNextCommand) {
            end();
        }
        return 0;
    }
    void invalidate() override {}
    void drainPendingEvents() override { poster.drainPendingEvents(); }
    void setTitle(const char* title) override { std::printf("title=%s\n", title); }
    void playbackFailed(const char*) override {
        // The device has said what went wrong, once, on stderr.
        failed = true;
        end();
    }

  private:
    void end() {
        ended = true;
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    }

    QtCompletionPoster& poster;
};

void printTime(const char* label, double seconds) {
    const long tenths = static_cast<long>(seconds * 10.0);
    std::printf("%s%ld:%02ld.%ld", label, tenths / 600, (tenths / 10) % 60, tenths % 10);
}

} // namespace

int runConsolePlay(const char* path) {
    std::unique_ptr<QCoreApplication> ownApplication;
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "tunpak-decode";
        static char* argv[] = {name, nullptr};
        ownApplication = std::make_unique<QCoreApplication>(argc, argv);
    }

    QtCompletionPoster poster;
    AlsaWaveOut device(poster);
    ConsoleOwner owner(poster);
    auto player = std::make_unique<Player>(device, owner);
    if (!player->open(path)) {
        std::fprintf(stderr, "tunpak-decode: %s: %s\n", path,
                     openErrorText(player->source.lastOpenError()));
        return 1;
    }
    if (device.deviceCount() == 0) {
        std::fprintf(stderr, "tunpak-decode: No audio devices in this system\n");
        return 1;
    }
    std::printf("rate=%s kHz\nbitrate=%s\n", player->sampleRateText, player->bitrateText);
    std::fflush(stdout);

    const int result = player->start();
    if (result != kWaveOk) {
        std::fprintf(stderr,
                     "tunpak-decode: the audio device does not play %d Hz, %d channel(s) "
                     "(error %d)\n",
                     player->format.sampleRate, player->format.channelCount, result);
        return 1;
    }
    if (!owner.ended) {
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            printTime("position=", player->position / 10.0);
            if (player->source.durationSeconds() > 0) {
                printTime(" / ", player->source.durationSeconds());
            }
            std::printf("\n");
            std::fflush(stdout);
        });
        ticker.start(kPrintIntervalMs);
        QCoreApplication::exec();
    }
    player->stop();
    if (owner.failed) {
        return 1;
    }
    std::printf("end\n");
    return 0;
}
