#include "source/ReadAheadFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

std::size_t readAt(std::FILE* file, long long at, std::uint8_t* out, std::size_t count) {
    // fseek takes a long, which has 32 bits on Windows: a farther offset must not wrap around.
    if (at > std::numeric_limits<long>::max() || std::fseek(file, long(at), SEEK_SET) != 0) {
        return 0;
    }
    return std::fread(out, 1, count, file);
}

} // namespace

std::size_t ReadAheadFile::read(std::FILE* file, long long at, std::uint8_t* out,
                                std::size_t count) {
    if (!file || at < 0 || count == 0) {
        return 0;
    }
    if (count > sizeof bytes) {
        return readAt(file, at, out, count); // larger than any window: straight from the file
    }
    const bool inside = at >= start && std::size_t(at - start) <= filled &&
                        filled - std::size_t(at - start) >= count;
    if (!inside) {
        // A window that ended at the end of the file is read again too: the file may have
        // grown since, and a short read must say what the file holds now.
        start = at;
        filled = readAt(file, at, bytes, sizeof bytes);
    }
    const std::size_t offset = std::size_t(at - start);
    const std::size_t copied = std::min(count, filled - offset);
    std::memcpy(out, bytes + offset, copied);
    return copied;
}
