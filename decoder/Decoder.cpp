/*
 * Routes each frame to the decoder of its layer through a function pointer kept in the state. A
 * reset leaves a state that can already be called, a configuration then picks the layer's decoder,
 * and decodeFrame calls whatever is set. The common tables wait for the first configuration after
 * a reset. The shared output setup fills in the format that callers later copy out.
 */
#include "decoder/Decoder.h"

#include "decoder/CommonTables.h"
#include "decoder/DecoderSetup.h"
#include "decoder/DecoderState.h"
#include "decoder/Layer2.h"
#include "decoder/layer3/Layer3.h"
#include "decoder/synthesis/Synthesis.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace {

constexpr std::int32_t modeSingleChannel = 3;
constexpr std::int32_t layer2SamplesPerChannel = 1152;
constexpr std::int32_t maxSubbands = 31; // the top subband is never decoded

} // namespace

// A reset is one clear of the whole record, so it must stay plain data.
static_assert(std::is_trivially_copyable_v<DecoderState>);

// Deletes here because the public header only declares DecoderState, and delete needs the complete
// type.
void DecoderStateDeleter::operator()(DecoderState* state) const {
    delete state;
}

DecoderStatePtr createDecoderState() {
    DecoderStatePtr state(new DecoderState);
    resetDecoder(*state);
    return state;
}

void resetDecoder(DecoderState& state) {
    std::memset(static_cast<void*>(&state), 0, sizeof state);
    // The clear has just wiped the tables, so both flags must ask for them to be built again.
    state.tablesPending = true;
    state.synthesis.cosineTablePending = true;
    // Zeroed function pointers would crash decodeFrame if it ran before a configuration.
    state.frameDecoder = &decodeLayer2Frame;
    state.synthesisEntry = &synthesizeMono;
}

const char* decoderStatusText(DecoderStatus status) {
    switch (status) {
    case DecoderStatus::Ok:
        return "no error";
    case DecoderStatus::UnsupportedLayer:
        return "only Layer II and Layer III streams are played";
    case DecoderStatus::ReservedSampleRate:
        return "the sampling frequency index is the reserved one";
    case DecoderStatus::ForbiddenBitrate:
        return "the bit-rate index is the forbidden one";
    case DecoderStatus::BitrateNotAllowedForMode:
        return "Layer II does not allow this bit rate with this channel mode";
    }
    return "unknown decoder status";
}

DecoderStatus configureDecoder(DecoderState& state, const FrameHeader& header,
                               std::int32_t frameLength) {
    if (state.tablesPending) {
        buildCommonTables(state);
        // Later configurations reuse the tables until the next reset.
        state.tablesPending = false;
    }
    if (header.layer == Layer::III) {
        state.frameDecoder = &decodeLayer3Frame;
        return configureLayer3(state, header, frameLength, decoderCutoffHz);
    }
    if (header.layer == Layer::II) {
        state.frameDecoder = &decodeLayer2Frame;
        return configureLayer2(state, header, frameLength);
    }
    // Frames of any other layer are consumed without PCM, as after any failed configuration.
    state.frameDecoder = &decodeLayer2Frame;
    // Neither layer's configuration runs on this path, so the frame length is stored here.
    state.frameLength = frameLength;
    return DecoderStatus::UnsupportedLayer;
}

FrameResult decodeFrame(DecoderState& state, const std::uint8_t* frame, std::int32_t available,
                        std::int16_t* pcm) {
    return state.frameDecoder(state, frame, available, pcm);
}

OutputFormat copyOutputFormat(const DecoderState& state) {
    return state.output;
}

std::int32_t subbandLimit(std::int32_t sampleRate) {
    if (sampleRate <= 0) {
        return maxSubbands;
    }
    // Rounds to the nearest subband: 44100 Hz gives 1558050 / 44100 = 35, capped to 31, while
    // 96000 Hz would give 16.
    const std::int32_t s = (decoderCutoffHz * 64 + sampleRate / 2) / sampleRate;
    return std::min(s, maxSubbands);
}

void finishOutputSetup(DecoderState& state, const FrameHeader& header, std::int32_t sampleRate) {
    const std::int32_t channels = header.mode == modeSingleChannel ? 1 : 2;
    state.synthesisEntry = channels == 1 ? &synthesizeMono : &synthesizeStereo;
    // Stereo gives 2304 samples and 4608 bytes a frame, mono half of each.
    const std::int32_t totalSamples = layer2SamplesPerChannel * channels;
    state.pcmBytesPerFrame = 2 * totalSamples;
    // Copies state.frameLength, which therefore has to be set before this call.
    state.output = OutputFormat{channels, totalSamples, sampleRate, 16, state.frameLength, 0};
    std::fill(std::begin(state.subbandSamples), std::end(state.subbandSamples), 0.0f);
    resetSynthesis(state);
}
