#include "source/WrappedExtras.h"

#include "source/ContainerTrailer.h"

#include <algorithm>

namespace {

// Reads up to `limit` bytes at `offset` as a NUL-terminated text into `out` (room for limit + 1),
// never past the end of the file.
void readText(std::FILE* file, long long fileSize, std::uint32_t offset, std::uint32_t length,
              char* out, std::uint32_t limit) {
    std::uint32_t count = std::min(length, limit);
    const long long available = fileSize - (long long)offset;
    if (available <= 0) {
        count = 0;
    } else if ((long long)count > available) {
        count = std::uint32_t(available);
    }
    std::size_t read = 0;
    if (count > 0 && std::fseek(file, long(offset), SEEK_SET) == 0) {
        read = std::fread(out, 1, count, file);
    }
    out[read] = '\0';
}

} // namespace

void WrappedExtras::read(std::FILE* file, const ContainerTrailer& trailer, long long fileSize) {
    storedBackgroundBitmap =
        readSkinBitmap(file, trailer.backgroundOffset, trailer.backgroundSize, fileSize);
    storedControlSheetBitmap =
        readSkinBitmap(file, trailer.controlSheetOffset, trailer.controlSheetSize, fileSize);

    // The scroll text has no field of its own: the file size bounds it.
    const long long scrollAvailable = std::max(0ll, fileSize - (long long)trailer.scrollOffset);
    const auto scrollBytes =
        std::uint32_t(std::min<long long>(trailer.scrollLength, scrollAvailable));
    storedScrollText = std::make_unique<char[]>(std::size_t(scrollBytes) + 1);
    readText(file, fileSize, trailer.scrollOffset, scrollBytes, storedScrollText.get(),
             scrollBytes);
    readText(file, fileSize, trailer.infoOffset, trailer.infoLength, storedInfoText,
             kInfoTextCapacity - 1);
    readText(file, fileSize, trailer.linkOffset, trailer.linkLength, storedLinkText,
             kLinkTextCapacity - 1);
}
