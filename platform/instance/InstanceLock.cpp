/*
 * Takes an exclusive flock without waiting and keeps the descriptor open as long as the lock is to
 * last, since closing it releases the lock.
 */
#include "platform/instance/InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

InstanceLock::~InstanceLock() {
    if (descriptor >= 0) {
        close(descriptor);
    }
}

InstanceLock::Result InstanceLock::acquire(const std::string& lockPath) {
    if (descriptor >= 0) {
        return Result::Acquired;
    }
    const int file = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0) {
        return Result::Failed;
    }
    if (flock(file, LOCK_EX | LOCK_NB) != 0) {
        // errno is read before close, which may overwrite it.
        const bool held = errno == EWOULDBLOCK;
        close(file);
        return held ? Result::HeldByAnother : Result::Failed;
    }
    descriptor = file;
    return Result::Acquired;
}
