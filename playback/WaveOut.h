#pragma once

#include <cstdint>

// The wave output device as the player uses it: a linear-PCM stream that plays the buffers it
// is given, in order, and hands each one back when it has been played.
//
// Contract (every implementation keeps it; the player relies on nothing else):
// - All calls are made on the UI thread.
// - write() queues a prepared buffer behind the others; it is played in queue order and comes
//   back exactly once, through the client's waveDone(), on the UI thread, in queue order.
//   While queued, the buffer's kWaveInQueue flag stays set and its data must not be touched.
// - pause() halts output and keeps every queued buffer; restart() continues where it halted,
//   losing nothing. Buffers written while paused wait behind the others.
// - reset() stops at once, drops what the device has not played yet and hands every queued
//   buffer back (one waveDone() each, in queue order, after reset() has returned). When reset()
//   returns the device no longer reads any buffer and the kWaveInQueue flags are clear.
// - close() releases the stream; completions not yet delivered for it are dropped.
// - A device that stops working for good (its sound server went away, it was unplugged) hands
//   every queued buffer back, in queue order, then calls the client's waveFailed() once; from
//   then on write() refuses buffers (WaveStatus::DeviceLost) until the stream is closed. It never
//   retries in a loop of its own: opening it again is the client's decision.
// - Volume: left in the low 16 bits, right in the high 16 bits, each 0..65535; it is the
//   device's own setting and holds whether or not a stream is open.
//
//   WaveFormat f = pcmFormat(2, 44100, 16); // 176400 bytes per second, block alignment 4
//   if (out.open(f, player) == WaveStatus::Ok) { out.prepare(h); out.write(h); ... out.close(); }

// Linear PCM, as the stream is opened with.
struct WaveFormat {
    std::uint16_t formatTag = 1; // 1 = linear PCM, the only kind used
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSecond = 0;
    std::uint32_t averageBytesPerSecond = 0; // (channels x bits x rate + 7) / 8
    std::uint16_t blockAlign = 0;            // (channels x bits + 7) / 8
    std::uint16_t bitsPerSample = 0;
    std::uint16_t extraSize = 0; // no extra format bytes
};

// The linear-PCM format for the given channel count, rate and sample width.
WaveFormat pcmFormat(int channels, int samplesPerSecond, int bitsPerSample);

// Header flags. The owner clears them before first use; the device maintains them after.
inline constexpr std::uint32_t kWaveDone = 0x01;     // handed back by the device
inline constexpr std::uint32_t kWavePrepared = 0x02; // prepare() has been called
inline constexpr std::uint32_t kWaveInQueue = 0x10;  // queued, not yet handed back

// One buffer of PCM as it travels to the device and back.
struct WaveHeader {
    std::uint8_t* data = nullptr;   // the samples, owned by the caller
    std::uint32_t bufferLength = 0; // bytes to play
    std::intptr_t user = 0;         // the owner's word; the device never touches it
    std::uint32_t flags = 0;        // kWave... flags
};

// Receives the buffers the device hands back (on the UI thread).
class WaveOutClient {
  public:
    virtual void waveDone(WaveHeader& header) = 0;
    // The device has stopped working; every buffer has come back before this.
    virtual void waveFailed() = 0;

  protected:
    ~WaveOutClient() = default;
};

// What a device call came to. Each failure has its own value, so that the caller (and the user)
// can tell them apart.
enum class WaveStatus {
    Ok,
    NoDevice,       // no output device could be opened
    BadFormat,      // the device refuses the format
    AlreadyOpen,    // a stream is already open on this device
    NotOpen,        // no stream is open
    StillQueued,    // the header is queued and cannot be released yet
    QueueFull,      // the device holds as many buffers as it can take
    DeviceLost,     // the stream stopped working for good; only close() helps
    NoOutputThread, // the device opened, but what feeds it could not be set up
};

// A sentence for the user about `status` ("The sound device cannot be opened.").
const char* waveStatusText(WaveStatus status);

class WaveOut {
  public:
    virtual ~WaveOut() = default;

    // Number of output devices; 0 when nothing can play.
    virtual int deviceCount() = 0;
    // Opens a stream with `format`; completions go to `client`.
    virtual WaveStatus open(const WaveFormat& format, WaveOutClient& client) = 0;
    // Makes a header writable; preparing a prepared header is harmless.
    virtual WaveStatus prepare(WaveHeader& header) = 0;
    // Queues a prepared header behind the others.
    virtual WaveStatus write(WaveHeader& header) = 0;
    // Releases a header that is not queued.
    virtual WaveStatus unprepare(WaveHeader& header) = 0;
    virtual WaveStatus pause() = 0;
    virtual WaveStatus restart() = 0;
    virtual WaveStatus reset() = 0;
    virtual WaveStatus close() = 0;
    // Low 16 bits left, high 16 bits right.
    virtual std::uint32_t getVolume() = 0;
    virtual void setVolume(std::uint32_t volume) = 0;
};
