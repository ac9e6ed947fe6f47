#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Bytes a ReadAheadFile holds: a five-minute track at 128 kbit/s is read in about 75 reads.
inline constexpr int kReadAheadBytes = 64 * 1024;

// The bytes of a file from some offset on, kept in the object so that reading a stream frame by
// frame costs one seek and one read per window instead of per frame. A read is served from the
// window when its whole range lies inside; otherwise the window is refilled from the read's
// offset. The window remembers offsets, not the file's position: whoever moves or reads the
// file directly leaves it valid. A file replaced by another needs invalidate().
//
//   ReadAheadFile ahead;
//   std::uint8_t frame[1441];
//   ahead.read(file, 417, frame, sizeof frame); // one fseek and one fread of 64 KiB
//   ahead.read(file, 834, frame, sizeof frame); // a copy, no call on the file
class ReadAheadFile {
  public:
    // Copies the `count` bytes at file offset `at` into `out` and returns how many there were:
    // fewer when the file ends first, 0 when `at` is negative or the file cannot be read there.
    std::size_t read(std::FILE* file, long long at, std::uint8_t* out, std::size_t count);
    // Forgets the window; the next read goes to the file.
    void invalidate() { filled = 0; }

    // The window's extent (for tests).
    long long windowStart() const { return start; }
    std::size_t windowBytes() const { return filled; }

  private:
    long long start = 0;    // file offset of bytes[0]
    std::size_t filled = 0; // bytes of the window read from the file
    std::uint8_t bytes[kReadAheadBytes] = {};
};
