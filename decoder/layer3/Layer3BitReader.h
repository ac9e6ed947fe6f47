#pragma once

#include "decoder/layer3/Layer3State.h"

#include <cstdint>

// Operations of the reservoir bit reader. Bits are MSB first. Refills load whole bytes until more
// than 24 bits are held; past `limit` zero bytes are loaded (the position still advances, so the
// overrun checks see it). Only the low `held` bits of the buffer count: extractions mask, so the
// bits above need no clearing.

inline void readerStart(Layer3BitReader& r, const std::uint8_t* data, std::int32_t limit,
                        std::int32_t at) {
    r.data = data;
    r.limit = limit;
    r.buffer = 0;
    r.held = 0;
    r.next = at;
    r.start = at;
}

inline void readerFill(Layer3BitReader& r) {
    if (r.held > 24)
        return;
    // The bytes needed to hold more than 24 bits: 1 to 4.
    const std::int32_t count = (24 - r.held) / 8 + 1;
    if (r.next >= 0 && r.next + 4 <= r.limit) {
        const std::uint8_t* p = r.data + r.next;
        const std::uint32_t word = static_cast<std::uint32_t>(p[0]) << 24 |
                                   static_cast<std::uint32_t>(p[1]) << 16 |
                                   static_cast<std::uint32_t>(p[2]) << 8 | p[3];
        r.buffer = (r.buffer << (8 * count)) | (word >> (32 - 8 * count));
        r.next += count;
        r.held += 8 * count;
        return;
    }
    while (r.held <= 24) {
        const std::uint64_t byte = r.next < r.limit ? r.data[r.next] : 0u;
        ++r.next;
        r.buffer = (r.buffer << 8) | byte;
        r.held += 8;
    }
}

// The top n (0..32) held bits, not consumed.
inline std::uint32_t readerTop(const Layer3BitReader& r, std::int32_t n) {
    return static_cast<std::uint32_t>((r.buffer >> (r.held - n)) & ((std::uint64_t{1} << n) - 1));
}

// n = 0..20.
inline std::uint32_t readerGetBits(Layer3BitReader& r, std::int32_t n) {
    if (n == 0)
        return 0;
    if (r.held < n)
        readerFill(r);
    const std::uint32_t value = readerTop(r, n);
    r.held -= n;
    return value;
}

// The escape bits of a big value: loads when fewer than n + 2 bits are held, so that the sign bit
// that follows is always held.
inline std::uint32_t readerGetLinbits(Layer3BitReader& r, std::int32_t n) {
    if (r.held < n + 2)
        readerFill(r);
    const std::uint32_t value = readerTop(r, n);
    r.held -= n;
    return value;
}

// Top held bit, without loading (the refill rules guarantee it is held).
inline std::uint32_t readerSignBit(Layer3BitReader& r) {
    if (r.held <= 0)
        return 0; // unreachable under the refill rules; keeps the shift defined
    r.held -= 1;
    return static_cast<std::uint32_t>(r.buffer >> r.held) & 1u;
}

inline std::int32_t readerBitsUsed(const Layer3BitReader& r) {
    return 8 * (r.next - r.start) - r.held;
}

inline bool readerOverrun(const Layer3BitReader& r) {
    return r.next > r.end;
}
