#pragma once

#include <cstddef>

// A System V shared-memory segment of this process, for a display server to read (X11's
// MIT-SHM). Readable and writable by this user only. Marked for removal as soon as the server
// has attached it (markRemoved), it then goes away with the last detach, even if the process is
// killed.
class SharedMemorySegment {
  public:
    SharedMemorySegment() = default;
    SharedMemorySegment(const SharedMemorySegment&) = delete;
    SharedMemorySegment& operator=(const SharedMemorySegment&) = delete;
    ~SharedMemorySegment();

    // A new segment of `bytes`, attached here; false (and none) when the system refuses one.
    bool create(std::size_t bytes);
    // Detaches it here; the segment lives on while the server keeps it attached.
    void release();
    // From now on the last detach removes the segment.
    void markRemoved();

    bool isNull() const { return address == nullptr; }
    int id() const { return segmentId; }
    char* data() const { return address; }

  private:
    int segmentId = -1;
    char* address = nullptr;
    bool removalMarked = false;
};
