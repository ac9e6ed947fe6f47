#pragma once

#include "decoder/Decoder.h"
#include "decoder/FrameHeader.h"
#include "source/StreamProperties.h"
#include "source/TrackFile.h"

#include <cstdint>

// Zero bytes after the frame window; the decoder's bit reader may look a few bytes ahead.
inline constexpr int kFrameWindowMargin = 16;
// Room a decoded frame needs: one MPEG-1 stereo frame of 16-bit samples.
inline constexpr int kMaxFramePcmBytes = 4608;

// What decoding a frame gave.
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

// The decoder and the frames fed to it from the file: a frame window at a time, with the
// region's end and damage handled (a rejected frame costs a restart, then a resync).
class FrameFeeder {
  public:
    FrameFeeder();
    FrameFeeder(const FrameFeeder&) = delete;
    FrameFeeder& operator=(const FrameFeeder&) = delete;

    // Everything zero, no stream.
    void reset();
    // Reset, then configured for the stream of `header`; remembered for restart().
    DecoderStatus configure(const FrameHeader& header, std::int32_t frameLength);
    // Reset and configured again for the stream configure() was given.
    void restart();

    // The next frame at the file's position into `pcm` (room for kMaxFramePcmBytes), every
    // sample of it; the file moves past it. Every complete frame up to the region's end is
    // decoded; one cut off by the end is dropped.
    DecodedFrame decodeWholeFrame(TrackFile& file, StreamProperties& stream, std::int16_t* pcm);

    OutputFormat outputFormat() const { return copyOutputFormat(*decoder); }

  private:
    // Fills the frame window from the file's position, zeros behind the bytes there are; the
    // count of bytes from the file (0 at the region's end).
    int fillFrameWindow(TrackFile& file);

    DecoderStatePtr decoder = createDecoderState();
    FrameHeader streamHeader;
    std::int32_t streamFrameLength = 0;
    std::uint8_t frameWindow[kFrameWindowBytes + kFrameWindowMargin] = {};
};
