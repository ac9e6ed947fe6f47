#pragma once

#include "source/tags/TagInput.h"
#include "source/tags/TrackTags.h"

#include <cstdint>

// Where a track's tags lie in its MP3 data: bytes of an ID3v2 tag at the start (0 when there is
// none or it claims more bytes than there are) and of the APE and ID3v1 tags at the end. The
// audio lies between.
struct TagExtents {
    std::uint64_t leadingBytes = 0;
    std::uint64_t trailingBytes = 0;
};

// Finds the tags of the MP3 data in `input`: an ID3v2 tag at its start, an ID3v1 tag at its end
// and an APE tag before that (or at the end without one). Reads nothing but their headers.
TagExtents findTags(TagInput& input);

// The same, reading the tags into `tags`: every field the ID3v2 tag gives, then what the APE
// tag adds, then what the ID3v1 tag adds.
//
//   MemoryTagInput input(fileBytes);
//   TrackTags tags;
//   const TagExtents extents = readTrackTags(input, tags);
//   // the audio: fileBytes[extents.leadingBytes, size - extents.trailingBytes)
TagExtents readTrackTags(TagInput& input, TrackTags& tags);
