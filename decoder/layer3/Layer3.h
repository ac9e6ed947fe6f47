#pragma once

#include "decoder/DecoderState.h"
#include "decoder/FrameHeader.h"

#include <cstdint>

// Layer III configuration: band tables, band limit, output format; installs decodeFrameMpeg1 or
// decodeFrameLsf in the Layer3State. Fails only for a header that is not Layer III or has the
// reserved sampling index.
DecoderStatus configureLayer3(DecoderState& state, const FrameHeader& header,
                              std::int32_t frameLength, std::int32_t cutoffHz);

// The forwarding frame decoder that configureDecoder installs for Layer III streams: calls
// whichever of decodeFrameMpeg1 / decodeFrameLsf the configuration installed.
FrameResult decodeLayer3Frame(DecoderState& state, const std::uint8_t* frame,
                              std::int32_t available, std::int16_t* pcm);
