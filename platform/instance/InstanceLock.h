#pragma once

#include <string>

// The existence marker of the running player: an exclusive flock on a file in the per-user
// instance directory. The kernel drops the lock with the process, so a crashed player never
// blocks a new start. Released when the object is destroyed.
class InstanceLock {
  public:
    enum class Result {
        Acquired,      // this is the first instance
        HeldByAnother, // another player runs
        Failed,        // the lock file cannot be opened
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Result acquire(const std::string& lockPath);

  private:
    int descriptor = -1;
};
