/*
 * Parses a VBRI header from the first frame of a stream and maps frame numbers to byte offsets
 * with its table. The parser turns the stored segment sizes into running totals, so the lookup
 * needs only one division and two neighbouring entries, not a walk over the table.
 */
#include "source/VbriInfo.h"

#include <algorithm>
#include <cstring>

namespace {

std::uint32_t readBigEndian(const std::uint8_t* p, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

// Fixed fields from the tag through the frames an entry covers.
constexpr std::int32_t kFixedBytes = 26;

} // namespace

bool readVbriHeader(const std::uint8_t* frameBytes, std::int32_t available, VbriInfo& vbri) {
    vbri = VbriInfo{};
    const std::uint8_t* p = frameBytes + kVbriTagOffset;
    if (available < kVbriTagOffset + kFixedBytes || std::memcmp(p, "VBRI", 4) != 0) {
        return false;
    }
    vbri.version = std::uint16_t(readBigEndian(p + 4, 2));
    vbri.delay = std::uint16_t(readBigEndian(p + 6, 2));
    vbri.quality = std::uint16_t(readBigEndian(p + 8, 2));
    vbri.bytes = readBigEndian(p + 10, 4);
    vbri.frames = readBigEndian(p + 14, 4);
    const std::int32_t entries = std::int32_t(readBigEndian(p + 18, 2));
    const std::uint32_t scale = readBigEndian(p + 20, 2);
    const std::int32_t entryBytes = std::int32_t(readBigEndian(p + 22, 2));
    vbri.framesPerEntry = std::uint16_t(readBigEndian(p + 24, 2));
    // The table is used only when it is whole inside the frame and says something.
    const std::int32_t tableAt = kVbriTagOffset + kFixedBytes;
    // The limits on entries and entryBytes are tested first, which keeps their product at 1728 * 4
    // = 6912 or less.
    if (entries <= 0 || entries > VbriInfo::kMaxEntries || entryBytes < 1 || entryBytes > 4 ||
        scale == 0 || vbri.framesPerEntry == 0 || entries * entryBytes > available - tableAt) {
        return true;
    }
    std::uint64_t end = 0;
    for (std::int32_t i = 0; i < entries; ++i) {
        // The sum runs in 64 bits and is capped only when stored, so the totals never decrease and
        // a segment's length cannot come out negative.
        end +=
            std::uint64_t(readBigEndian(frameBytes + tableAt + i * entryBytes, entryBytes)) * scale;
        vbri.segmentEnd[std::size_t(i)] = std::uint32_t(std::min<std::uint64_t>(end, 0xFFFFFFFFu));
    }
    // Set last: a table refused above leaves the count at the 0 set on entry.
    vbri.entryCount = entries;
    return true;
}

long long vbriFrameOffset(const VbriInfo& vbri, std::uint32_t index) {
    if (vbri.entryCount <= 0 || vbri.framesPerEntry == 0) {
        return 0;
    }
    const std::uint32_t segment = index / vbri.framesPerEntry;
    // A frame past the table gets the end of the last segment.
    if (segment >= std::uint32_t(vbri.entryCount)) {
        return vbri.segmentEnd[std::size_t(vbri.entryCount - 1)];
    }
    const long long start = segment == 0 ? 0 : vbri.segmentEnd[segment - 1];
    const long long length = (long long)vbri.segmentEnd[segment] - start;
    // Multiplying before dividing keeps the fraction that index % framesPerEntry / framesPerEntry
    // would truncate to 0.
    return start + length * (index % vbri.framesPerEntry) / vbri.framesPerEntry;
}
