#pragma once

#include <cstdint>

struct DecoderState;
struct FrameHeader;

// The cutoff every decoder is configured with: at most 31 of the 32 subbands are decoded.
inline constexpr std::int32_t decoderCutoffHz = 24000;

// Subbands to decode for the fixed 24000 Hz cutoff: min((24000 * 64 + rate / 2) / rate, 31).
// 31 at every rate from 16000 to 48000 Hz.
std::int32_t subbandLimit(std::int32_t sampleRate);

// The last steps of the Layer II configuration: channels and synthesis entry, the published
// OutputFormat, cleared subband samples and a fresh synthesis.
void finishOutputSetup(DecoderState& state, const FrameHeader& header, std::int32_t sampleRate);
