#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a track's tags say about it, merged from every tag the file has: ID3v2 wins over APE,
// APE over ID3v1, field by field. Texts are UTF-8; an empty text or list, or a number 0, is
// unknown. Read once when a track is opened; nothing here changes while it plays.
//
//   TrackTags tags;  // an ID3v2.3 tag with TPE1 "Nina", TIT2 "Blue", TRCK "3/12", TCON "(8)"
//   tags.artists == {"Nina"}; tags.title == "Blue"; tags.trackNumber == 3;
//   tags.trackCount == 12; tags.genres == {"Jazz"}; artistAndTitle(tags) == "Nina – Blue"

// Most bytes a cover keeps; a larger picture is left out whole.
inline constexpr std::size_t kMaxPictureBytes = 16 * 1024 * 1024;
// Most bytes of UTF-8 a text keeps (cut at a character), and most values a list keeps.
inline constexpr std::size_t kMaxTextBytes = 4096;
inline constexpr std::size_t kMaxTextValues = 16;

struct TagPicture {
    std::string mimeType; // "image/jpeg", "image/png", ...; empty when not known
    std::vector<std::uint8_t> bytes;
};

// Which tags the file has (whether or not they gave any field).
enum TagKind : unsigned {
    kTagId3v2 = 1,
    kTagApe = 2,
    kTagId3v1 = 4,
};

struct TrackTags {
    std::string title;
    std::vector<std::string> artists;
    std::string album;
    std::vector<std::string> albumArtists;
    int trackNumber = 0;
    int trackCount = 0; // "3/12": of 12
    int discNumber = 0;
    int discCount = 0;
    std::string date; // as written: "1997", "2024-05-17"
    std::vector<std::string> genres;
    std::string comment;
    std::uint32_t lengthMs = 0; // what the tag claims (ID3v2 TLEN), not the stream's length
    TagPicture cover;           // the front cover, else the first picture
    unsigned kinds = 0;         // TagKind bits
    int id3v2Version = 0;       // 2, 3 or 4; 0 without an ID3v2 tag

    // No field known (the tags found may still be counted in `kinds`).
    bool empty() const;
    void clear() { *this = TrackTags(); }
    // Takes every field this one does not know from `other` (the lesser tag).
    void fillFrom(const TrackTags& other);
};

// "Artist – Title" (an en dash) when both are known, the artists joined by ", "; else empty.
std::string artistAndTitle(const TrackTags& tags);
// The values joined by ", ".
std::string joinValues(const std::vector<std::string>& values);
