/*
 * Implements the decoder functions on one global script, fakeDecoder, and ignores the state object
 * passed in. Tests set the rejections beforehand and read the counters afterwards. Creating a
 * state goes through resetDecoder, so it counts as a reset; a reset leaves the call number
 * running.
 */
#include "tests/source/FakeDecoder.h"

#include "decoder/Decoder.h"
#include "decoder/FrameHeader.h"
#include "source/TrackSource.h"

FakeDecoderScript fakeDecoder;

void DecoderStateDeleter::operator()(DecoderState* state) const {
    delete state;
}

DecoderStatePtr createDecoderState() {
    DecoderStatePtr state(new DecoderState{});
    resetDecoder(*state);
    return state;
}

void resetDecoder(DecoderState&) {
    fakeDecoder.format = OutputFormat{};
    ++fakeDecoder.resets;
    fakeDecoder.freshSinceReset = true;
}

DecoderStatus configureDecoder(DecoderState&, const FrameHeader& header, std::int32_t frameLength) {
    ++fakeDecoder.configures;
    fakeDecoder.format = {header.mode == 3 ? 1 : 2, 2304, 44100, 16, frameLength, 0};
    return DecoderStatus::Ok;
}

const char* decoderStatusText(DecoderStatus) {
    return "fake";
}

FrameResult decodeFrame(DecoderState&, const std::uint8_t* frame, std::int32_t available,
                        std::int16_t* pcm) {
    const int call = ++fakeDecoder.calls;
    const bool fresh = fakeDecoder.freshSinceReset;
    // Cleared before any rejection, so a rejected call also uses up the fresh state.
    fakeDecoder.freshSinceReset = false;
    fakeDecoder.lastAvailable = available;
    // Reads past `available`, so the caller's buffer must extend by the margin.
    for (int i = 0; i < kFrameWindowMargin; ++i) {
        if (frame[available + i] != 0) {
            fakeDecoder.marginWasDirty = true;
        }
    }
    if (fakeDecoder.rejectCalls.count(call)) {
        return {};
    }
    FrameHeader h;
    const std::int32_t length = parseFrameHeader(frame, available, h);
    if (length <= 0) {
        return {};
    }
    // The default marker of -1 equals no byte value, which leaves this rule off.
    if (frame[3] == fakeDecoder.onlyAfterResetMarker && !fresh) {
        return {};
    }
    for (int i = 0; i < 2304; ++i) {
        pcm[i] = std::int16_t(i == 0 ? frame[3] : 0);
    }
    return {length + h.padding_bit, 4608};
}

OutputFormat copyOutputFormat(const DecoderState&) {
    return fakeDecoder.format;
}
