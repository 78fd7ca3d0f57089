#pragma once
// A lock that one program of the session holds at a time, let go when its holder ends however
// it ends.
namespace quorvin {

class SessionLock {
public:
    virtual ~SessionLock() = default;
    // True when this program holds it now (also when it already did); never waits.
    virtual bool tryLock() = 0;
    virtual void unlock() = 0;
};

} // namespace quorvin
