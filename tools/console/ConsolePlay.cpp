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
class ConsoleListener final : public PlayerListener {
  public:
    explicit ConsoleListener(QtCompletionPoster& completionPoster) : poster(completionPoster) {}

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
    ConsoleListener listener(poster);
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
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            printTime("position=", player->position() / 10.0);
            if (player->durationSeconds() > 0) {
                printTime(" / ", player->durationSeconds());
            }
            std::printf("\n");
            std::fflush(stdout);
        });
        ticker.start(kPrintIntervalMs);
        QCoreApplication::exec();
    }
    player->stop();
    if (listener.failed) {
        // A device lost while playing has said what went wrong on stderr, once.
        return 1;
    }
    std::printf("end\n");
    return 0;
}
