#include "decoder/Layer2.h"

#include "decoder/DecoderSetup.h"
#include "decoder/Layer2Tables.h"

namespace {

constexpr std::uint32_t syncWord = 0xFFF;
constexpr std::int32_t modeSingleChannel = 3;
constexpr int partsPerFrame = 3;
constexpr int granulesPerPart = 4;
constexpr int rowsPerGranule = 3;

// Dispatch codes: 0 no allocation, 1..17 class, 18 + c a shared joint-stereo pair of class c.
constexpr std::int32_t sharedPair = 18;
constexpr std::int32_t dispatchEnd = 36;
// Scale-factor selection codes beyond the stream's 0..3.
constexpr std::int32_t scfsiNoAllocation = 4;
constexpr std::int32_t scfsiEnd = 5;

// Bits of one ungrouped sample code per class (0 for grouped classes and class 0).
constexpr int sampleBits[18] = {0, 0, 0, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

struct Triple {
    float w0, w1, w2;
};

// Reads one granule's three sample values of an entry of class c (1..17).
inline Triple readSamples(BitReader& r, const DecoderState& state, std::int32_t c) {
    switch (c) {
    case 1: {
        const std::int8_t* g = state.grouping3[getBits(r, 5)];
        return {float(g[0]), float(g[1]), float(g[2])};
    }
    case 2: {
        const std::int8_t* g = state.grouping5[getBits(r, 7)];
        return {float(g[0]), float(g[1]), float(g[2])};
    }
    case 4: {
        const std::int16_t* g = state.grouping9[getBits(r, 10)];
        return {float(g[0]), float(g[1]), float(g[2])};
    }
    default:
        break;
    }
    const int bits = sampleBits[c];
    const int offset = (1 << (bits - 1)) - 1; // (levels - 1) / 2
    std::int32_t u0, u1, u2;
    if (bits <= 8) {
        ensureBits(r, 3 * bits);
        u0 = static_cast<std::int32_t>(takeBits(r, bits));
        u1 = static_cast<std::int32_t>(takeBits(r, bits));
        u2 = static_cast<std::int32_t>(takeBits(r, bits));
    } else if (bits <= 12) {
        ensureBits(r, 2 * bits);
        u0 = static_cast<std::int32_t>(takeBits(r, bits));
        u1 = static_cast<std::int32_t>(takeBits(r, bits));
        u2 = static_cast<std::int32_t>(getBits(r, bits));
    } else {
        u0 = static_cast<std::int32_t>(getBits(r, bits));
        u1 = static_cast<std::int32_t>(getBits(r, bits));
        u2 = static_cast<std::int32_t>(getBits(r, bits));
    }
    return {float(u0 - offset), float(u1 - offset), float(u2 - offset)};
}

// Compiles the frame's bit allocation into entryClass, entryScale and the dispatch list.
void readAllocation(DecoderState& state) {
    std::int32_t n = state.jointStereoBound;
    int i = 0;
    for (int g = 0; g < layer2AllocationGroups; ++g) {
        const int bits = layer2AllocationBits[g];
        for (int k = 0; k < state.groupSize[g]; ++k) {
            const std::int32_t c = state.groupClasses[g][getBits(state.bits, bits)];
            state.entryClass[i] = c;
            state.dispatchCode[i] = c;
            state.entryScale[i] = state.levelScale[c];
            // Above the bound both channels of the subband share this allocation. A pair never
            // starts at the last entry, so the dispatch walk always meets the end marker (only a
            // single-channel stream whose later frames claim joint stereo could ask for that).
            if (--n < 0 && i + 1 < state.entryCount) {
                state.entryClass[i + 1] = c;
                state.dispatchCode[i] = state.dispatchCode[i + 1] = c + sharedPair;
                state.entryScale[i + 1] = state.entryScale[i];
                ++i;
                ++k;
            }
            ++i;
        }
    }
    state.dispatchCode[state.entryCount] = dispatchEnd;
}

void readScaleFactors(DecoderState& state) {
    BitReader& r = state.bits;
    const int count = state.entryCount;
    for (int i = 0; i < count; ++i) {
        state.scfsi[i] =
            state.entryClass[i] != 0 ? static_cast<std::int32_t>(getBits(r, 2)) : scfsiNoAllocation;
    }
    state.scfsi[count] = scfsiEnd;

    auto scaled = [&state](int i) {
        return state.scaleFactorTable[getBits(state.bits, 6)] * state.entryScale[i];
    };
    float(&m)[3][layer2MaxEntries] = state.multiplier;
    for (int i = 0; state.scfsi[i] != scfsiEnd; ++i) {
        switch (state.scfsi[i]) {
        case 0:
            m[0][i] = scaled(i);
            m[1][i] = scaled(i);
            m[2][i] = scaled(i);
            break;
        case 1:
            m[0][i] = m[1][i] = scaled(i);
            m[2][i] = scaled(i);
            break;
        case 2:
            m[0][i] = m[1][i] = m[2][i] = scaled(i);
            break;
        case 3:
            m[0][i] = scaled(i);
            m[1][i] = m[2][i] = scaled(i);
            break;
        default: // no allocation: multipliers unused
            break;
        }
    }
}

// Decodes one granule (three time slots starting at `row`) of part p. `r` is a local copy of
// the frame's reader, so that it stays in registers while the samples are stored.
inline void readGranule(BitReader& r, const DecoderState& state, int p, float* row) {
    float* row1 = row + layer2SlotValues;
    float* row2 = row1 + layer2SlotValues;
    const float* m = state.multiplier[p];
    const std::int32_t* code = state.dispatchCode;
    for (int i = 0;;) {
        const std::int32_t d = code[i];
        if (d == 0) {
            row[i] = row1[i] = row2[i] = 0.0f;
            i += 1;
        } else if (d < sharedPair) {
            const Triple w = readSamples(r, state, d);
            row[i] = w.w0 * m[i];
            row1[i] = w.w1 * m[i];
            row2[i] = w.w2 * m[i];
            i += 1;
        } else if (d == sharedPair) {
            row[i] = row1[i] = row2[i] = 0.0f;
            row[i + 1] = row1[i + 1] = row2[i + 1] = 0.0f;
            i += 2;
        } else if (d < dispatchEnd) {
            const Triple w = readSamples(r, state, d - sharedPair);
            row[i] = w.w0 * m[i];
            row1[i] = w.w1 * m[i];
            row2[i] = w.w2 * m[i];
            row[i + 1] = w.w0 * m[i + 1];
            row1[i + 1] = w.w1 * m[i + 1];
            row2[i + 1] = w.w2 * m[i + 1];
            i += 2;
        } else {
            return;
        }
    }
}

} // namespace

bool readHeaderBits(DecoderState& state, const std::uint8_t* frame, std::int32_t available) {
    BitReader& r = state.bits;
    startBits(r, frame, frame + (available > 0 ? available : 0));
    if (getBits(r, 12) != syncWord) {
        return false;
    }
    getBits(r, 3); // ID and layer: the configured stream's are used
    const std::uint32_t protection = getBits(r, 1);
    getBits(r, 6); // bit-rate and sample-rate indices: ignored, the frame length is fixed
    state.paddingBytes = static_cast<std::int32_t>(getBits(r, 1));
    getBits(r, 1); // private bit
    state.jointStereoBound = jointStereoBoundTable[getBits(r, 4)];
    // The header's last four bits, plus the 16-bit CRC word (not verified) when protected.
    getBits(r, protection != 0 ? 4 : 20);
    return true;
}

DecoderStatus configureLayer2(DecoderState& state, const FrameHeader& header,
                              std::int32_t frameLength) {
    state.frameLength = frameLength;
    if (header.layer != Layer::II) {
        return DecoderStatus::UnsupportedLayer;
    }
    if (header.sampling_frequency == 3) {
        return DecoderStatus::ReservedSampleRate;
    }
    if (header.bitrate_index == 15) {
        return DecoderStatus::ForbiddenBitrate;
    }
    // The table choice leaves out exactly the pairs of bit rate and mode the standard forbids.
    const Layer2AllocationTable* table =
        selectLayer2Table(header.ID, header.sampling_frequency, header.bitrate_index, header.mode);
    if (table == nullptr) {
        return DecoderStatus::BitrateNotAllowedForMode;
    }
    std::int32_t sblimit = 0;
    for (int g = 0; g < layer2AllocationGroups; ++g) {
        state.groupSize[g] = table->subbands[g];
        for (int a = 0; a < 16; ++a) {
            state.groupClasses[g][a] = table->classes[g][a];
        }
        sblimit += table->subbands[g];
    }
    // Every coded subband is decoded: sblimit (at most 30) stays below subbandLimit (31).
    const std::int32_t rate = sampleRateHz(header);
    if (header.mode != modeSingleChannel) {
        for (auto& size : state.groupSize) {
            size *= 2;
        }
        state.entryCount = 2 * sblimit;
    } else {
        state.entryCount = sblimit;
    }
    finishOutputSetup(state, header, rate);
    return DecoderStatus::Ok;
}

FrameResult decodeLayer2Frame(DecoderState& state, const std::uint8_t* frame,
                              std::int32_t available, std::int16_t* pcm) {
    if (!readHeaderBits(state, frame, available)) {
        return {0, 0};
    }
    const FrameResult result{state.frameLength + state.paddingBytes, state.pcmBytesPerFrame};
    if (state.pcmBytesPerFrame == 0) {
        return result; // not configured for this stream: consumed, no PCM
    }
    readAllocation(state);
    readScaleFactors(state);
    BitReader reader = state.bits;
    for (int p = 0; p < partsPerFrame; ++p) {
        for (int q = 0; q < granulesPerPart; ++q) {
            const int slot = rowsPerGranule * (granulesPerPart * p + q);
            readGranule(reader, state, p, state.subbandSamples + layer2SlotValues * slot);
        }
    }
    state.bits = reader;
    state.synthesisEntry(state, state.subbandSamples, pcm, layer2Slots);
    return result;
}
