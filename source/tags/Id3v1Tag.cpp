/*
 * Decodes the fixed 128-byte block that ends at a given offset into the fields of a TrackTags. The
 * check and the full read share readTag, which tests the bounds, the byte count and the "TAG"
 * mark, so no field is taken from a block that fails any of them.
 */
#include "source/tags/Id3v1Tag.h"

#include "source/tags/Genres.h"
#include "source/tags/TagText.h"

#include <cstring>
#include <string_view>

namespace {

bool readTag(TagInput& input, std::uint64_t end, std::uint8_t (&tag)[kId3v1Bytes]) {
    // The lower bound is tested first because the unsigned `end - 128` would wrap around for a
    // smaller `end`.
    return end >= std::uint64_t(kId3v1Bytes) && end <= input.size() &&
           input.readAt(end - kId3v1Bytes, tag, kId3v1Bytes) == std::size_t(kId3v1Bytes) &&
           std::memcmp(tag, "TAG", 3) == 0;
}

std::string_view field(const std::uint8_t* tag, int at, int length) {
    return {reinterpret_cast<const char*>(tag) + at, std::size_t(length)};
}

} // namespace

bool hasId3v1Tag(TagInput& input, std::uint64_t end) {
    std::uint8_t tag[kId3v1Bytes];
    return readTag(input, end, tag);
}

bool readId3v1Tag(TagInput& input, std::uint64_t end, TrackTags& tags) {
    tags.clear();
    std::uint8_t tag[kId3v1Bytes];
    // The tags were cleared before this check, so a failed read leaves them empty.
    if (!readTag(input, end, tag)) {
        return false;
    }
    tags.kinds = kTagId3v1;
    tags.title = legacyText(field(tag, 3, 30));
    if (std::string artist = legacyText(field(tag, 33, 30)); !artist.empty()) {
        tags.artists.push_back(std::move(artist));
    }
    tags.album = legacyText(field(tag, 63, 30));
    tags.date = legacyText(field(tag, 93, 4));
    // ID3v1.1: a zero before the comment's last byte makes that byte the track number.
    const bool v11 = tag[125] == 0 && tag[126] != 0;
    tags.comment = legacyText(field(tag, 97, v11 ? 28 : 30));
    tags.trackNumber = v11 ? tag[126] : 0;
    if (const char* genre = id3v1GenreName(tag[127])) {
        tags.genres.emplace_back(genre);
    }
    return true;
}
