#pragma once

#include "decoder/DecoderState.h"
#include "decoder/FrameHeader.h"
#include "source/FrameFeeder.h"
#include "source/StreamProperties.h"
#include "source/TrackFile.h"
#include "source/WrappedExtras.h"
#include "source/XingInfo.h"
#include "source/tags/TrackTags.h"

#include <cstdint>
#include <optional>
#include <vector>

// The opened track, as the player holds it: the file and its MP3 region (TrackFile), the
// stream's properties (StreamProperties), the decoder fed from it (FrameFeeder), and the skin
// bitmaps and texts of the last wrapped player file opened (WrappedExtras). One exists, inside
// the player; opening another track reuses it. UI thread only.
//
// A LAME-encoded track plays gaplessly: its Xing/Info frame is not played, and the encoder's
// delay and padding (from the LAME tag) are dropped, so that what comes out is the encoder's input.
//
//   TrackSource source;
//   if (source.open("song.mp3")) {            // 128 kbit/s, 44.1 kHz: frameLength 417,
//       std::int16_t pcm[2304];               // samplesPerFrame 1152, frameDurationMs 26.122
//       for (DecodedFrame f; (f = source.decodeNextFrame(pcm)).status == DecodeStatus::Pcm;) {
//           ...                               // f.bytes: up to 4608 bytes a frame
//       }
//   }
class TrackSource {
  public:
    TrackSource() = default;
    TrackSource(const TrackSource&) = delete;
    TrackSource& operator=(const TrackSource&) = delete;

    // Before open(). Off, every frame is given as decoded: the Xing/Info frame (as silence),
    // the encoder's delay and padding. On by default.
    void setGapless(bool gapless) { gapless_ = gapless; }
    bool gapless() const { return gapless_; }
    // Before open(). Off, open() finds where the tags lie (their bytes are no audio) but reads
    // none of their fields: for a source that only checks a track's format. On by default.
    void setReadsTags(bool reads) { readsTags_ = reads; }

    // Opens a plain MP3 or a wrapped player file, proves the stream by three consistent frames,
    // reads the stream properties and configures the decoder. False (with lastOpenError()) when
    // the track cannot be played; the file then stays open with path() set.
    bool open(const char* trackPath);
    OpenError lastOpenError() const { return lastOpenError_; }

    // Back to the start of the MP3 region, past an ID3v2 tag; frameIndex 0.
    void rewind();
    // resetDecoder then configureDecoder with the stream's header and frame length.
    void restartDecoder() { feeder_.restart(); }
    // Decodes the next frame into `pcm` (room for kMaxFramePcmBytes): Pcm with the bytes it
    // gives (fewer than the frame's where gapless playback trims it), or why there are none.
    // Every complete frame up to the audio's end (the region's, before an APE or ID3v1 tag there)
    // is decoded; one cut off by the end is dropped.
    // Rejected data costs a restart and then a resync.
    DecodedFrame decodeNextFrame(std::int16_t* pcm);
    // Sets frameIndex and moves the position to that frame (Xing table of contents when present,
    // else the average frame size times index from the first audio frame, the ID3v2 tag left
    // out); the next decode finds the frame by resync.
    void seekToFrame(std::uint32_t index);
    // Seeks to the frame that holds `sample` (per channel, counted as played).
    void seekToSample(std::uint64_t sample);
    // Next audio frame to decode; 0 after open and rewind. The Xing/Info frame is not counted
    // unless gapless playback is off.
    std::uint32_t frameIndex() const { return frameIndex_; }
    // Samples per channel played up to frameIndex: the clock of the track.
    std::uint64_t playedSamples() const;
    // Whether the LAME tag's delay and padding are being dropped: the first and last frames
    // then give part of their samples, and frames wholly inside the delay none.
    bool trimsGaplessly() const { return stream_.trimsGaplessly(); }

    // The parts.
    const TrackFile& trackFile() const { return file_; }
    const StreamProperties& stream() const { return stream_; }
    const WrappedExtras& extras() const { return extras_; }
    // What the track's tags say, read at open: ID3v2, then APE, then ID3v1 (empty without tags).
    const TrackTags& tags() const { return tags_; }
    const DecoderState& decoder() const { return feeder_.decoder(); }
    OutputFormat outputFormat() const { return feeder_.outputFormat(); }

    // Reading the stream (for tests and tools): see TrackFile.
    int peek(std::uint8_t* buffer, int count) { return file_.peek(buffer, count); }
    void skip(long count) { file_.skip(count); }
    void moveTo(long long offset) { file_.moveTo(offset); }
    bool resync() { return file_.resync(); }
    long long position() const { return file_.position(); }

    // Shorthands of what the player and the tools read most.
    const char* path() const { return file_.path(); }
    std::uint32_t regionOffset() const { return file_.regionOffset(); }
    std::uint32_t regionLength() const { return file_.regionLength(); }
    const FrameHeader& header() const { return stream_.header(); }
    const std::optional<XingInfo>& xing() const { return stream_.xing(); }
    long long audioStart() const { return stream_.audioStart(); }
    std::uint32_t sampleRate() const { return stream_.sampleRate(); }
    std::int32_t bitrate() const { return stream_.bitrate(); }
    std::int32_t frameLength() const { return stream_.frameLength(); }
    std::int32_t samplesPerFrame() const { return stream_.samplesPerFrame(); }
    float frameDurationMs() const { return stream_.frameDurationMs(); }
    std::int32_t frameCount() const { return stream_.frameCount(); }
    float durationSeconds() const { return stream_.durationSeconds(); }
    std::uint64_t totalSamples() const { return stream_.totalSamples(); }
    bool exactLength() const { return stream_.exactLength(); }
    std::int32_t encoderDelay() const { return stream_.encoderDelay(); }
    std::int32_t encoderPadding() const { return stream_.encoderPadding(); }
    const std::vector<std::uint8_t>& skinBitmap1() const { return extras_.background(); }
    const std::vector<std::uint8_t>& skinBitmap2() const { return extras_.controlSheet(); }
    const char* scrollText() const { return extras_.scrollText(); }
    const char* infoText() const { return extras_.infoText(); }
    const char* linkText() const { return extras_.linkText(); }

  private:
    void probeContainer();

    TrackFile file_;
    WrappedExtras extras_;
    TrackTags tags_;
    StreamProperties stream_;
    FrameFeeder feeder_;
    std::uint32_t frameIndex_ = 0;
    bool gapless_ = true;
    bool readsTags_ = true;
    OpenError lastOpenError_ = OpenError::None;
};
