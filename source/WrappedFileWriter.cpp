/*
 * Assembles a wrapped player file in memory and writes it out in one go. Each block is appended to
 * one buffer, and the offset where it landed goes into a trailer that is encoded and appended
 * last, once every offset is known. An empty buffer is the sign of failure between the building
 * and the writing step.
 */
#include "source/WrappedFileWriter.h"

#include "source/ContainerTrailer.h"
#include "source/FileOpen.h"

#include <cstdint>
#include <cstdio>

namespace {

// Appends `block` and returns its offset.
std::uint32_t append(std::vector<unsigned char>& out, const unsigned char* data, std::size_t size) {
    // Taken before the insert, while the size is still the position where the block will begin.
    // The cast loses nothing because the caller has checked the total.
    const auto offset = std::uint32_t(out.size());
    out.insert(out.end(), data, data + size);
    return offset;
}

} // namespace

std::vector<unsigned char> buildWrappedFile(const WrappedFileContents& c) {
    const unsigned long long total = (unsigned long long)c.player.size() + c.mp3.size() +
                                     c.backgroundBitmap.size() + c.controlSheetBitmap.size() +
                                     c.scrollText.size() + c.infoText.size() + c.linkText.size() +
                                     ContainerTrailer::kSize;
    // Checking the total once covers each offset and length cast below. A successful result is
    // never empty, since it holds at least the trailer.
    if (total > 0xFFFFFFFFull) {
        return {};
    }
    std::vector<unsigned char> out;
    out.reserve(std::size_t(total));
    out.insert(out.end(), c.player.begin(), c.player.end());
    ContainerTrailer t;
    t.mp3Offset = append(out, c.mp3.data(), c.mp3.size());
    t.mp3Length = std::uint32_t(c.mp3.size());
    if (!c.backgroundBitmap.empty()) {
        t.backgroundOffset = append(out, c.backgroundBitmap.data(), c.backgroundBitmap.size());
        t.backgroundSize = std::uint32_t(c.backgroundBitmap.size());
    }
    if (!c.controlSheetBitmap.empty()) {
        t.controlSheetOffset =
            append(out, c.controlSheetBitmap.data(), c.controlSheetBitmap.size());
        t.controlSheetSize = std::uint32_t(c.controlSheetBitmap.size());
    }
    // Unlike the bitmaps, an empty text still records an offset: the current end of the buffer,
    // with length 0.
    auto text = [&](const std::string& s, std::uint32_t& offset, std::uint32_t& length) {
        offset = append(out, reinterpret_cast<const unsigned char*>(s.data()), s.size());
        length = std::uint32_t(s.size());
    };
    text(c.scrollText, t.scrollOffset, t.scrollLength);
    text(c.infoText, t.infoOffset, t.infoLength);
    text(c.linkText, t.linkOffset, t.linkLength);
    std::uint8_t trailer[ContainerTrailer::kSize];
    encodeContainerTrailer(t, trailer);
    append(out, trailer, sizeof trailer);
    return out;
}

bool writeWrappedFile(const WrappedFileContents& contents, const char* path, std::string& error) {
    const std::vector<unsigned char> bytes = buildWrappedFile(contents);
    if (bytes.empty()) {
        error = "the blocks do not fit in a file of 4 GiB";
        return false;
    }
    // Opened only after the build has succeeded, because "wb" truncates a file already at the
    // path.
    std::FILE* file = openFile(path, "wb");
    if (!file) {
        error = std::string("cannot create ") + path;
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes buffered bytes, so a full disk may show up only here. The file is closed
    // even after a short write.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = std::string("cannot write ") + path;
        return false;
    }
    return true;
}
