#pragma once

#include "decoder/BitReader.h"
#include "decoder/Decoder.h"
#include "decoder/layer3/Layer3State.h"
#include "decoder/synthesis/Synthesis.h"
#include "decoder/synthesis/SynthesisState.h"

#include <cstdint>

// The decoder's internals: only decoder/ (and its tests) read this record's fields; everyone else
// holds it through decoder/Decoder.h.

// A layer's frame decoder: `available` bytes may be read from `frame`, never more.
using FrameDecoder = FrameResult (*)(DecoderState& state, const std::uint8_t* frame,
                                     std::int32_t available, std::int16_t* pcm);

inline constexpr int layer2MaxEntries = 64; // 32 subbands x 2 channels
inline constexpr int layer2Slots = 36;      // time slots of one Layer II frame
inline constexpr int layer2SlotValues = 64; // values per slot: entry e at index e
inline constexpr int layer2ClassCount = 18; // quantisation classes 0..17
inline constexpr int layer2AllocationGroups = 4;

// The whole decoder: one fixed-size record with no pointers to memory of its own, held by its
// owner (createDecoderState). resetDecoder zeroes all of it; configureDecoder prepares it for one
// stream.
struct DecoderState {
    // Configuration.
    FrameDecoder frameDecoder;
    SynthesisEntry synthesisEntry; // synthesizeMono or synthesizeStereo (Layer II)
    std::int32_t frameLength;      // bytes without padding, as configured
    std::int32_t pcmBytesPerFrame; // PCM bytes of one Layer II frame
    OutputFormat output;
    std::int32_t entryCount; // Layer II entries coded per frame
    bool tablesPending;      // the common tables must be built before use

    // The frame being decoded.
    std::int32_t paddingBytes;     // 0 or 1
    std::int32_t jointStereoBound; // leading entries coded independently

    BitReader bits;

    // Common tables.
    float levelScale[layer2ClassCount]; // 2 / levels of each class
    float scaleFactorTable[64];         // 65536 * 2^(-k/3)
    std::int8_t grouping3[32][3];       // 5-bit grouped codes, base-3 digits - 1
    std::int8_t grouping5[128][3];      // 7-bit grouped codes, base-5 digits - 2
    std::int16_t grouping9[1024][3];    // 10-bit grouped codes, base-9 digits - 4

    // The stream's Layer II allocation table.
    std::int32_t groupSize[layer2AllocationGroups];        // entries per group
    std::int32_t groupClasses[layer2AllocationGroups][16]; // class per allocation value

    // Per-entry working arrays, rebuilt by every Layer II frame.
    std::int32_t entryClass[layer2MaxEntries];
    std::int32_t dispatchCode[layer2MaxEntries + 1]; // ends with the end marker
    float entryScale[layer2MaxEntries];
    std::int32_t scfsi[layer2MaxEntries + 1]; // ends with the end marker
    float multiplier[3][layer2MaxEntries];    // [part][entry]

    // 36 time slots of 64 values; entry e of slot t at 64 * t + e. Layer II only.
    alignas(32) float subbandSamples[layer2Slots * layer2SlotValues];

    Layer3State layer3;
    SynthesisState synthesis;
};
