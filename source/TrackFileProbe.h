#pragma once

// What a file is to a play list, found without opening it as a track: gone or unreadable (a
// missing file, a folder, a FIFO), a wrapped player file (known by its trailer, whatever its
// name), or any other readable file.
enum class TrackFileKind {
    Unreadable,
    Plain,
    Wrapped,
};

TrackFileKind probeTrackFile(const char* path);
