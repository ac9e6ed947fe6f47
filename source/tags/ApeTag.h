#pragma once

#include "source/tags/TagInput.h"
#include "source/tags/TrackTags.h"

#include <cstdint>

inline constexpr int kApeFooterBytes = 32;

// The APE tag (version 1 or 2) whose footer ends at `end` of `input`, with or without its
// header: 32-byte footer "APETAGEX", version, size of the items and footer, item count, flags.
// A tag that would begin before `floor` (where the audio or a tag in front ends) is none.
// Returns its bytes, header included; 0 when there is none.
std::uint64_t findApeTag(TagInput& input, std::uint64_t end, std::uint64_t floor);

// The same, reading its items into `tags` (replacing what they held): Title, Artist, Album,
// Album Artist, Track, Disc, Year, Genre, Comment as UTF-8 texts (by the texts rule), values
// split at zero bytes; "Cover Art (Front)" as a file name, a zero and the picture.
std::uint64_t readApeTag(TagInput& input, std::uint64_t end, std::uint64_t floor, TrackTags& tags);
