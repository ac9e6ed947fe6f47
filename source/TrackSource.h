#pragma once

#include "decoder/Decoder.h"
#include "decoder/DecoderState.h"
#include "decoder/FrameHeader.h"
#include "source/ReadAheadFile.h"
#include "source/SourceMessages.h"
#include "source/XingInfo.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

// Capacity of a path, terminator included (the platform's path limit).
inline constexpr int kPathCapacity = 4096;
// About dialog texts of a wrapped file, terminator included; longer texts are cut.
inline constexpr int kInfoTextCapacity = 1024;
inline constexpr int kLinkTextCapacity = 512;

// The longest frame the first-frame scan accepts, plus a padding byte.
inline constexpr int kFrameWindowBytes = 1441;
// Zero bytes after the frame window; the decoder's bit reader may look a few bytes ahead.
inline constexpr int kFrameWindowMargin = 16;
// The first-frame scan looks for three frames in windows of three frame windows...
inline constexpr int kScanWindowBytes = 3 * kFrameWindowBytes;
// ...and gives up after this many windows.
inline constexpr int kScanAttempts = 32;
// Room decodeNextFrame needs at `pcm`: one MPEG-1 stereo frame of 16-bit samples.
inline constexpr int kMaxFramePcmBytes = 4608;
// Samples a Layer III decoder puts in front of the signal (IMDCT overlap plus synthesis), so the
// encoder's first sample comes out this far behind its delay.
inline constexpr int kLayer3DecoderDelay = 529;
// Frames decoded before a variable-rate stream without a frame count gets its length from their
// average size instead of the first frames' (fewer would swing the shown duration about).
inline constexpr std::uint32_t kRefineAfterFrames = 16;
// Bytes of frame headers walked at open for that average: the read-ahead window, which the scan
// has mostly loaded already (about 150 frames at 128 kbit/s).
inline constexpr long long kLengthWalkBytes = kReadAheadBytes;

// Why the last open() failed.
enum class OpenError {
    None,
    CannotOpenFile,           // the file could not be opened for reading
    TooShort,                 // the stream is shorter than one scan window (4323 bytes)
    NoConsistentFrames,       // no three consistent Layer II/III frames in the first windows
    NoFrameSync,              // no frame sync before the end of the MP3 region
    BitrateNotAllowedForMode, // a Layer II bit rate the standard forbids with the stream's mode
    NotDecodable,             // the decoder refused the stream's header for another reason
};
const char* openErrorText(OpenError error);

// What decodeNextFrame gave.
enum class DecodeStatus {
    Pcm,         // `bytes` of PCM
    NoPcm,       // a frame was consumed but gave no PCM (a decoder not configured for it)
    EndOfStream, // no further frame before the end of the MP3 region
    ReadFailed,  // the file gave fewer bytes than its region holds (cut short, or a read error)
};
const char* decodeStatusText(DecodeStatus status);

struct DecodedFrame {
    DecodeStatus status = DecodeStatus::EndOfStream;
    int bytes = 0; // PCM bytes written; more than 0 exactly when status is Pcm
};

// The opened track: the file, where its MP3 data lies, the stream's properties, the decoder
// fed from it, and the skin bitmaps and texts of the last wrapped player file opened.
// One exists, inside the player; opening another track reuses it. UI thread only.
//
// A LAME-encoded track plays gaplessly: its Xing/Info frame is not played, and the encoder's
// delay and padding (from the LAME tag) are dropped, so that what comes out is the encoder's input.
// Times count samples: a 3 s stereo 44.1 kHz track plays totalSamples = 132300 samples.
//
//   TrackSource source;
//   if (source.open("song.mp3")) {            // 128 kbit/s, 44.1 kHz: frameLength 417,
//       std::int16_t pcm[2304];               // samplesPerFrame 1152, frameDurationMs 26.122
//       for (DecodedFrame f; (f = source.decodeNextFrame(pcm)).status == DecodeStatus::Pcm;) { ...
//       }
//                                             // up to 4608 bytes a frame
//   }
class TrackSource {
  public:
    TrackSource();
    ~TrackSource();
    TrackSource(const TrackSource&) = delete;
    TrackSource& operator=(const TrackSource&) = delete;

    char path[kPathCapacity] = {}; // the open track; empty until the file has been opened
    // Packed DIBs (what follows the 14-byte BMP file header) of the last wrapped file; empty
    // = none. skinBitmap1 is the background, skinBitmap2 the control sheet.
    std::vector<std::uint8_t> skinBitmap1;
    std::vector<std::uint8_t> skinBitmap2;
    DecoderState decoder;
    FrameHeader header;           // the last of the three frames the first-frame scan checked
    std::optional<XingInfo> xing; // the stream's Xing VBR header, if any
    // Next audio frame to decode; 0 after open and rewind. The Xing/Info frame is not counted
    // unless `gapless` is off.
    std::uint32_t frameIndex = 0;
    float frameDurationMs = 0;        // 26.122 for 1152 samples at 44.1 kHz
    float durationSeconds = 0;        // totalSamples / sampleRate; -1 when the region is empty
    std::int32_t frameCount = 0;      // audio frames; -1 when the region is empty
    std::int32_t samplesPerFrame = 0; // per channel: 1152, or 576 for MPEG-2/2.5 Layer III
    std::uint64_t totalSamples = 0;   // per channel, as played
    bool exactLength = false;         // from the Xing frame count; otherwise an estimate that
                                      // decoding a variable-rate stream refines
    std::int32_t encoderDelay = 0;    // from the LAME tag; 0 without one
    std::int32_t encoderPadding = 0;  // from the LAME tag; 0 without one
    // Set before open(). Off, every frame is given as decoded: the Xing/Info frame (as silence),
    // the encoder's delay and padding.
    bool gapless = true;
    std::uint32_t sampleRate = 0; // Hz
    std::int32_t bitrate = 0;     // bits per second of the last scanned frame
    // The scroll text of a wrapped file (NUL-terminated; null for a plain file).
    std::unique_ptr<char[]> scrollText;
    char infoText[kInfoTextCapacity] = {}; // About dialog texts of the last wrapped file
    char linkText[kLinkTextCapacity] = {};
    // The open track. The stream is read through peek and skip, which keep a position of their
    // own: reading or moving this file directly does not move them (moveTo does).
    std::FILE* file = nullptr;
    std::uint32_t regionLength = 0; // the MP3 region, an ID3v2 tag at its start included
    std::uint32_t regionOffset = 0;
    std::int32_t frameLength = 0; // of the last scanned frame, without padding

    OpenError lastOpenError = OpenError::None;
    SourceMessages* messages = nullptr; // where "Fail to GoToNextFrame!" goes; may be null

    // Opens a plain MP3 or a wrapped player file, proves the stream by three consistent frames,
    // reads the stream properties and configures the decoder. False (with lastOpenError) when
    // the track cannot be played; the file then stays open with `path` set.
    bool open(const char* trackPath);
    // Back to the start of the MP3 region, past an ID3v2.3 tag; frameIndex 0.
    void rewind();
    // Reads `count` bytes at the current position without moving it. 0 when they would reach
    // past the end of the MP3 region; otherwise the count read.
    int peek(std::uint8_t* buffer, int count);
    // Moves the position by `count` bytes (negative moves back; never before the file's start).
    void skip(long count);
    // Moves to the absolute file offset `offset` (a negative one is ignored).
    void moveTo(long long offset);
    // Moves forward to the next candidate frame sync (never the byte at the current position);
    // false when the region ends first.
    bool resync();
    static bool readXingHeader(const std::uint8_t* frameBytes, std::int32_t available,
                               XingInfo& info) {
        return ::readXingHeader(frameBytes, available, info);
    }

    // resetDecoder then configureDecoder with the stream's header and frame length (which took
    // at the open).
    void restartDecoder();
    // Decodes the next frame into `pcm` (room for kMaxFramePcmBytes): Pcm with the bytes it
    // gives (fewer than the frame's where gapless playback trims it), or why there are none.
    // Every complete frame up to the region's end is decoded; one cut off by the end is dropped.
    // Rejected data costs a restart and then a resync.
    DecodedFrame decodeNextFrame(std::int16_t* pcm);
    // Sets frameIndex and moves the position to that frame (Xing table of contents when present,
    // else the average frame size times index from the first audio frame, the ID3v2 tag left
    // out); the next decode finds the frame by resync.
    void seekToFrame(std::uint32_t index);
    // Seeks to the frame that holds `sample` (per channel, counted as played).
    void seekToSample(std::uint64_t sample);
    // Whether the LAME tag's delay and padding are being dropped: the first and last frames
    // then give part of their samples, and frames wholly inside the delay none.
    bool trimsGaplessly() const { return leadingSkip_ > 0 || playEnd_ != UINT64_MAX; }
    // File offset of the stream's first frame (the Xing/Info frame when there is one).
    long long audioStart() const { return audioStart_; }
    // Samples per channel played up to frameIndex: the clock of the track.
    std::uint64_t playedSamples() const;
    static std::uint32_t xingSeekOffset(const std::uint8_t* toc, std::uint32_t regionBytes,
                                        float percent) {
        return ::xingSeekOffset(toc, regionBytes, percent);
    }

    // Absolute file offset of the next byte peek reads (for tests and tools); -1 with no file.
    long long position() const;

  private:
    void probeContainer();
    bool scanFirstFrames();
    void computeStreamProperties();
    void setEstimatedLength(double frameBytes);
    // Without a frame count: the average frame size of the frame headers at the stream's start.
    void walkFrameHeaders();
    void closeFile();
    // Fills the frame window from the current position, zeros behind the bytes there are; the
    // count of bytes from the file (0 at the region's end).
    int fillFrameWindow();
    // One frame as decoded, every sample of it.
    DecodedFrame decodeWholeFrame(std::int16_t* pcm);

    // Where the stream lies: its first frame (the Xing/Info frame when there is one), after any
    // ID3v2 tag, and the length with padding of that Xing/Info frame (0 without one).
    long long audioStart_ = 0;
    std::int32_t infoFrameBytes_ = 0;
    // What the first-frame scan saw: the three frames' bytes with padding, and whether they
    // share one bit rate and are padded as such a stream is.
    std::int32_t scannedBytes_ = 0;
    bool scannedConstantRate_ = false;
    bool scannedPadding_ = false;
    // Bytes per audio frame used for the length estimate and for seeking without a table.
    double averageFrameBytes_ = 0;
    // Played range, in samples from the first audio frame's first sample: [leadingSkip_, playEnd_).
    std::uint64_t leadingSkip_ = 0;
    std::uint64_t playEnd_ = UINT64_MAX;
    // Frames decoded and their bytes, for refining a variable-rate stream's length.
    std::uint64_t bytesDecoded_ = 0;
    std::uint32_t framesDecoded_ = 0;
    bool variableRate_ = false;
    std::uint32_t walkedFrames_ = 0; // frames the open's header walk averaged

    long long position_ = 0;
    bool readFailed_ = false; // a read inside the region came back short since the open
    // What the stream reads come from: the file is read a window at a time, not a frame.
    ReadAheadFile readAhead;
    std::uint8_t frameWindow[kFrameWindowBytes + kFrameWindowMargin] = {};
    std::uint8_t resyncWindow[kFrameWindowBytes] = {};
    std::uint8_t scanWindow[kScanWindowBytes] = {};
};
