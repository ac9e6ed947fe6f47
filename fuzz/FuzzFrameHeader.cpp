// The frame header parser, the free-format length search, the header search and the Xing
// header on raw bytes. Each call gets exactly the input's bytes, so any read past them is caught.
#include "decoder/FrameHeader.h"
#include "fuzz/FuzzHarness.h"
#include "source/XingInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

void fuzzOne(fuzz::Bytes input) {
    // An exact copy on the heap: the sanitizer sees the block's true end.
    const auto size = std::int32_t(std::min<std::size_t>(input.size(), 1 << 20));
    auto bytes = std::make_unique<std::uint8_t[]>(std::size_t(size));
    if (size > 0) {
        std::memcpy(bytes.get(), input.data(), std::size_t(size));
    }
    const std::uint8_t* data = bytes.get();

    FrameHeader header;
    const std::int32_t length = parseFrameHeader(data, size, header);
    fuzz::expect(length == 0 || header.syncKind != 0, "a length needs a sync");
    // A free-format length is the distance to a following header inside the searched bytes.
    fuzz::expect(length < kFreeFormatSearchBytes || header.bitrate_index != 0,
                 "free-format search bound");
    fuzz::expect(header.layer != Layer::Reserved || length == 0,
                 "the reserved layer has no length");

    std::int32_t bitrate = -1;
    const std::int32_t again = parseFrameHeaderAndBitrate(data, size, header, bitrate);
    fuzz::expect(again == length, "both parses agree");
    fuzz::expect(bitrate >= 0, "bit rates are not negative");
    fuzz::expect(length != 0 || bitrate == 0, "no length, no bit rate");

    std::int32_t skipped = -1;
    const std::int32_t found = findFrameHeader(data, size, header, bitrate, skipped);
    if (found != 0) {
        fuzz::expect(skipped >= 0 && skipped <= size - 2, "the sync lies in the block");
    }
    const std::int32_t freeLength = freeFormatFrameLength(data, size);
    fuzz::expect(freeLength >= 0 && freeLength < std::max(size, 1),
                 "free-format lengths are bounded");

    XingInfo xing;
    if (readXingHeader(data, size, xing)) {
        fuzz::expect(xing.quality == -1 || (xing.flags & XingInfo::kQualityFlag),
                     "quality only with its flag");
    }
    if (size >= 108) {
        // The table of contents and a region size from the input; the percentage from a frame
        // index and count, as seeking computes it.
        const std::uint32_t regionBytes = fuzz::readLittleEndian32(data + 100);
        const std::uint32_t index = fuzz::readLittleEndian32(data + 104);
        const std::uint32_t frames = std::max(1u, xing.frames);
        const float percent = float(double(index) * 100.0 / double(frames));
        const std::uint32_t offset = xingSeekOffset(data, regionBytes, percent);
        fuzz::expect(offset <= regionBytes, "a table position lies in the region");
        fuzz::expect(xingSeekOffset(data, regionBytes, std::nanf("")) <= regionBytes,
                     "not a number counts as the start");
    }
}
