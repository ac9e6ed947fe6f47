// Drives the playback engine by a sequence of user and device events read from the input:
// open, play, pause, stop, seek, buffers coming back from the device, the end of a track moving
// on to the next play-list item (joining the stream, or through the answer to its end). The device
// is a stand-in that keeps the wave device contract and checks how the player uses it: no buffer
// queued twice, none longer than its slice, none written while the device is closed.
//
// Input: an operation script (FuzzHarness.h) of at most kMaxOperations, then the track's file.
#include "fuzz/FuzzHarness.h"
#include "playback/Player.h"
#include "tests/playback/PlayerTestPeer.h"
#include "tests/support/FakeWaveOut.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr int kMaxOperations = 48;
// Buffers handed back per input at most: each refill decodes two or three frames.
constexpr int kMaxCompletions = 200;
// Starts per input at most (each primes 32 buffers).
constexpr int kMaxStarts = 6;

// The tests' fake device, checking each call against the contract.
class Device final : public FakeWaveOut {
  public:
    Device() { recording = false; }

    const std::uint8_t* memoryBegin = nullptr;
    const std::uint8_t* memoryEnd = nullptr;
    int starts = 0;

    WaveStatus open(const WaveFormat& format, WaveOutClient& c) override {
        if (isOpen) {
            return WaveStatus::AlreadyOpen;
        }
        fuzz::expect(format.channels == 1 || format.channels == 2, "one or two channels");
        fuzz::expect(format.bitsPerSample == 16, "16-bit samples");
        if (++starts > kMaxStarts) {
            return WaveStatus::NoDevice; // keeps each input's work bounded
        }
        return FakeWaveOut::open(format, c);
    }
    WaveStatus write(WaveHeader& header) override {
        fuzz::expect(isOpen, "buffers are written only to an open device");
        fuzz::expect((header.flags & kWavePrepared) != 0, "buffers are prepared before writing");
        fuzz::expect((header.flags & kWaveInQueue) == 0, "a queued buffer is not queued again");
        fuzz::expect(header.bufferLength <= std::uint32_t(WaveBuffer::kBytes), "fits its slice");
        fuzz::expect(header.data >= memoryBegin && header.data + header.bufferLength <= memoryEnd,
                     "buffers lie in the player's buffer memory");
        return FakeWaveOut::write(header);
    }
    WaveStatus close() override {
        if (!isOpen) {
            return WaveStatus::NotOpen;
        }
        fuzz::expect(queued() == 0, "the device is closed only when nothing is queued");
        return FakeWaveOut::close();
    }

    // Hands back up to `count` buffers: first those a reset returned, then played ones.
    int deliver(int count) { return playAll(count); }
};

// The main window as the player sees it: a play list of `nextTracks` more copies of the track.
class Window final : public PlayerListener {
  public:
    Player* player = nullptr;
    const char* path = nullptr;
    int nextTracks = 0;

    bool trackEnded() override {
        if (nextTracks <= 0) {
            return false;
        }
        --nextTracks;
        openAndPlay();
        return true;
    }
    void stateChanged(PlayerState) override {}
    void drainPendingEvents() override {}
    void titleChanged(const char*) override {}
    void playbackFailed(WaveStatus) override {}

    // The gapless hand-over takes the next copy without a stop, when the source runs out.
    bool trackAfter(const char*, char* next, std::size_t capacity) override {
        const std::size_t length = std::strlen(path);
        if (nextTracks <= 0 || length >= capacity) {
            return false;
        }
        --nextTracks;
        std::memcpy(next, path, length + 1);
        return true;
    }
    void trackChanged() override {
        fuzz::expect(std::strcmp(player->path(), path) == 0, "the player shows the track it took");
    }

    // What the window does for a track: stop what plays, open, play.
    void openAndPlay() {
        player->stop();
        if (player->open(path)) {
            player->play();
        }
    }
};

enum Operation : std::uint8_t {
    Open,
    Play,
    Pause,
    Stop,
    Seek,    // to (argument % 186) / 185 of the track, as the seek bar's 185 pixels do
    Deliver, // argument % 40 + 1 buffers come back
    SetNextTracks,
    OpenAndPlay,
    OperationCount
};

struct Session {
    Device device;
    Window window;
    Player player{device, window};
    int completionsLeft = kMaxCompletions;

    void run(std::uint8_t code, std::uint32_t argument) {
        switch (code % OperationCount) {
        case Open:
            player.stop();
            player.open(window.path);
            break;
        case Play:
            player.play();
            break;
        case Pause:
            player.pause();
            break;
        case Stop:
            player.stop();
            break;
        case Seek:
            player.seekTo(double(argument % 186) / 185);
            break;
        case Deliver: {
            const int wanted = std::min(int(argument % 40) + 1, completionsLeft);
            completionsLeft -= device.deliver(wanted);
            break;
        }
        case SetNextTracks:
            window.nextTracks = int(argument % 3);
            break;
        default:
            window.openAndPlay();
            break;
        }
        const bool open =
            player.state() == PlayerState::Playing || player.state() == PlayerState::Paused;
        fuzz::expect(!open || device.isOpen, "playing or paused with the device open");
        fuzz::expect(player.position() >= 0, "positions are not negative");
    }
};

} // namespace

void fuzzOne(fuzz::Bytes input) {
    if (input.empty()) {
        return;
    }
    const fuzz::OperationScript script = fuzz::splitOperationScript(input, kMaxOperations);
    auto session = std::make_unique<Session>();
    session->window.player = &session->player;
    session->window.path = fuzz::writeInputFile(script.file);
    const auto* memory = PlayerTestPeer::bufferMemory(session->player);
    session->device.memoryBegin = memory;
    session->device.memoryEnd = memory + WaveBuffer::kCount * WaveBuffer::kBytes;
    for (std::size_t i = 0; i < script.count; ++i) {
        const fuzz::OperationScript::Operation op = script.at(i);
        session->run(op.code, op.argument);
    }
    session->player.stop();
}
