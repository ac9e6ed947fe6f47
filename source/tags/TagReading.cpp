#include "source/tags/TagReading.h"

#include "source/tags/ApeTag.h"
#include "source/tags/Id3v1Tag.h"
#include "source/tags/Id3v2Tag.h"

namespace {

// The ID3v2 tag's bytes when the input holds all of them; 0 otherwise (a tag that claims more
// only has its header stepped over, and the rest of the input may still be audio).
std::uint64_t leadingTagBytes(TagInput& input, std::uint64_t claimed) {
    return claimed <= input.size() ? claimed : 0;
}

} // namespace

TagExtents findTags(TagInput& input) {
    TagExtents extents;
    std::uint8_t bytes[kId3v2HeaderBytes];
    Id3v2Header header;
    if (parseId3v2Header(bytes, input.readAt(0, bytes, sizeof bytes), header)) {
        extents.leadingBytes = leadingTagBytes(input, header.totalBytes());
    }
    std::uint64_t end = input.size();
    if (end >= extents.leadingBytes + kId3v1Bytes && hasId3v1Tag(input, end)) {
        end -= kId3v1Bytes;
    }
    end -= findApeTag(input, end, extents.leadingBytes);
    extents.trailingBytes = input.size() - end;
    return extents;
}

TagExtents readTrackTags(TagInput& input, TrackTags& tags) {
    TagExtents extents;
    extents.leadingBytes = leadingTagBytes(input, readId3v2Tag(input, tags));
    std::uint64_t end = input.size();
    TrackTags id3v1;
    if (end >= extents.leadingBytes + kId3v1Bytes && readId3v1Tag(input, end, id3v1)) {
        end -= kId3v1Bytes;
    }
    TrackTags ape;
    end -= readApeTag(input, end, extents.leadingBytes, ape);
    extents.trailingBytes = input.size() - end;
    tags.fillFrom(ape);
    tags.fillFrom(id3v1);
    return extents;
}
