#pragma once

#include "decoder/DecoderState.h"
#include "decoder/FrameHeader.h"

#include <cstdint>

// Layer II configuration: picks the stream's allocation table once from the first frame's
// header. Fails for the reserved sample-rate index 3 and a bit rate the mode does not allow
// (no table); the frame length is recorded either way.
DecoderStatus configureLayer2(DecoderState& state, const FrameHeader& header,
                              std::int32_t frameLength);

// Decodes one Layer II frame into 1152 samples per channel. Returns (frameLength + padding,
// pcmBytesPerFrame) - the frame length is the configured one, whatever the frame's own bit-rate
// field says - or (0, 0) when the first 12 bits are not the sync 0xFFF. Reads nothing beyond
// frame + available.
FrameResult decodeLayer2Frame(DecoderState& state, const std::uint8_t* frame,
                              std::int32_t available, std::int16_t* pcm);

// Starts the bit reader at the frame and reads its header: sync, protection, padding, the
// joint-stereo bound; skips the CRC word unchecked. False when the sync is wrong.
bool readHeaderBits(DecoderState& state, const std::uint8_t* frame, std::int32_t available);
