#pragma once

#include "source/TrackSource.h"

#include <string>

// The opened track's properties as `key=value` lines, in a fixed order:
// wrapped, region_offset, region_length, layer, version, mode, sample_rate, bitrate,
// bitrate_text, frame_length, frame_duration_ms, frame_count, duration_seconds, xing_flags.
std::string describeTrack(const TrackSource& source, bool wrapped);

// The bit rate as the title line shows it: "VBR" when the Xing header carries a quality value,
// else the bit rate in kbit/s ("128").
std::string bitrateText(const TrackSource& source);
