#pragma once

#include "source/tags/TagInput.h"

#include <cstdint>

// Reads an ID3v2 tag's body from front to back, undoing the tag-wide unsynchronisation of
// ID3v2.2 and 2.3 on the way (a 0x00 after every 0xFF was inserted by the writer and is
// dropped), so that frame headers and sizes are read as they were written. Never reads outside
// [begin, end) of the input. Reads without unsynchronisation go straight to the input.
class TagCursor {
  public:
    TagCursor(TagInput& input, std::uint64_t begin, std::uint64_t end, bool unsynchronised);
    TagCursor(const TagCursor&) = delete;
    TagCursor& operator=(const TagCursor&) = delete;

    // Up to `count` bytes as written into `out`; how many there were before the end.
    std::size_t read(std::uint8_t* out, std::size_t count);
    // Steps over `count` bytes as written; false when the end came first.
    bool skip(std::uint64_t count);

    // Offset in the input of the next byte to read.
    std::uint64_t position() const { return nextOffset; }
    // Bytes of the input left before the end: as many as, or more than, are left to read.
    std::uint64_t rawRemaining() const { return end - nextOffset; }

  private:
    bool nextByte(std::uint8_t& byte);

    TagInput& input;
    std::uint64_t nextOffset;
    std::uint64_t end;
    bool unsynchronised;
    bool afterFF = false;
    // Bytes at [chunkStart, chunkStart + chunkBytes) of the input, for byte-wise reading.
    std::uint64_t chunkStart = 0;
    std::size_t chunkBytes = 0;
    std::uint8_t chunk[4096] = {};
};
