/*
 * Walks a range of the input in one of two modes. Plain reads and skips work on offsets directly;
 * unsynchronised ones pass through nextByte, which serves bytes from a buffered chunk, and drop
 * the inserted zeros.
 */
#include "source/tags/TagCursor.h"

#include <algorithm>

// Raising `end` to at least `begin` keeps `end - nextOffset` from wrapping.
TagCursor::TagCursor(TagInput& tagInput, std::uint64_t begin, std::uint64_t limit, bool undoSync)
    : input(tagInput), nextOffset(begin), end(std::max(begin, limit)), unsynchronised(undoSync) {}

bool TagCursor::nextByte(std::uint8_t& byte) {
    if (nextOffset >= end) {
        return false;
    }
    if (nextOffset < chunkStart || nextOffset >= chunkStart + chunkBytes) {
        chunkStart = nextOffset;
        chunkBytes =
            input.readAt(nextOffset, chunk,
                         std::size_t(std::min<std::uint64_t>(sizeof chunk, end - nextOffset)));
        if (chunkBytes == 0) {
            end = nextOffset; // the input ends before the tag says
            return false;
        }
    }
    byte = chunk[nextOffset - chunkStart];
    ++nextOffset;
    return true;
}

std::size_t TagCursor::read(std::uint8_t* out, std::size_t count) {
    if (!unsynchronised) {
        const std::size_t n = input.readAt(
            nextOffset, out, std::size_t(std::min<std::uint64_t>(count, end - nextOffset)));
        nextOffset += n;
        return n;
    }
    std::size_t n = 0;
    std::uint8_t byte = 0;
    while (n < count && nextByte(byte)) {
        // `afterFF` outlives the call, so a zero that opens the next read is still dropped. FF 00
        // 00 reads as FF 00: only the first zero goes.
        if (afterFF && byte == 0) {
            afterFF = false;
            continue; // the writer's inserted zero
        }
        afterFF = byte == 0xFF;
        out[n++] = byte;
    }
    return n;
}

bool TagCursor::skip(std::uint64_t count) {
    if (!unsynchronised) {
        if (count > end - nextOffset) {
            nextOffset = end;
            return false;
        }
        nextOffset += count;
        return true;
    }
    std::uint8_t byte = 0;
    // Inserted zeros do not count towards `count`, so the bytes must be read to be skipped.
    while (count > 0) {
        if (read(&byte, 1) != 1) {
            return false;
        }
        --count;
    }
    return true;
}
