#pragma once

#include "source/tags/TagInput.h"
#include "source/tags/TrackTags.h"

#include <cstddef>
#include <cstdint>

inline constexpr int kId3v2HeaderBytes = 10;

// An ID3v2 tag's header: "ID3", the major version and revision (neither 0xFF), flags and a
// 28-bit synchsafe size of what follows the header (an ID3v2.4 footer of 10 more bytes not
// counted).
struct Id3v2Header {
    static constexpr std::uint8_t kUnsynchronised = 0x80;
    static constexpr std::uint8_t kExtendedHeader = 0x40; // ID3v2.2: the tag is compressed
    static constexpr std::uint8_t kFooter = 0x10;         // ID3v2.4

    int version = 0;
    std::uint8_t flags = 0;
    std::uint32_t size = 0;

    // Header, body and footer: 10 + size (+ 10 with a footer).
    std::uint64_t totalBytes() const;
};

// The header in the `count` bytes at `bytes`; false when they hold none.
bool parseId3v2Header(const std::uint8_t* bytes, std::size_t count, Id3v2Header& header);

// Reads the ID3v2 tag at the start of `input` (versions 2.2, 2.3 and 2.4) into `tags`, replacing
// what they held: texts, comment and front cover, with unsynchronisation, the extended header,
// the footer and the frame flags dealt with; compressed and encrypted frames are stepped over.
// Frames the tag's size or the input cut short are left out. Returns the tag's bytes
// (totalBytes) whether or not its fields could be read, 0 when the input starts with no tag.
std::uint64_t readId3v2Tag(TagInput& input, TrackTags& tags);
