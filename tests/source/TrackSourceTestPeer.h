#pragma once

#include "source/TrackSource.h"

// What the source tests reach inside a TrackSource: its file, to read the stream as the source
// does (peek, skip, moveTo, resync) without decoding.
struct TrackSourceTestPeer {
    static TrackFile& file(TrackSource& source) { return source.file; }
};
