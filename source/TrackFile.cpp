#include "source/TrackFile.h"

#include "source/ContainerTrailer.h"
#include "source/tags/Id3v2Tag.h"

#include <algorithm>
#include <cstring>
#include <limits>

TrackFile::~TrackFile() {
    close();
}

void TrackFile::close() {
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    readPosition = 0;
    readAhead.invalidate(); // its bytes belong to this file
}

bool TrackFile::open(const char* path) {
    filePath[0] = '\0';
    close();
    shortRead = false;
    file = openRegularFile(path);
    if (!file) {
        return false;
    }
    // The stream is read a window at a time into readAhead; a stdio buffer under it would only
    // add a read of its own to every refill.
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::strncpy(filePath, path, kPathCapacity - 1);
    filePath[kPathCapacity - 1] = '\0';
    // Plain files beyond 4 GiB are cut to what the 32-bit region length can say.
    setRegion(0, std::uint32_t(std::clamp<long long>(fileSizeOf(file), 0, 0xFFFFFFFFll)));
    return true;
}

void TrackFile::setRegion(std::uint32_t offset, std::uint32_t length) {
    regionStart = offset;
    regionBytes = length;
    trailingTagBytes = 0;
}

long long TrackFile::position() const {
    return file ? readPosition : -1;
}

void TrackFile::rewind() {
    if (!file) {
        return;
    }
    // The tag header is read whatever the region's length, as far as the file goes; when it is
    // cut short, decoding starts behind the bytes there were.
    std::uint8_t tag[kId3v2HeaderBytes];
    const std::size_t read = readAhead.read(file, regionStart, tag, kId3v2HeaderBytes);
    readPosition = (long long)regionStart + (long long)read;
    if (read != kId3v2HeaderBytes) {
        return;
    }
    Id3v2Header header;
    if (!parseId3v2Header(tag, read, header)) {
        readPosition = regionStart;
        return;
    }
    // A tag of any version is stepped over whole: its bytes (a picture's above all) may look like
    // frames. One that claims more than the region leaves the rest to the frame scan.
    if (header.totalBytes() <= regionBytes) {
        readPosition = (long long)regionStart + (long long)header.totalBytes();
    }
}

int TrackFile::peek(std::uint8_t* buffer, int count) {
    if (!file || count <= 0) {
        return 0;
    }
    if (readPosition < (long long)regionStart || count > audioEnd() - readPosition) {
        return 0;
    }
    // Fewer bytes than asked only when the file has become shorter than its region or cannot
    // be read: the stream is cut short, which decoding reports.
    const int read = int(readAhead.read(file, readPosition, buffer, std::size_t(count)));
    shortRead = shortRead || read < count;
    return read;
}

void TrackFile::skip(long count) {
    if (file && (count <= 0 || readPosition <= std::numeric_limits<long long>::max() - count)) {
        moveTo(readPosition + count);
    }
}

void TrackFile::moveTo(long long offset) {
    // As a file position: nothing before the start, anything after the end.
    if (file && offset >= 0) {
        readPosition = offset;
    }
}

std::size_t TrackFile::readAt(long long offset, std::uint8_t* out, std::size_t count) {
    return file ? readAhead.read(file, offset, out, count) : 0;
}

bool TrackFile::resync() {
    for (;;) {
        const long long base = position();
        // Near the audio's end the window is what is left of it: frames there count too.
        const int count = int(std::clamp<long long>(audioEnd() - base, 0, kFrameWindowBytes));
        if (count < 2 || peek(resyncWindow, count) < count) {
            return false;
        }
        // A candidate right after the current byte is passed over with it, and the search goes
        // on from the byte after it, as from a new window there. The bytes already read serve
        // that search up to their end, so a run of sync-like bytes costs one read per window,
        // not one per byte.
        int passed = 0; // bytes passed over since the window was read
        for (int j = 1; j < count - 1; ++j) {
            const std::uint8_t high = resyncWindow[j + 1] & 0xF0;
            if (resyncWindow[j] != 0xFF || (high != 0xF0 && high != 0xE0)) {
                continue;
            }
            if (j - passed >= 2) {
                skip(j);
                return true;
            }
            passed = j;
        }
        if (count < kFrameWindowBytes) {
            skip(count); // the audio ends inside this window
            return false;
        }
        skip(passed > 0 ? passed : kFrameWindowBytes);
    }
}
