#pragma once

#include "source/ReadAheadFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

// Capacity of a path, terminator included (the platform's path limit).
inline constexpr int kPathCapacity = 4096;
// The longest frame the standard allows (Layer II at 384 kbit/s and 32 kHz, padding left out;
// free format goes no further)...
inline constexpr int kMaxFrameBytes = 1728;
// ...plus a padding byte: every frame of a stream fits in one frame window.
inline constexpr int kFrameWindowBytes = kMaxFrameBytes + 1;

// The open track's file and where its MP3 data lies in it (the region: the whole of a plain
// file, a part of a wrapped player file). The stream is read through peek and skip, which keep
// a position of their own, a read-ahead window at a time.
class TrackFile {
  public:
    TrackFile() = default;
    ~TrackFile();
    TrackFile(const TrackFile&) = delete;
    TrackFile& operator=(const TrackFile&) = delete;

    // Opens `path` for reading (regular files only); the region is the whole file until
    // setRegion. False, with path() empty, when it cannot be opened.
    bool open(const char* path);
    void close();

    const char* path() const { return filePath; } // empty until a file has been opened
    std::FILE* handle() const { return file; }
    std::uint32_t regionOffset() const { return regionStart; }
    std::uint32_t regionLength() const { return regionBytes; }
    long long regionEnd() const { return (long long)regionStart + regionBytes; }
    // A new region, with no tags at its end.
    void setRegion(std::uint32_t offset, std::uint32_t length);
    // Where the audio ends: the region's end before the APE and ID3v1 tags there, which are not
    // read as frames.
    long long audioEnd() const { return regionEnd() - trailingTagBytes; }
    void setTrailingTagBytes(std::uint32_t bytes) {
        trailingTagBytes = std::min(bytes, regionBytes);
    }

    // Back to the start of the region, past an ID3v2 tag (of any version) that the region holds
    // whole; of one that claims more, only its header is passed.
    void rewind();
    // Reads `count` bytes at the current position without moving it. 0 when they would reach
    // past the end of the audio; otherwise the count read.
    int peek(std::uint8_t* buffer, int count);
    // Moves the position by `count` bytes (negative moves back; never before the file's start).
    void skip(long count);
    // Moves to the absolute file offset `offset` (a negative one is ignored).
    void moveTo(long long offset);
    // Absolute file offset of the next byte peek reads; -1 with no file.
    long long position() const;
    // Moves forward to the next candidate frame sync (never the byte at the current position);
    // false when the audio ends first.
    bool resync();
    // The bytes at `offset` through the read-ahead window, whatever the position and region.
    std::size_t readAt(long long offset, std::uint8_t* out, std::size_t count);
    // A read inside the region came back short since the open: the file was cut or failed.
    bool readFailed() const { return shortRead; }

  private:
    char filePath[kPathCapacity] = {};
    std::FILE* file = nullptr;
    std::uint32_t regionStart = 0;
    std::uint32_t regionBytes = 0; // an ID3v2 tag at the region's start included
    std::uint32_t trailingTagBytes = 0;
    long long readPosition = 0;
    bool shortRead = false;
    ReadAheadFile readAhead;
    std::uint8_t resyncWindow[kFrameWindowBytes] = {};
};
