// Drives the playback engine by a sequence of user and device events read from the input:
// open, play, pause, stop, seek, buffers coming back from the device, the end of a track moving
// on to the next play-list item (joining the stream, or through the Next command). The device is a
// stand-in that keeps the wave device contract and checks how the player uses it: no buffer queued
// twice, none longer than its slice, none written while the device is closed.
//
// Input: an operation script (FuzzHarness.h) of at most kMaxOperations, then the track's file.
#include "fuzz/FuzzHarness.h"
#include "playback/Player.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

namespace {

constexpr int kMaxOperations = 48;
// Buffers handed back per input at most: each refill decodes two or three frames.
constexpr int kMaxCompletions = 200;
// Starts per input at most (each primes 32 buffers).
constexpr int kMaxStarts = 6;

class Device final : public WaveOut {
  public:
    const std::uint8_t* memoryBegin = nullptr;
    const std::uint8_t* memoryEnd = nullptr;
    bool isOpen = false;
    bool paused = false;
    int starts = 0;

    int deviceCount() override { return 1; }
    int open(const WaveFormat& format, WaveOutClient& c) override {
        if (isOpen) {
            return kWaveAlreadyOpen;
        }
        fuzz::expect(format.channels == 1 || format.channels == 2, "one or two channels");
        fuzz::expect(format.bitsPerSample == 16, "16-bit samples");
        if (++starts > kMaxStarts) {
            return kWaveNoDevice; // keeps each input's work bounded
        }
        client = &c;
        isOpen = true;
        paused = false;
        return kWaveOk;
    }
    int prepare(WaveHeader& header) override {
        header.flags |= kWavePrepared;
        return kWaveOk;
    }
    int write(WaveHeader& header) override {
        fuzz::expect(isOpen, "buffers are written only to an open device");
        fuzz::expect((header.flags & kWavePrepared) != 0, "buffers are prepared before writing");
        fuzz::expect((header.flags & kWaveInQueue) == 0, "a queued buffer is not queued again");
        fuzz::expect(header.bufferLength <= std::uint32_t(WaveBuffer::kBytes), "fits its slice");
        fuzz::expect(header.data >= memoryBegin && header.data + header.bufferLength <= memoryEnd,
                     "buffers lie in the player's buffer memory");
        header.flags = (header.flags | kWaveInQueue) & ~kWaveDone;
        queued.push_back(&header);
        return kWaveOk;
    }
    int unprepare(WaveHeader& header) override {
        if (header.flags & kWaveInQueue) {
            return 33; // still playing
        }
        header.flags &= ~kWavePrepared;
        return kWaveOk;
    }
    int pause() override {
        paused = true;
        return kWaveOk;
    }
    int restart() override {
        paused = false;
        return kWaveOk;
    }
    int reset() override {
        // Everything queued comes back, after reset() has returned.
        for (WaveHeader* header : queued) {
            header->flags = (header->flags & ~kWaveInQueue) | kWaveDone;
            returned.push_back(header);
        }
        queued.clear();
        return kWaveOk;
    }
    int close() override {
        if (!isOpen) {
            return kWaveNotOpen;
        }
        fuzz::expect(queued.empty(), "the device is closed only when nothing is queued");
        returned.clear(); // completions not yet delivered are dropped
        isOpen = false;
        return kWaveOk;
    }
    std::uint32_t getVolume() override { return 0xFFFFFFFFu; }
    void setVolume(std::uint32_t) override {}

    // Hands back up to `count` buffers: first those a reset returned, then played ones.
    int deliver(int count) {
        int delivered = 0;
        for (; delivered < count; ++delivered) {
            WaveHeader* header = nullptr;
            if (!returned.empty()) {
                header = returned.front();
                returned.pop_front();
            } else if (isOpen && !paused && !queued.empty()) {
                header = queued.front();
                queued.pop_front();
                header->flags = (header->flags & ~kWaveInQueue) | kWaveDone;
            } else {
                break;
            }
            client->waveDone(*header);
        }
        return delivered;
    }

  private:
    WaveOutClient* client = nullptr;
    std::deque<WaveHeader*> queued;
    std::deque<WaveHeader*> returned;
};

// The main window as the player sees it: a play list of `nextTracks` more copies of the track.
class Window final : public PlayerOwner {
  public:
    Player* player = nullptr;
    const char* path = nullptr;
    int nextTracks = 0;

    std::intptr_t sendCommand(int command) override {
        fuzz::expect(command == kNextCommand, "the player sends only Next");
        if (nextTracks <= 0) {
            return 0;
        }
        --nextTracks;
        openAndPlay();
        return 1;
    }
    void invalidate() override {}
    void drainPendingEvents() override {}
    void setTitle(const char*) override {}
    void playbackFailed(const char*) override {}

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
        fuzz::expect(std::strcmp(player->path, path) == 0, "the player shows the track it took");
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
    Seek,    // to argument % (frameCount + 1), as the seek bar does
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
            if (player.state != PlayerState::NoTrack) {
                const auto frames = std::uint32_t(std::max(player.source.frameCount(), 0));
                const std::uint32_t frame = argument % (frames + 1);
                player.source.seekToFrame(frame);
                player.position = std::int32_t(frame * player.source.frameDurationMs() * 0.01);
                if (player.state == PlayerState::Playing) {
                    player.resetOutput();
                }
            }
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
            player.state == PlayerState::Playing || player.state == PlayerState::Paused;
        fuzz::expect(!open || device.isOpen, "playing or paused with the device open");
        fuzz::expect(player.position >= 0, "positions are not negative");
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
    const auto* memory = reinterpret_cast<const std::uint8_t*>(session->player.bufferMemory.get());
    session->device.memoryBegin = memory;
    session->device.memoryEnd = memory + WaveBuffer::kCount * WaveBuffer::kBytes;
    for (std::size_t i = 0; i < script.count; ++i) {
        const fuzz::OperationScript::Operation op = script.at(i);
        session->run(op.code, op.argument);
    }
    session->player.stop();
}
