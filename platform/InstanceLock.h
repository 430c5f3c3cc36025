#pragma once

#include <string>

namespace tollgate {

// The one-instance-per-user lock: an exclusive flock on "<runtime dir>/<name>.lock". The
// kernel drops it when the process ends, however it ends; it is not inherited by programs
// the holder starts.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process now holds the lock; false when another process holds it
    // (or the lock file cannot be opened at all).
    bool TryAcquire(const std::string& name);
    void Release();

private:
    int fd_ = -1;
};

} // namespace tollgate
