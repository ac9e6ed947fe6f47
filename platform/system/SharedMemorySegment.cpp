/*
 * Holds one System V segment from create() until release(). A non-null address means it is
 * attached, and removalMarked keeps IPC_RMID from being sent twice for it.
 */
#include "platform/system/SharedMemorySegment.h"

#include <sys/ipc.h>
#include <sys/shm.h>

SharedMemorySegment::~SharedMemorySegment() {
    release();
}

bool SharedMemorySegment::create(std::size_t bytes) {
    release();
    const int made = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (made < 0) {
        return false;
    }
    void* attached = shmat(made, nullptr, 0);
    // shmat reports failure as -1, not null. The new id is removed at once, since a System V
    // segment would otherwise outlive the process.
    if (attached == reinterpret_cast<void*>(-1)) {
        shmctl(made, IPC_RMID, nullptr);
        return false;
    }
    segmentId = made;
    address = static_cast<char*>(attached);
    removalMarked = false;
    return true;
}

void SharedMemorySegment::markRemoved() {
    if (segmentId >= 0 && !removalMarked) {
        shmctl(segmentId, IPC_RMID, nullptr);
        removalMarked = true;
    }
}

void SharedMemorySegment::release() {
    if (address == nullptr) {
        return;
    }
    // Nobody else attached it yet (it failed before the server did): it must not outlive us.
    markRemoved();
    shmdt(address);
    address = nullptr;
    segmentId = -1;
}
