#pragma once

#include <array>
#include <cstdint>

// The header Fraunhofer's encoder writes into the first frame of a variable-rate stream
// ("VBRI", 32 bytes after the frame header whatever the mode): the stream's frames and bytes and
// a table of contents in segments of `framesPerEntry` frames, each entry the bytes of its
// segment divided by `scale`. Like a Xing header, the frame that carries it holds no audio.
// Fields are big-endian in the file.
//
//   "VBRI" 0001 0461 004B 0003A9C4 00000203 0064 0001 0002 0005 00 0C 08 ...
//   version 1, delay 1121, quality 75, 240068 bytes, 515 frames, 100 entries of 2 bytes,
//   scale 1, 5 frames an entry: the first 5 frames take 0x0C08 = 3080 bytes
struct VbriInfo {
    // Entries kept: a table that lies inside its frame has at most this many (one-byte entries
    // filling the longest frame).
    static constexpr int kMaxEntries = 1728;

    std::uint16_t version = 0;
    std::uint16_t delay = 0; // the encoder's delay as the header states it (not used)
    std::uint16_t quality = 0;
    std::uint32_t bytes = 0;  // the stream's bytes, the VBRI frame included
    std::uint32_t frames = 0; // audio frames, the VBRI frame not included
    std::uint16_t framesPerEntry = 0;
    std::int32_t entryCount = 0; // 0 when the table is unusable (see readVbriHeader)
    // segmentEnd[i]: bytes from the first audio frame to the end of segment i.
    std::array<std::uint32_t, kMaxEntries> segmentEnd{};
};

// Offset of the "VBRI" tag from the frame start: the header and 32 bytes.
inline constexpr std::int32_t kVbriTagOffset = 36;

// Parses a VBRI header in the frame at `frameBytes`, of which `available` bytes (no more than the
// frame) are readable. False when there is no "VBRI" tag or its fixed fields do not fit. A table
// that does not fit, has entries of other than 1 to 4 bytes or more than kMaxEntries, leaves
// entryCount 0: the counts are still read, seeking goes without the table.
bool readVbriHeader(const std::uint8_t* frameBytes, std::int32_t available, VbriInfo& vbri);

// Bytes from the first audio frame to audio frame `index`, from the table: segments whole, the
// frames of a segment evenly spread over its bytes. Needs entryCount > 0.
// Example: 5 frames an entry, segments of 3080 and 2600 bytes: frame 7 -> 3080 + 2 * 2600 / 5.
long long vbriFrameOffset(const VbriInfo& vbri, std::uint32_t index);
