// A mutator that knows the wrapped player file's trailer: most mutations are libFuzzer's own, the
// rest set one trailer number to a value that matters (inside the file, at its end, just past
// it, near 4 GiB, zero) or append a trailer to a plain input. Byte-level mutation alone rarely
// turns a seed's offsets into such values.
#include "source/ContainerTrailer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

// One mutation in this many touches the trailer.
constexpr unsigned kTrailerMutationOdds = 4;
constexpr int kTrailerNumbers = 12;

void writeLittleEndian32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = std::uint8_t(v >> (8 * i));
    }
}

std::uint32_t readLittleEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint32_t interestingNumber(std::minstd_rand& random, std::uint32_t fileSize,
                                std::uint32_t current) {
    switch (random() % 7) {
    case 0:
        return std::uint32_t(random() % (fileSize + 1)); // inside the file
    case 1:
        return fileSize - ContainerTrailer::kSize + std::uint32_t(random() % 3) - 1; // the trailer
    case 2:
        return fileSize + std::uint32_t(random() % 3) - 1; // the end of the file
    case 3:
        return 0xFFFFFFFFu - std::uint32_t(random() % 256); // near 4 GiB
    case 4:
        return 0;
    case 5:
        return current + std::uint32_t(random() % 33) - 16; // a small step
    default:
        return std::uint32_t(random() % 64);
    }
}

bool hasTrailer(const std::uint8_t* data, std::size_t size) {
    return size >= std::size_t(ContainerTrailer::kSize) &&
           std::memcmp(data + size - ContainerTrailer::kSize, ContainerTrailer::kMagic, 8) == 0;
}

} // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
    std::minstd_rand random(seed);
    if (random() % kTrailerMutationOdds != 0) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    if (hasTrailer(data, size)) {
        std::uint8_t* numbers = data + size - ContainerTrailer::kSize + 8;
        const int field = int(random() % kTrailerNumbers);
        std::uint8_t* p = numbers + 4 * field;
        writeLittleEndian32(p,
                            interestingNumber(random, std::uint32_t(size), readLittleEndian32(p)));
        return size;
    }
    if (size + ContainerTrailer::kSize > maxSize) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    // Wrap the input: its first part becomes the MP3 region, the rest blocks and texts.
    ContainerTrailer trailer;
    const auto body = std::uint32_t(size);
    trailer.mp3Offset = 0;
    trailer.mp3Length = body;
    std::uint32_t* others[] = {&trailer.backgroundOffset,   &trailer.backgroundSize,
                               &trailer.controlSheetOffset, &trailer.controlSheetSize,
                               &trailer.scrollOffset,       &trailer.scrollLength,
                               &trailer.infoOffset,         &trailer.infoLength,
                               &trailer.linkOffset,         &trailer.linkLength};
    for (std::uint32_t* number : others) {
        *number = body == 0 ? 0 : std::uint32_t(random() % body);
    }
    encodeContainerTrailer(trailer, data + size);
    return size + ContainerTrailer::kSize;
}
