/*
 * Holds an exclusive flock for as long as fd_ is open; fd_ is -1 while the lock is not held.
 */
#include "platform/linux/flock_lock.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quorvin {

FlockLock::FlockLock(std::string path) : path_(std::move(path)) {}

FlockLock::~FlockLock() {
    unlock();
}

bool FlockLock::tryLock() {
    // Opening the file again would make a separate open file, whose flock would conflict with our
    // own.
    if (fd_ >= 0)
        return true;
    // Close-on-exec keeps an executed child from holding the lock on.
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void FlockLock::unlock() {
    if (fd_ < 0)
        return;
    ::close(fd_); // the lock goes with the last descriptor of the open file
    fd_ = -1;
}

// The temporary folder is shared between users, hence the user id in the name.
std::string FlockLock::leanLockPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/velto-quorvin-lean.lock";
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/velto-quorvin-lean-" +
           std::to_string(::getuid()) + ".lock";
}

} // namespace quorvin
