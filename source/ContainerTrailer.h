#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// The last 76 bytes of a wrapped player file (the player's executable with an MP3 region, two
// skin bitmaps and three texts appended). Numbers are 32-bit little-endian; offsets are absolute.
struct ContainerTrailer {
    static constexpr int kSize = 76;
    static constexpr char kMagic[8] = {'T', 'u', 'n', 'p', 'a', 'k', 'V', '2'};

    std::uint32_t mp3Offset = 0;
    std::uint32_t mp3Length = 0;
    std::uint32_t backgroundOffset = 0;   // background bitmap, a whole BMP file
    std::uint32_t backgroundSize = 0;     // 14-byte file header included
    std::uint32_t controlSheetOffset = 0; // control sheet bitmap
    std::uint32_t controlSheetSize = 0;
    std::uint32_t scrollOffset = 0; // texts: 8-bit characters, no terminator
    std::uint32_t scrollLength = 0;
    std::uint32_t infoOffset = 0;
    std::uint32_t infoLength = 0;
    std::uint32_t linkOffset = 0;
    std::uint32_t linkLength = 0;
    // Bytes 56..75 of the trailer are not interpreted.
};

// Opens `path` for binary reading when it names a regular file (or a link to one); null
// otherwise. A FIFO or device would make the open or the first read wait forever.
std::FILE* openRegularFile(const char* path);

// Size of an open file in bytes (moves the file position), or -1.
long long fileSizeOf(std::FILE* file);

// True when the 8 bytes at 76 before the end read "TunpakV2", whatever the file's name.
bool isWrappedPlayerFile(std::FILE* file);
bool isWrappedPlayerFile(const char* path);

// Reads the twelve numbers after the magic; false when the file is not a wrapped player file.
bool readContainerTrailer(std::FILE* file, ContainerTrailer& trailer);

// The 76 trailer bytes for `trailer` (magic, numbers, 20 zero bytes).
void encodeContainerTrailer(const ContainerTrailer& trailer,
                            std::uint8_t out[ContainerTrailer::kSize]);

// The packed device-independent bitmap (what follows the 14-byte "BM" file header) of the BMP
// file stored at `offset` with `size` bytes, or an empty block when it is not a "BM" file, is
// shorter than its header, or would reach past the end of the file (`fileSize` bytes).
std::vector<std::uint8_t> readSkinBitmap(std::FILE* file, std::uint32_t offset, std::uint32_t size,
                                         long long fileSize);
