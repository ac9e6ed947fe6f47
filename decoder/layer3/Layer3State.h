#pragma once

#include <cstdint>

struct DecoderState;
struct FrameResult;

// Placeholder, filled in by Layer III: everything Layer III keeps between frames.
struct Layer3State {
    FrameResult (*frameDecoder)(DecoderState&, const std::uint8_t*, std::int32_t,
                                std::int16_t*) = nullptr;
};
