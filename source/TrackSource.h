#pragma once

#include "decoder/Decoder.h"
#include "source/FrameFeeder.h"
#include "source/StreamProperties.h"
#include "source/TrackFile.h"
#include "source/WrappedExtras.h"
#include "source/XingInfo.h"
#include "source/tags/TrackTags.h"

#include <cstdint>

// The opened track, as the player holds it: the file and its MP3 region (TrackFile), the
// stream's properties (StreamProperties), the decoder fed from it (FrameFeeder), and the skin
// bitmaps and texts of the last wrapped player file opened (WrappedExtras). The player holds one
// for its track (and one to try the next track on); opening another track reuses it. UI thread
// only. What others read is below; the parts are read-only.
//
// A LAME-encoded track plays gaplessly: its Xing/Info frame is not played, and the encoder's
// delay and padding (from the LAME tag) are dropped, so that what comes out is the encoder's input.
//
//   TrackSource source;
//   if (source.open("song.mp3")) {            // 128 kbit/s, 44.1 kHz: stream().frameLength()
//       std::int16_t pcm[2304];               // 417, samplesPerFrame() 1152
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
    void setGapless(bool gapless) { playsGaplessly = gapless; }
    // Before open(). Off, open() finds where the tags lie (their bytes are no audio) but reads
    // none of their fields: for a source that only checks a track's format. On by default.
    void setReadsTags(bool reads) { readsTags = reads; }

    // Opens a plain MP3 or a wrapped player file, proves the stream by three consistent frames,
    // reads the stream properties and configures the decoder. False (with lastOpenError()) when
    // the track cannot be played; the file then stays open with its path set.
    bool open(const char* trackPath);
    OpenError lastOpenError() const { return openError; }

    // Back to the start of the MP3 region, past an ID3v2 tag; frameIndex 0.
    void rewind();
    // resetDecoder then configureDecoder with the stream's header and frame length.
    void restartDecoder() { feeder.restart(); }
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
    std::uint32_t frameIndex() const { return nextFrame; }
    // Samples per channel played up to frameIndex: the clock of the track.
    std::uint64_t playedSamples() const;

    // What was opened: the file and its region, the stream's properties, the last wrapped
    // file's skin bitmaps and texts, and what the track's tags say (read at open: ID3v2, then
    // APE, then ID3v1; empty without tags).
    const TrackFile& trackFile() const { return file; }
    const StreamProperties& stream() const { return properties; }
    const WrappedExtras& extras() const { return wrappedExtras; }
    const TrackTags& tags() const { return trackTags; }
    // The PCM the decoder gives for the stream.
    OutputFormat outputFormat() const { return feeder.outputFormat(); }

  private:
    friend struct TrackSourceTestPeer;

    void probeContainer();

    TrackFile file;
    WrappedExtras wrappedExtras;
    TrackTags trackTags;
    StreamProperties properties;
    FrameFeeder feeder;
    std::uint32_t nextFrame = 0;
    bool playsGaplessly = true;
    bool readsTags = true;
    OpenError openError = OpenError::None;
};
