#pragma once

#include "decoder/FrameHeader.h"

#include <cstdint>
#include <memory>

// The decoder's public face: what source/ and the rest read of it. The state's fields are the
// decoder's own (decoder/DecoderState.h). One DecoderState per track source; all calls on the UI
// thread.
//
//   DecoderStatePtr state = createDecoderState(); // once, with its owner
//   configureDecoder(*state, header, 417);        // from the stream's first frame header: Ok
//   FrameResult r = decodeFrame(*state, window, 1441 + margin, pcm);
//   // r.consumed bytes of input used, r.pcmBytes bytes of 16-bit PCM written; (0, 0) = rejected

struct DecoderState;

// The PCM a configuration publishes (copyOutputFormat): what the wave device is opened with.
struct OutputFormat {
    std::int32_t channelCount = 0;
    std::int32_t totalSamplesPerFrame = 0; // all channels together
    std::int32_t sampleRate = 0;
    std::int32_t bitsPerSample = 0; // always 16
    std::int32_t frameLength = 0;   // without padding
    std::int32_t encoding = 0;      // always 0: linear PCM
};

// Whether a configuration took, and why not.
enum class DecoderStatus {
    Ok,
    UnsupportedLayer,         // only Layer II and Layer III are decoded
    ReservedSampleRate,       // sampling index 3
    ForbiddenBitrate,         // bit-rate index 15
    BitrateNotAllowedForMode, // Layer II MPEG-1: 32-56 and 80 kbit/s need a single channel,
                              // 224 kbit/s and more two channels
};
const char* decoderStatusText(DecoderStatus status);

// What a frame decoder returns; (0, 0) rejects the frame.
struct FrameResult {
    std::int32_t consumed = 0;
    std::int32_t pcmBytes = 0;
};

struct DecoderStateDeleter {
    void operator()(DecoderState* state) const;
};
using DecoderStatePtr = std::unique_ptr<DecoderState, DecoderStateDeleter>;
// A state of its own for an owner, allocated once (never while decoding), already reset.
DecoderStatePtr createDecoderState();

void resetDecoder(DecoderState& state);
// Prepares the decoder for the stream of `header`. Anything but Ok leaves it consuming frames
// without giving PCM.
DecoderStatus configureDecoder(DecoderState& state, const FrameHeader& header,
                               std::int32_t frameLength);

// `frame` points at a frame header; `available` bytes may be read from there (the frame window
// and its margin), never more, whatever the frame claims. `pcm` has room for 2304 samples.
FrameResult decodeFrame(DecoderState& state, const std::uint8_t* frame, std::int32_t available,
                        std::int16_t* pcm);

OutputFormat copyOutputFormat(const DecoderState& state);
