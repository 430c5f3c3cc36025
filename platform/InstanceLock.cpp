/*
 * Holds the per-user instance lock as an exclusive non-blocking flock on a lock file's descriptor,
 * kept open for as long as the object holds it.
 */
#include "platform/InstanceLock.h"

#include "platform/ProgramDirectory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tollgate {

InstanceLock::~InstanceLock() {
    Release();
}

bool InstanceLock::TryAcquire(const std::string& name) {
    // Releasing first means a repeated call drops this object's earlier lock instead of leaking
    // its descriptor.
    Release();
    const std::string path = RuntimeDirectory() + "/" + name + ".lock";
    // O_NOFOLLOW refuses a symbolic link at the lock path; O_CLOEXEC keeps the descriptor, and so
    // the lock, out of programs this process starts.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void InstanceLock::Release() {
    if (fd_ >= 0) {
        close(fd_); // closing the only descriptor drops the lock
        fd_ = -1;
    }
}

} // namespace tollgate
