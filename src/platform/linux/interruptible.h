#pragma once
// For a command that blocks in the kernel on the user's behalf (a write to memory.reclaim can
// take seconds): while an Interruptible lives, Ctrl-C, SIGTERM and SIGHUP end the blocking call
// with EINTR instead of ending the process, so that the command can still say what it did. The
// earlier handling of the three signals comes back when it goes.
#include <csignal>

namespace quorvin {

class Interruptible {
public:
    Interruptible();
    ~Interruptible();
    Interruptible(const Interruptible&) = delete;
    Interruptible& operator=(const Interruptible&) = delete;

    // Whether one of the signals came while it lived.
    bool interrupted() const;

private:
    struct sigaction previous_[3];
};

} // namespace quorvin
