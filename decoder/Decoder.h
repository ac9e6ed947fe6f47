#pragma once

#include "decoder/DecoderState.h"
#include "decoder/FrameHeader.h"

#include <cstdint>

// The decoder's public face. One DecoderState per track source; all calls on the UI thread.
//
//   resetDecoder(state);                        // everything zero, tables pending
//   configureDecoder(state, header, 417);       // from the stream's first frame header: Ok
//   FrameResult r = decodeFrame(state, window, 1441 + margin, pcm);
//   // r.consumed bytes of input used, r.pcmBytes bytes of 16-bit PCM written; (0, 0) = rejected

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
