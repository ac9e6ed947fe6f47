#pragma once

#include "decoder/Decoder.h"
#include "playback/PlayerListener.h"
#include "playback/SpectrumAnalyzer.h"
#include "playback/TrackTitle.h"
#include "playback/WaveOut.h"
#include "source/TrackSource.h"

#include <cstdint>
#include <memory>
#include <span>

// The ring of wave buffers: buffer i is the slice of the player's buffer memory at i x kBytes,
// together with its header. A header's user word is its position stamp.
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
// A shell drives it through the commands below and reads it through the accessors; what
// happens on its own (a track ends, the device fails) reaches the shell's PlayerListener.
//
//   Player player(device, listener);
//   if (player.open("song.mp3")) player.play();   // 32 buffers primed, state Playing
//   ... the device hands buffers back; position() follows in tenths of a second ...
//   player.seekTo(0.5);                             // the middle, still playing
//   player.stop();                                  // rewound, device closed, position 0
class Player : public WaveOutClient {
  public:
    static constexpr int kAnalyzerLength = 8192;
    static constexpr int kTextCapacity = 12;

    Player(WaveOut& device, PlayerListener& listener);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Loads a track: Stopped on success (texts, path, format and title set), NoTrack on failure
    // (openError() says why; the previous texts, path and format stay). Call stop() first when
    // playing.
    bool open(const char* trackPath);
    // Whether a track would open, tried on a source of its own: the player's track, its state
    // and its sound are not touched. OpenError::None when it opens.
    OpenError probe(const char* trackPath);
    // Play command: resumes when paused, restarts the track when playing, starts when stopped
    // (a device that cannot be opened is reported to the listener).
    void play();
    // Pause command, a toggle between Playing and Paused.
    void pause();
    // Stop command: rewinds and closes the device; position 0.
    void stop();
    // Moves to `fraction` (0 ... 1) of the track as played and shows that position at once.
    // Playing, the queued audio is dropped and the returning buffers refill from there; paused
    // or stopped, playing starts there. Nothing happens without a track.
    void seekTo(double fraction);
    // The queued audio is about to be unwanted (an indicator is being dragged): resuming from
    // pause drops it. Pause clears this.
    void dropQueuedAudioOnResume() { resetPending = true; }
    bool dropsQueuedAudioOnResume() const { return resetPending; }
    // The device's volume, 0 ... 65535, the same on both channels.
    void setVolume(std::uint16_t level);
    // The device's volume word: left in the low 16 bits, right in the high 16 bits.
    std::uint32_t volume() const { return device.getVolume(); }

    PlayerState state() const { return playerState; }
    // Tenths of a second: the stamp of the last buffer returned, or where a seek went.
    std::int32_t position() const { return positionTenths; }
    // Of the open track (TrackSource::durationSeconds: -1 for an empty region).
    double durationSeconds() const { return source.stream().durationSeconds(); }
    // Samples per channel, as played.
    std::uint64_t totalSamples() const { return source.stream().totalSamples(); }
    const OutputFormat& format() const { return trackFormat; }
    // The track the window shows: its path (empty before the first open) and title.
    const char* path() const { return shownPath; }
    const char* title() const { return trackTitle(shownPath).data(); }
    // What the shown track's tags say (empty fields without tags).
    const TrackTags& tags() const { return shownTags; }
    const char* sampleRateText() const { return shownSampleRateText; } // kHz: "44.1"
    const char* bitrateText() const { return shownBitrateText; }       // kbit/s: "128" or "VBR"
    // Why the last open() failed.
    OpenError openError() const { return source.lastOpenError(); }
    // The scroll text of a wrapped file (NUL-terminated); null for a plain file.
    const char* scrollText() const { return source.extras().scrollText(); }
    // Packed DIBs of the last wrapped file opened; empty when there are none.
    std::span<const std::uint8_t> backgroundBitmap() const {
        return source.extras().backgroundBitmap();
    }
    std::span<const std::uint8_t> controlSheetBitmap() const {
        return source.extras().controlSheetBitmap();
    }
    // The About dialog texts of the last wrapped file (bytes as stored).
    const char* infoText() const { return source.extras().infoText(); }
    const char* linkText() const { return source.extras().linkText(); }

    // The analyser over the played audio, and whether a played buffer has reached it since the
    // last transformPlayedAudio.
    const SpectrumAnalyzer& analyzer() const { return spectrumAnalyzer; }
    bool spectrumDataReady() const { return playedAudioWaiting; }
    // Transforms the analyser for `bins` (all of them when it cannot take the list) and takes
    // the played audio as seen.
    const SpectrumAnalyzer& transformPlayedAudio(std::span<const std::uint32_t> bins);

    // The device's side.
    void waveDone(WaveHeader& header) override { onBufferDone(header); }
    void waveFailed() override { onDeviceFailed(); }

  private:
    friend struct PlayerTestPeer;

    void setState(PlayerState state);
    // Drops all queued audio (every buffer comes back unstamped) and restarts the decoder.
    void resetOutput();
    // Opens the device with the track's format and primes all 32 buffers; the device's status
    // when it cannot be opened (the state then stays Stopped).
    WaveStatus start();
    // The stop sequence: reset, drain other events, unprepare, close; Stopped, position 0.
    void closeDevice();
    // A buffer the device has handed back: analyse it, refill and queue it, or end the track.
    void onBufferDone(WaveHeader& header);
    // Decodes frames into the header's buffer until it holds more than 8192 bytes or the track
    // ends; sets and returns its length. When the track ends and the listener names a next
    // track of the same device format, the buffer goes on with that track's first frames: the
    // device stays open and the stream has no gap. The new track is shown (path, texts, title,
    // trackChanged) when that buffer comes back from the device. Another format ends the track
    // as before, and the listener's answer to trackEnded reopens the device.
    int fillBuffer(WaveHeader& header);
    // Fills a buffer that came back and queues it again; or parks it (parkedForPending) when
    // the track after a waiting one cannot join yet. False when the track has ended for it.
    bool queueAgain(WaveHeader& header);
    // Queues the parked buffers again, once the track they waited for is shown.
    void queueParked();
    // The played PCM of a buffer, as one channel, into the analyser; sets spectrumDataReady.
    void feedPlayedBuffer(const WaveHeader& header);
    // The position stamp for the audio decoded so far, in tenths of a second from the samples
    // played: 1152 x 100 frames at 44.1 kHz give 26 (2.612 s).
    std::intptr_t currentStamp() const;
    // The device stopped working: close it, stop (position 0, rewound) and tell the listener.
    // Play opens it again.
    void onDeviceFailed();
    // Opens the listener's next track in the source when it can join the stream; see fillBuffer.
    bool continueWithNextTrack();
    // The window takes the track the source has moved on to.
    void takePendingTrack();
    // The title texts of the source's track.
    void describeSource(char* rateText, char* rateBitText) const;
    // The slice of buffer i.
    std::uint8_t* slice(int i) {
        return reinterpret_cast<std::uint8_t*>(bufferMemory.get()) + i * WaveBuffer::kBytes;
    }

    OutputFormat trackFormat;
    TrackSource source;
    SpectrumAnalyzer spectrumAnalyzer;
    PlayerState playerState = PlayerState::NoTrack;
    bool playedAudioWaiting = false;
    std::int32_t positionTenths = 0;
    bool resetPending = false;
    char shownSampleRateText[kTextCapacity] = {};
    char shownBitrateText[kTextCapacity] = {};
    char shownPath[kPathCapacity] = {};
    TrackTags shownTags;
    WaveHeader waveHeaders[WaveBuffer::kCount] = {};
    WaveOut& device; // open while Playing or Paused
    PlayerListener& listener;
    std::unique_ptr<std::int16_t[]> bufferMemory; // kCount x kBytes, one block
    std::unique_ptr<double[]> analysisScratch;    // a buffer's samples: kBytes / 2 doubles
    std::uint32_t startCount = 0; // counts start() calls, so priming notices a nested start

    // Gapless hand-over: the track the source has moved on to, shown once the buffer where it
    // starts (trackStartsIn) comes back. The next track is tried on a source of its own first,
    // so that one of another format (or none that plays) leaves the playing source as it is;
    // sourceEnded then saves trying it again for every buffer until the source moves.
    std::unique_ptr<TrackSource> nextTrackProbe;
    bool trackPending = false;
    bool sourceEnded = false;
    bool trackStartsIn[WaveBuffer::kCount] = {};
    // Buffers that came back while a joined track waited to be shown and the source had ended:
    // they take the track after it once that one is shown, so the queue stays full.
    bool parkedForPending[WaveBuffer::kCount] = {};
    char pendingPath[kPathCapacity] = {};
    TrackTags pendingTags;
    char pendingSampleRateText[kTextCapacity] = {};
    char pendingBitrateText[kTextCapacity] = {};
};
