#pragma once

#include "decoder/DecoderState.h"
#include "playback/PlayerOwner.h"
#include "playback/SpectrumAnalyzer.h"
#include "playback/WaveOut.h"
#include "source/TrackSource.h"

#include <cstdint>
#include <memory>

enum class PlayerState : std::int16_t {
    NoTrack = -1, // nothing loaded, or the last open failed
    Playing = 1,  // the device is open and buffers are queued
    Stopped = 2,  // a track is loaded, the device is closed
    Paused = 3,   // the device is open and paused
};

// The ring of wave buffers: buffer i is the slice of the player's buffer memory at i x kBytes,
// together with waveHeaders[i]. A header's user word is its position stamp.
struct WaveBuffer {
    static constexpr int kCount = 32;
    static constexpr int kBytes = 13192;
    // A fill stops once it holds more than this: 8192 + 4608 (one frame) = 12800 at most.
    static constexpr int kRefillThreshold = 8192;
    // User word of a buffer with no playable stamp (all of them after queued audio is dropped).
    static constexpr std::intptr_t kNoStamp = -2;
};

// Turns the open track into sound through the wave device. No thread of its own: every buffer
// the device hands back (waveDone, on the UI thread) is fed to the analyser, refilled with
// freshly decoded frames and queued again. All buffer memory is allocated at construction.
//
//   Player player(device, window);
//   if (player.open("song.mp3")) player.play();   // 32 buffers primed, state Playing
//   ... the device hands buffers back; `position` follows in tenths of a second ...
//   player.stop();                                  // rewound, device closed, position 0
class Player : public WaveOutClient {
  public:
    static constexpr int kAnalyzerLength = 8192;
    static constexpr int kTextCapacity = 12;

    Player(WaveOut& device, PlayerOwner& owner);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Loads a track: Stopped on success (texts, path, format and window title set), NoTrack on
    // failure (the previous texts, path and format stay). Call stop() first when playing.
    bool open(const char* trackPath);
    // Play command: resumes when paused, restarts the track when playing, starts when stopped
    // (a device that cannot be opened is reported to the owner).
    void play();
    // Pause command, a toggle between Playing and Paused.
    void pause();
    // Stop command: rewinds and closes the device; position 0.
    void stop();
    // Drops all queued audio (every buffer comes back unstamped) and restarts the decoder.
    void resetOutput();
    // Opens the device with the track's format and primes all 32 buffers; the device's error
    // code when it cannot be opened (the state then stays Stopped).
    int start();
    // The stop sequence: reset, drain other events, unprepare, close; Stopped, position 0.
    void closeDevice();
    // A buffer the device has handed back: analyse it, refill and queue it, or end the track.
    void onBufferDone(WaveHeader& header);
    // Decodes frames into the header's buffer until it holds more than 8192 bytes or the track
    // ends; sets and returns its length. When the track ends and the owner names a next track
    // of the same device format, the buffer goes on with that track's first frames: the device
    // stays open and the stream has no gap. The window takes the new track (path, texts, title,
    // trackChanged) when that buffer comes back from the device. Another format ends the track
    // as before, and the owner's Next command reopens the device.
    int fillBuffer(WaveHeader& header);
    // The played PCM of a buffer, as one channel, into the analyser; sets spectrumDataReady.
    void feedPlayedBuffer(const WaveHeader& header);
    // The track's name: what follows the last '/', '\' or ':' of `path` (all of it without any).
    const char* title() const { return titleOfPath(path); }
    static const char* titleOfPath(const char* trackPath);
    // The position stamp for the audio decoded so far, in tenths of a second from the samples
    // played: 1152 x 100 frames at 44.1 kHz give 26 (2.612 s).
    std::intptr_t currentStamp() const;

    void waveDone(WaveHeader& header) override { onBufferDone(header); }
    void waveFailed() override { onDeviceFailed(); }
    // The device stopped working: close it, stop (position 0, rewound) and tell the owner. Play
    // opens it again.
    void onDeviceFailed();

    OutputFormat format;
    TrackSource source;
    SpectrumAnalyzer analyzer;
    PlayerState state = PlayerState::NoTrack;
    bool spectrumDataReady = false;
    std::int32_t position = 0; // tenths of a second: the stamp of the last buffer returned
    bool resetPending = false; // set while an indicator is dragged: resume drops queued audio
    char sampleRateText[kTextCapacity] = {}; // kHz with one decimal: "44.1"
    char bitrateText[kTextCapacity] = {};    // kbit/s: "128", or "VBR"
    char path[kPathCapacity] = {};
    WaveHeader waveHeaders[WaveBuffer::kCount] = {};
    WaveOut& device;                              // open while Playing or Paused
    PlayerOwner& owner;                           // the main window
    std::unique_ptr<std::int16_t[]> bufferMemory; // kCount x kBytes, one block
    std::unique_ptr<double[]> analysisScratch;    // kBytes doubles, enough for any buffer
    std::uint32_t startCount = 0; // counts start() calls, so priming notices a nested start

    // Gapless hand-over: the track the source has moved on to, shown once the buffer where it
    // starts (trackStartsIn) comes back. The next track is tried on a source of its own first,
    // so that one of another format (or none that plays) leaves the playing source as it is;
    // sourceEnded then saves trying it again for every buffer until the source moves.
    std::unique_ptr<TrackSource> nextTrackProbe;
    bool trackPending = false;
    bool sourceEnded = false;
    bool trackStartsIn[WaveBuffer::kCount] = {};
    char pendingPath[kPathCapacity] = {};
    char pendingSampleRateText[kTextCapacity] = {};
    char pendingBitrateText[kTextCapacity] = {};

    // The slice of buffer i.
    std::uint8_t* slice(int i) {
        return reinterpret_cast<std::uint8_t*>(bufferMemory.get()) + i * WaveBuffer::kBytes;
    }

  private:
    // Opens the owner's next track in the source when it can join the stream; see fillBuffer.
    bool continueWithNextTrack();
    // The window takes the track the source has moved on to.
    void showPendingTrack();
    // The title texts of the source's track.
    void describeSource(char* rateText, char* rateBitText) const;
};
