// Reads arbitrary bytes as a track's MP3 data for its tags: an ID3v2 tag at the start (every
// version, unsynchronisation, extended header, footer, frame flags), an APE and an ID3v1 tag at
// the end, their texts in every encoding and their pictures.
#include "fuzz/FuzzHarness.h"
#include "source/tags/TagReading.h"
#include "source/text/OutsideText.h"

#include <string>
#include <vector>

namespace {

// The limit counts bytes, not characters. Emptiness is not tested here; wellFormedList adds that
// rule for its entries.
bool wellFormedText(const std::string& text) {
    return text.size() <= kMaxTextBytes && text.find('\0') == std::string::npos &&
           isValidUtf8(text);
}

// A list without entries passes, but one empty entry fails the whole list.
bool wellFormedList(const std::vector<std::string>& values) {
    if (values.size() > kMaxTextValues) {
        return false;
    }
    for (const std::string& value : values) {
        if (value.empty() || !wellFormedText(value)) {
            return false;
        }
    }
    return true;
}

} // namespace

void fuzzOne(fuzz::Bytes input) {
    MemoryTagInput bytes(input);
    TrackTags tags;
    const TagExtents extents = readTrackTags(bytes, tags);
    // The order matters: the first test keeps the unsigned subtraction from wrapping. With 100
    // input bytes and 30 leading ones, at most 70 may be trailing.
    fuzz::expect(extents.leadingBytes <= input.size() &&
                     extents.trailingBytes <= input.size() - extents.leadingBytes,
                 "the tags lie inside the input without overlapping");
    // Uses the same input object after readTrackTags has read from it, so the result must not
    // depend on earlier reads.
    const TagExtents found = findTags(bytes);
    fuzz::expect(found.leadingBytes == extents.leadingBytes &&
                     found.trailingBytes == extents.trailingBytes,
                 "finding the tags agrees with reading them");
    fuzz::expect(tags.cover.bytes.size() <= input.size() &&
                     tags.cover.bytes.size() <= kMaxPictureBytes,
                 "a cover comes from the input, within its cap");
    // The comparison works both ways: picture bytes without a type fail, and so does a type
    // without picture bytes.
    fuzz::expect(tags.cover.bytes.empty() == tags.cover.mimeType.empty(),
                 "a cover has a MIME type");
    for (const std::string* text : {&tags.title, &tags.album, &tags.date, &tags.comment}) {
        fuzz::expect(wellFormedText(*text), "texts are bounded UTF-8 without zero bytes");
    }
    for (const std::vector<std::string>* list : {&tags.artists, &tags.albumArtists, &tags.genres}) {
        fuzz::expect(wellFormedList(*list), "lists are bounded, their values not empty");
    }
    // Both ends are included: 0 and 999999 pass, -1 and 1000000 fail.
    fuzz::expect(tags.trackNumber >= 0 && tags.trackNumber <= 999999 && tags.discNumber >= 0 &&
                     tags.discNumber <= 999999,
                 "positions are small numbers");
    // One artist and a title must give a non-empty text; with either missing the result must be
    // empty, not half a title.
    const std::string title = artistAndTitle(tags);
    fuzz::expect(title.empty() == (tags.artists.empty() || tags.title.empty()),
                 "the window title needs both");
}
