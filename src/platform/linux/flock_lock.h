#pragma once
// A session lock as an flock(2) on a file in the user's runtime folder: the kernel lets it go
// with the last descriptor of its holder.
#include "platform/session_lock.h"

#include <string>

namespace quorvin {

class FlockLock : public SessionLock {
public:
    explicit FlockLock(std::string path);
    ~FlockLock() override;
    FlockLock(const FlockLock&) = delete;
    FlockLock& operator=(const FlockLock&) = delete;

    bool tryLock() override;
    void unlock() override;
    const std::string& path() const { return path_; }

    // The lock of the loop that keeps the session lean: $XDG_RUNTIME_DIR/velto-quorvin-lean.lock,
    // else one of the user's own in the temporary folder.
    static std::string leanLockPath();

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace quorvin
