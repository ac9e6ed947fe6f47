/*
 * Recognises, reads and encodes the fixed-size trailer that ends a wrapped player file, and loads
 * a bitmap stored at a given place in a file. Recognition seeks back from the end and compares
 * eight bytes; reading the fields carries on from where that comparison stopped. Functions given
 * an open file move its position without restoring it and leave closing to the caller.
 */
#include "source/ContainerTrailer.h"

#include "source/FileOpen.h"

#include <cstring>

namespace {

constexpr int kBmpFileHeaderBytes = 14;

std::uint32_t readLittleEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

void writeLittleEndian32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

} // namespace

std::FILE* openRegularFile(const char* path) {
    if (!isRegularFile(path)) {
        return nullptr;
    }
    return openFile(path, "rb");
}

long long fileSizeOf(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) {
        return -1;
    }
    return std::ftell(file);
}

bool isWrappedPlayerFile(std::FILE* file) {
    // A file shorter than the trailer makes this seek fail, so it counts as not wrapped.
    if (std::fseek(file, -ContainerTrailer::kSize, SEEK_END) != 0) {
        return false;
    }
    char magic[8];
    if (std::fread(magic, 1, 8, file) != 8) {
        return false;
    }
    return std::memcmp(magic, ContainerTrailer::kMagic, 8) == 0;
}

bool isWrappedPlayerFile(const char* path) {
    std::FILE* file = openRegularFile(path);
    if (!file) {
        return false;
    }
    const bool wrapped = isWrappedPlayerFile(file);
    std::fclose(file);
    return wrapped;
}

bool readContainerTrailer(std::FILE* file, ContainerTrailer& trailer) {
    if (!isWrappedPlayerFile(file)) {
        return false;
    }
    // Twelve 4-byte fields, read straight after the eight magic bytes, where the check left the
    // position. The trailer is filled only once all 48 bytes are in, so a failed read leaves it
    // untouched.
    std::uint8_t numbers[48];
    if (std::fread(numbers, 1, sizeof numbers, file) != sizeof numbers) {
        return false;
    }
    // This order is the file layout and must match the list in encodeContainerTrailer.
    std::uint32_t* fields[12] = {
        &trailer.mp3Offset,      &trailer.mp3Length,          &trailer.backgroundOffset,
        &trailer.backgroundSize, &trailer.controlSheetOffset, &trailer.controlSheetSize,
        &trailer.scrollOffset,   &trailer.scrollLength,       &trailer.infoOffset,
        &trailer.infoLength,     &trailer.linkOffset,         &trailer.linkLength};
    for (int i = 0; i < 12; ++i) {
        *fields[i] = readLittleEndian32(numbers + 4 * i);
    }
    return true;
}

void encodeContainerTrailer(const ContainerTrailer& trailer,
                            std::uint8_t out[ContainerTrailer::kSize]) {
    // The magic and the fields fill 56 bytes; whatever remains up to kSize stays zero.
    std::memset(out, 0, ContainerTrailer::kSize);
    std::memcpy(out, ContainerTrailer::kMagic, 8);
    const std::uint32_t fields[12] = {
        trailer.mp3Offset,      trailer.mp3Length,          trailer.backgroundOffset,
        trailer.backgroundSize, trailer.controlSheetOffset, trailer.controlSheetSize,
        trailer.scrollOffset,   trailer.scrollLength,       trailer.infoOffset,
        trailer.infoLength,     trailer.linkOffset,         trailer.linkLength};
    for (int i = 0; i < 12; ++i) {
        writeLittleEndian32(out + 8 + 4 * i, fields[i]);
    }
}

// Returns the bitmap without its 14-byte file header; empty on failure, and also for a size of
// exactly 14. The bounds sum is 64-bit: offset 4294967290 plus size 20 gives 4294967310, where 32
// bits would wrap to 14 and pass.
std::vector<std::uint8_t> readSkinBitmap(std::FILE* file, std::uint32_t offset, std::uint32_t size,
                                         long long fileSize) {
    // The sizes come from the file: nothing is allocated beyond what the file really holds.
    if (size < kBmpFileHeaderBytes || (long long)offset + size > fileSize) {
        return {};
    }
    if (std::fseek(file, long(offset), SEEK_SET) != 0) {
        return {};
    }
    std::uint8_t fileHeader[kBmpFileHeaderBytes];
    if (std::fread(fileHeader, 1, kBmpFileHeaderBytes, file) != kBmpFileHeaderBytes ||
        fileHeader[0] != 'B' || fileHeader[1] != 'M') {
        return {};
    }
    std::vector<std::uint8_t> dib(size - kBmpFileHeaderBytes);
    if (std::fread(dib.data(), 1, dib.size(), file) != dib.size()) {
        return {};
    }
    return dib;
}
