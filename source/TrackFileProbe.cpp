/*
 * Sorts a path by opening it briefly as a regular file and asking isWrappedPlayerFile, with the
 * handle closed before answering.
 */
#include "source/TrackFileProbe.h"

#include "source/ContainerTrailer.h"

TrackFileKind probeTrackFile(const char* path) {
    std::FILE* file = openRegularFile(path);
    if (file == nullptr) {
        return TrackFileKind::Unreadable;
    }
    const bool wrapped = isWrappedPlayerFile(file);
    std::fclose(file);
    return wrapped ? TrackFileKind::Wrapped : TrackFileKind::Plain;
}
