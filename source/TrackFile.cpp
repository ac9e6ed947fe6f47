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
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    position_ = 0;
    readAhead_.invalidate(); // its bytes belong to this file
}

bool TrackFile::open(const char* path) {
    path_[0] = '\0';
    close();
    readFailed_ = false;
    file_ = openRegularFile(path);
    if (!file_) {
        return false;
    }
    // The stream is read a window at a time into readAhead_; a stdio buffer under it would only
    // add a read of its own to every refill.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    std::strncpy(path_, path, kPathCapacity - 1);
    path_[kPathCapacity - 1] = '\0';
    // Plain files beyond 4 GiB are cut to what the 32-bit region length can say.
    setRegion(0, std::uint32_t(std::clamp<long long>(fileSizeOf(file_), 0, 0xFFFFFFFFll)));
    return true;
}

void TrackFile::setRegion(std::uint32_t offset, std::uint32_t length) {
    regionOffset_ = offset;
    regionLength_ = length;
    trailingTagBytes_ = 0;
}

long long TrackFile::position() const {
    return file_ ? position_ : -1;
}

void TrackFile::rewind() {
    if (!file_) {
        return;
    }
    // The tag header is read whatever the region's length, as far as the file goes; when it is
    // cut short, decoding starts behind the bytes there were.
    std::uint8_t tag[kId3v2HeaderBytes];
    const std::size_t read = readAhead_.read(file_, regionOffset_, tag, kId3v2HeaderBytes);
    position_ = (long long)regionOffset_ + (long long)read;
    if (read != kId3v2HeaderBytes) {
        return;
    }
    Id3v2Header header;
    if (!parseId3v2Header(tag, read, header)) {
        position_ = regionOffset_;
        return;
    }
    // A tag of any version is stepped over whole: its bytes (a picture's above all) may look like
    // frames. One that claims more than the region leaves the rest to the frame scan.
    if (header.totalBytes() <= regionLength_) {
        position_ = (long long)regionOffset_ + (long long)header.totalBytes();
    }
}

int TrackFile::peek(std::uint8_t* buffer, int count) {
    if (!file_ || count <= 0) {
        return 0;
    }
    if (position_ < (long long)regionOffset_ || count > audioEnd() - position_) {
        return 0;
    }
    // Fewer bytes than asked only when the file has become shorter than its region or cannot
    // be read: the stream is cut short, which decoding reports.
    const int read = int(readAhead_.read(file_, position_, buffer, std::size_t(count)));
    readFailed_ = readFailed_ || read < count;
    return read;
}

void TrackFile::skip(long count) {
    if (file_ && (count <= 0 || position_ <= std::numeric_limits<long long>::max() - count)) {
        moveTo(position_ + count);
    }
}

void TrackFile::moveTo(long long offset) {
    // As a file position: nothing before the start, anything after the end.
    if (file_ && offset >= 0) {
        position_ = offset;
    }
}

std::size_t TrackFile::readAt(long long offset, std::uint8_t* out, std::size_t count) {
    return file_ ? readAhead_.read(file_, offset, out, count) : 0;
}

bool TrackFile::resync() {
    for (;;) {
        const long long base = position();
        // Near the audio's end the window is what is left of it: frames there count too.
        const int count = int(std::clamp<long long>(audioEnd() - base, 0, kFrameWindowBytes));
        if (count < 2 || peek(resyncWindow_, count) < count) {
            return false;
        }
        // A candidate right after the current byte is passed over with it, and the search goes
        // on from the byte after it, as from a new window there. The bytes already read serve
        // that search up to their end, so a run of sync-like bytes costs one read per window,
        // not one per byte.
        int passed = 0; // bytes passed over since the window was read
        for (int j = 1; j < count - 1; ++j) {
            const std::uint8_t high = resyncWindow_[j + 1] & 0xF0;
            if (resyncWindow_[j] != 0xFF || (high != 0xF0 && high != 0xE0)) {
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
