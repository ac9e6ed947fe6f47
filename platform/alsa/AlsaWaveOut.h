#pragma once

#include "playback/CompletionPoster.h"
#include "playback/WaveOut.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct pollfd;

// The wave output device on an ALSA PCM ("default" unless told otherwise), keeping the WaveOut
// contract: a writer thread per open stream feeds the queued buffers to ALSA and posts each
// buffer, once ALSA has played all of it, through the poster to the UI thread. All snd_pcm calls
// on an open stream are made by the writer thread; the UI thread's pause, restart, reset and
// close wait (briefly) until the writer has carried them out.
//
// The writer sleeps in poll() on the PCM's own descriptors (which a sound server's plugin signals
// when it asks for data) and on a wake-up descriptor of its own for commands and new buffers. When
// the PCM fails for good (the sound server went away, the device was unplugged) the writer stops
// touching it, hands every queued buffer back in order and then reports the failure once
// (WaveOutClient::waveFailed); writes are refused from then on, until the stream is closed.
//
// Volume is this application's own gain (0..65535 per channel, 65535 = unchanged), applied to a
// copy of the samples: the buffers handed back still hold exactly what was queued.
class AlsaWaveOut final : public WaveOut, public CompletionSink {
  public:
    // `devicePause` false never uses snd_pcm_pause, even where the PCM has it (for tests of
    // the other way of pausing).
    explicit AlsaWaveOut(CompletionPoster& poster, const char* pcmName = "default",
                         bool devicePause = true);
    ~AlsaWaveOut() override;
    AlsaWaveOut(const AlsaWaveOut&) = delete;
    AlsaWaveOut& operator=(const AlsaWaveOut&) = delete;

    // 1 when the PCM can be opened for playback, else 0.
    int deviceCount() override;
    WaveStatus open(const WaveFormat& format, WaveOutClient& client) override;
    WaveStatus prepare(WaveHeader& header) override;
    WaveStatus write(WaveHeader& header) override;
    WaveStatus unprepare(WaveHeader& header) override;
    WaveStatus pause() override;
    WaveStatus restart() override;
    WaveStatus reset() override;
    WaveStatus close() override;
    std::uint32_t getVolume() override { return volume.load(); }
    void setVolume(std::uint32_t value) override { volume.store(value); }

    void deliverCompletion(WaveHeader* header, std::uint32_t session) override;

    // Whether the open stream pauses in ALSA itself (else pausing drops what ALSA holds and
    // writes the unplayed part again on restart). For tests and diagnostics.
    bool pausesInDevice() const { return canPause; }
    // Underruns recovered from since the stream was opened.
    int underrunCount() const { return underruns.load(); }

    // Most buffers queued at once.
    static constexpr int kQueueCapacity = 256;

  private:
    struct Entry {
        WaveHeader* header = nullptr;
        std::int64_t startFrame = 0; // stream frame at which its first unwritten byte starts
        std::int64_t endFrame = 0;   // stream frame after its last byte, once all is written
    };
    enum class Command { None, Pause, Restart, Reset, Quit };

    void writerLoop();
    // One round of the writer: write what ALSA takes, post what it has played.
    void pump();
    void writeSome();
    // How long the writer may sleep (-1: until woken) when it need not hear from the PCM: until
    // the oldest written buffer has played, or a short while while the stream waits for its
    // start.
    int sleepMilliseconds();
    // How long until the PCM should have room for a chunk again.
    int roomMilliseconds();
    // Sleeps until a command or a new buffer wakes the writer, the PCM can take more (when
    // `watchPcm`), or `timeoutMs` passes. Called without the lock held.
    void sleepUntilWork(bool watchPcm, int timeoutMs);
    void wakeWriter();
    bool completePlayed();
    std::int64_t playedFrames();
    // Once everything queued has been written and nothing more is waiting, asks the PCM to play
    // out what it holds, shortly before its end: a sound server may keep the last part of a
    // stream, shorter than its own cycle, until more comes or the stream is drained (PipeWire's
    // PulseAudio service does, and the last buffers would then never be played). A buffer
    // written later waits until the PCM has played out, which prepares it again, as after
    // running dry.
    void drainNearTheEnd();
    std::int64_t drainFrames() const;
    // Recovers from an underrun or a suspend; any other error, or a recovery that fails, fails
    // the stream. False when the stream has failed.
    bool recover(long error);
    // The PCM is gone: hand every queued buffer back, then report the failure.
    void fail(long error);
    void rewindToPlayed();
    // Drops what the PCM holds and prepares it again. PipeWire's ALSA plugin (0.3) does not
    // always play again after that (what follows goes nowhere until the next command): its PCM
    // is opened afresh instead, where it can be.
    void restartPcm();
    // Whether the PCM has played nothing of what it holds for too long, while it should play.
    bool playingStopped();
    void runCommand(Command current);
    WaveStatus sendCommand(Command next);
    // Copies `frames` frames to the scratch buffer from frame `atFrame` on, volume applied.
    void applyGain(const std::uint8_t* source, std::uint32_t frames, std::uint32_t atFrame);
    // Moves the write position on by `frames` frames written, finishing every buffer that has no
    // whole frame left.
    void advance(std::uint32_t frames);
    Entry& entry(std::uint32_t index) { return queue[index % kQueueCapacity]; }

    CompletionPoster& poster;
    const char* pcmName;
    const bool useDevicePause;
    std::atomic<std::uint32_t> volume{0xFFFFFFFFu};
    std::atomic<int> underruns{0};

    // Guarded by mutex.
    std::mutex mutex;
    std::condition_variable commandDone;
    Command command = Command::None;
    Entry queue[kQueueCapacity];
    // Running indices into `queue` (modulo its capacity, which divides 2^32).
    std::uint32_t head = 0;        // oldest queued buffer
    std::uint32_t writeCursor = 0; // being written; head..writeCursor-1 written, not yet played
    std::uint32_t tail = 0;        // one past the newest
    std::uint32_t writeOffset = 0; // bytes of the buffer at writeCursor already written
    std::int64_t framesWritten = 0;
    std::int64_t preparedAt = 0; // framesWritten when the PCM was last prepared
    bool paused = false;
    long failure = 0;            // the error that failed the stream; 0 while it plays
    bool pausedInDevice = false; // snd_pcm_pause holds the stream (else it was dropped)
    int idlePolls = 0;
    int fruitlessWakes = 0; // wakes by the PCM in a row after which nothing could be written
    bool draining = false;  // snd_pcm_drain was called; the PCM is prepared before the next write

    // Set while open.
    void* pcm = nullptr;    // snd_pcm_t
    std::string openedName; // the PCM as opened (the name given, or ALSA's converter over it)
    // PipeWire's own ALSA plugin: its PCM is opened afresh to restart, its descriptors are asked
    // what woke the writer, and the writer does not trust them to wake it.
    bool pipeWirePlugin = false;
    std::int64_t lastPlayed = -1; // what playingStopped last saw played, and since when
    std::chrono::steady_clock::time_point playedUnchangedSince;
    // Recoveries in a row without a frame written: framesWritten at the first, and when.
    std::int64_t recoveryStreakWritten = -1;
    std::chrono::steady_clock::time_point recoveryStreakSince;
    WaveOutClient* client = nullptr;
    WaveFormat format;
    bool canPause = false;
    std::uint32_t chunkFrames = 0; // most frames in one write (the scratch buffer's size)
    std::uint32_t session = 0;
    bool isOpen = false;
    std::unique_ptr<std::uint8_t[]> scratch; // the gain-applied copy handed to ALSA
    // The PCM's poll descriptors, then the wake-up descriptor.
    std::unique_ptr<struct pollfd[]> pollFds;
    int pcmPollCount = 0;
    int wakeFd = -1; // an eventfd: commands and new buffers wake the writer through it
    std::thread writer;
};
