#pragma once

#include <cstdint>

// Reads a frame most significant bit first through a 32-bit buffer that is refilled a byte at a
// time. It never loads a byte at or beyond `end` (the last byte the caller made readable); past
// it every bit reads as zero, so a damaged frame that asks for more bits than it holds cannot
// make the reader leave its buffer.
//
//   BitReader r;  startBits(r, frame, frame + available);
//   getBits(r, 12) == 0xFFF  // for bytes FF F? ..
struct BitReader {
    const std::uint8_t* next; // the next byte to load
    const std::uint8_t* end;  // one past the last readable byte
    std::uint32_t buffer;     // loaded bits not yet returned, right-aligned
    std::int32_t held;        // valid bits in buffer, 0..32
};

inline void startBits(BitReader& r, const std::uint8_t* frame, const std::uint8_t* end) {
    r.next = frame;
    r.end = end;
    r.buffer = 0;
    r.held = 0;
}

namespace bitreader_detail {
constexpr int refillTarget = 24; // load until more than this many bits are held

// Loads whole bytes until more than 24 bits are held (zero bytes beyond `end`).
inline void refill(BitReader& r) {
    if (r.end - r.next >= 4) {
        do {
            r.buffer = (r.buffer << 8) | *r.next++;
            r.held += 8;
        } while (r.held <= refillTarget);
        return;
    }
    do {
        const std::uint32_t byte = r.next < r.end ? *r.next : 0u;
        r.next += r.next < r.end ? 1 : 0;
        r.buffer = (r.buffer << 8) | byte;
        r.held += 8;
    } while (r.held <= refillTarget);
}

inline std::uint32_t lowBits(std::uint32_t value, int count) {
    return count == 0 ? 0u : value & (0xFFFFFFFFu >> (32 - count));
}
} // namespace bitreader_detail

// The next n bits (n = 1..20) as an unsigned number.
inline std::uint32_t getBits(BitReader& r, int n) {
    if (r.held < n) {
        bitreader_detail::refill(r);
    }
    r.held -= n;
    const std::uint32_t value = r.buffer >> r.held;
    r.buffer = bitreader_detail::lowBits(r.buffer, r.held);
    return value;
}

// Makes sure at least `n` bits (n <= 24) are held, so that the next reads of n bits in total can
// use takeBits. Loads bytes exactly as getBits would.
inline void ensureBits(BitReader& r, int n) {
    if (r.held < n) {
        bitreader_detail::refill(r);
    }
}

// The next n bits, when ensureBits has made them available.
inline std::uint32_t takeBits(BitReader& r, int n) {
    r.held -= n;
    const std::uint32_t value = r.buffer >> r.held;
    r.buffer = bitreader_detail::lowBits(r.buffer, r.held);
    return value;
}

// Discards n bits (n >= 0), passing over whole bytes without loading them.
void skipBits(BitReader& r, int n);
