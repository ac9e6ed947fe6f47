#pragma once

#include "decoder/FrameHeader.h"
#include "source/ReadAheadFile.h"
#include "source/TrackFile.h"
#include "source/VbriInfo.h"
#include "source/XingInfo.h"

#include <cstdint>
#include <optional>

// The first-frame scan looks for three frames in windows of three frame windows (a shorter
// stream is read whole)...
inline constexpr int kScanWindowBytes = 3 * kFrameWindowBytes;
// ...and gives up after this many windows.
inline constexpr int kScanAttempts = 32;
// Samples a Layer III decoder puts in front of the signal (IMDCT overlap plus synthesis), so the
// encoder's first sample comes out this far behind its delay.
inline constexpr int kLayer3DecoderDelay = 529;
// Frames decoded before a variable-rate stream without a frame count gets its length from their
// average size instead of the first frames' (fewer would swing the shown duration about).
inline constexpr std::uint32_t kRefineAfterFrames = 16;
// Bytes of frame headers walked at open for that average: the read-ahead window, which the scan
// has mostly loaded already (about 150 frames at 128 kbit/s).
inline constexpr long long kLengthWalkBytes = kReadAheadBytes;
// Frame headers walked at most inside one segment of a VBRI table when seeking (a one-hour
// track whose table has 100 entries has some 1400 frames a segment).
inline constexpr std::uint32_t kMaxSegmentWalk = 4096;

// Why the last open() failed.
enum class OpenError {
    None,
    CannotOpenFile,           // the file could not be opened for reading
    TooShort,                 // fewer than three frames, not ending where the data ends
    NoConsistentFrames,       // no three consistent Layer II/III frames in the first windows
    NoFrameSync,              // no frame sync before the end of the MP3 region
    BitrateNotAllowedForMode, // a Layer II bit rate the standard forbids with the stream's mode
    NotDecodable,             // the decoder refused the stream's header for another reason
};
const char* openErrorText(OpenError error);

// What the opened stream is: where it starts, its format, its length, and the samples a
// gapless LAME-encoded track leaves out. Found at open by the first-frame scan, the Xing/LAME
// header and a walk over the first frame headers; a variable-rate stream without a frame count
// refines its length while it is decoded.
// Times count samples: a 3 s stereo 44.1 kHz track plays totalSamples = 132300 samples.
class StreamProperties {
  public:
    // Proves the stream at the file's position by three consistent frames, or a shorter stream by
    // consistent frames that end where its audio ends. A Xing, Info or VBRI frame in front is
    // the stream's tag frame, not one of them. None, or why not.
    OpenError scan(TrackFile& file);
    // The properties of the scanned stream. `gapless` off gives every frame as decoded: the
    // Xing/Info frame (as silence), the encoder's delay and padding.
    void compute(TrackFile& file, bool gapless);
    // A decoded frame of `bytes` with the bit-rate index `bitrateIndex`: a variable-rate stream
    // without a frame count refines its length from the frames decoded so far.
    void noteDecodedFrame(std::int32_t bytes, std::int32_t bitrateIndex);

    // File offset of frame `index`: from a VBRI table (its segment's start, then the frame
    // headers in the segment walked in `file`), a Xing table of contents, or else the average
    // frame size from the first audio frame.
    long long frameOffset(std::uint32_t index, TrackFile& file) const;
    // Whether the Xing/Info frame at the stream's start is to be stepped over.
    bool skipsInfoFrame() const { return playsGaplessly && infoFrameLength > 0; }
    std::int32_t infoFrameBytes() const { return infoFrameLength; }
    // The played range, in samples from the first audio frame's first sample.
    std::uint64_t leadingSkip() const { return skipSamples; }
    std::uint64_t playEnd() const { return endSample; }
    bool trimsGaplessly() const { return skipSamples > 0 || endSample != UINT64_MAX; }

    const FrameHeader& header() const { return lastHeader; } // the last of the scanned frames
    const std::optional<XingInfo>& xing() const { return xingHeader; }
    const std::optional<VbriInfo>& vbri() const { return vbriHeader; }
    // The stream's header says it has a variable bit rate: a Xing header (not "Info") with a
    // quality value, or a VBRI header. The window then shows "VBR" for the bit rate.
    bool headerSaysVariableRate() const {
        return (xingHeader && (xingHeader->flags & XingInfo::kQualityFlag) != 0 &&
                !xingHeader->constantRate) ||
               vbriHeader.has_value();
    }
    long long audioStart() const {
        return firstFrameOffset;
    }                                                       // the first frame (Xing/Info included)
    std::uint32_t sampleRate() const { return rateHz; }     // Hz
    std::int32_t bitrate() const { return scannedBitrate; } // bits/s of the last scanned frame
    std::int32_t frameLength() const { return scannedFrameLength; } // of the last scanned frame
    std::int32_t samplesPerFrame() const { return frameSamples; }   // per channel
    float frameDurationMs() const { return frameMs; }               // 26.122 at 44.1 kHz
    std::int32_t frameCount() const { return audioFrames; }         // -1 when the region is empty
    float durationSeconds() const { return lengthSeconds; }         // -1 when the region is empty
    std::uint64_t totalSamples() const { return lengthSamples; }    // per channel, as played
    // From the Xing frame count; otherwise an estimate that decoding a variable-rate stream
    // refines.
    bool exactLength() const { return lengthIsExact; }
    std::int32_t encoderDelay() const { return lameDelay; }     // LAME tag; 0 without one
    std::int32_t encoderPadding() const { return lamePadding; } // LAME tag; 0 without one

  private:
    // What one scan window showed: where its first frame, tag frame and first proving frame
    // lie (-1: none), and how many frames proved the stream (0: the window failed).
    struct WindowProof {
        FrameHeader firstHeader;
        std::int32_t firstFrame = -1;
        std::int32_t tagFrame = -1;
        std::int32_t musicFrame = -1;
        std::int32_t frames = 0;
        bool sawSync = false; // a frame sync, valid header or not
    };
    // The proof on the `bytes` of scanWindow; `reachesEnd`: they run to the audio's end.
    WindowProof proveWindow(std::int32_t bytes, bool reachesEnd);
    // Audio frames of a counted stream (Xing or VBRI frame count): its length, and the gapless
    // trim of a Layer III stream.
    void setCountedLength(std::uint32_t frames, const LameTag& lame);
    void setEstimatedLength(double frameBytes);
    // The bytes, padding included, of the frame of this stream whose header is at file offset
    // `at` (its header into `header`); 0 for anything else: damage, a tag, free format.
    std::int32_t streamFrameAt(TrackFile& file, long long at, FrameHeader& header) const;
    // Without a frame count: the average frame size of the frame headers at the stream's start.
    void walkFrameHeaders(TrackFile& file);
    // Audio frame `index` of a VBRI stream with a table, from the first audio frame.
    long long vbriFrameStart(std::uint32_t index, TrackFile& file) const;

    FrameHeader lastHeader;
    std::optional<XingInfo> xingHeader;
    std::optional<VbriInfo> vbriHeader;
    std::uint32_t rateHz = 0;
    std::int32_t scannedBitrate = 0;
    std::int32_t scannedFrameLength = 0;
    std::int32_t frameSamples = 0;
    float frameMs = 0;
    std::int32_t audioFrames = 0;
    float lengthSeconds = 0;
    std::uint64_t lengthSamples = 0;
    bool lengthIsExact = false;
    std::int32_t lameDelay = 0;
    std::int32_t lamePadding = 0;
    bool playsGaplessly = true;

    // Where the stream lies: its first frame (the Xing/Info frame when there is one), after any
    // ID3v2 tag, its end before any APE or ID3v1 tag, and the length with padding of that
    // Xing/Info frame (0 without one).
    long long firstFrameOffset = 0;
    long long audioEnd = 0;
    std::int32_t infoFrameLength = 0;
    // What the first-frame scan saw: the three frames' bytes with padding, and whether they
    // share one bit rate and are padded as such a stream is.
    std::int32_t scannedBytes = 0;
    std::int32_t provenFrames = 0; // 1 to 3
    bool scannedConstantRate = false;
    bool scannedPadding = false;
    // Bytes per audio frame used for the length estimate and for seeking without a table.
    double averageFrameBytes = 0;
    std::uint64_t skipSamples = 0;
    std::uint64_t endSample = UINT64_MAX;
    // Frames decoded and their bytes, for refining a variable-rate stream's length.
    std::uint64_t bytesDecoded = 0;
    std::uint32_t framesDecoded = 0;
    bool variableRate = false;
    std::uint32_t walkedFrames = 0; // frames the open's header walk averaged
    std::uint8_t scanWindow[kScanWindowBytes] = {};
};
