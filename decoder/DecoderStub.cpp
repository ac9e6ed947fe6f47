// Temporary stand-in until the decoder core lands; the decoder core replaces this file.
#include "decoder/Decoder.h"

void resetDecoder(DecoderState& state) { state = DecoderState{}; }
bool configureDecoder(DecoderState&, const FrameHeader&, std::int32_t) { return false; }
FrameResult decodeFrame(DecoderState&, const std::uint8_t*, std::int32_t, std::int16_t*) {
    return {};
}
OutputFormat copyOutputFormat(const DecoderState& state) { return state.output; }
