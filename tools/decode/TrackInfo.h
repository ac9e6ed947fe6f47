#pragma once

#include "source/TrackSource.h"

#include <string>

// The opened track's properties as `key=value` lines, in a fixed order:
// wrapped, region_offset, region_length, layer, version, mode, sample_rate, bitrate,
// bitrate_text, frame_length, frame_duration_ms, frame_count, samples, length, duration_seconds,
// xing_flags, encoder_delay, encoder_padding, audio_offset; then describeTags.
std::string describeTrack(const TrackSource& source, bool wrapped);

// What the tags say, one `key=value` line (UTF-8) for each field they give, in this order:
// title, artist, album, album_artist, track ("3" or "3/12"), disc, date, genre, cover
// ("image/png 108": MIME type and bytes). Several artists or genres are joined by ", ".
std::string describeTags(const TrackTags& tags);

// The bit rate as the title line shows it: "VBR" when the Xing header carries a quality value,
// else the bit rate in kbit/s ("128").
std::string bitrateText(const TrackSource& source);
