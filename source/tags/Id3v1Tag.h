#pragma once

#include "source/tags/TagInput.h"
#include "source/tags/TrackTags.h"

#include <cstdint>

inline constexpr int kId3v1Bytes = 128;

// Reads the ID3v1 (or 1.1) tag that ends at `end` of `input`: "TAG", title, artist and album
// (30 bytes each), year (4), comment (30, or 28 and a track number for 1.1), genre number. Its
// texts follow the texts rule (UTF-8 when valid, else Windows-1252). Replaces what `tags` held;
// true when the tag is there.
bool readId3v1Tag(TagInput& input, std::uint64_t end, TrackTags& tags);
// Whether an ID3v1 tag ends at `end` (its 128 bytes lie in the input and begin with "TAG").
bool hasId3v1Tag(TagInput& input, std::uint64_t end);
