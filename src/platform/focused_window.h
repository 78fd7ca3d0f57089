#pragma once
// Which process the user is working in: the one whose window has the keyboard focus.
#include <cstdint>
#include <string>

namespace quorvin {

struct FocusedProcess {
    enum class State {
        Process, // pid is the process of the window in focus
        Nobody,  // no window has the focus (the desktop itself, or none is open)
        Unknown, // it cannot be known here: whyUnknown says why
    };
    State state = State::Unknown;
    std::uint32_t pid = 0;
    // In a sentence fit for a tooltip; empty unless Unknown.
    std::string whyUnknown;
    bool operator==(const FocusedProcess&) const = default;
};

class FocusedWindow {
public:
    virtual ~FocusedWindow() = default;
    // Asked afresh each call; from any thread, one at a time; never throws. The process is the
    // one the window itself names, in the process table of this machine; a window of a program
    // on another machine is Unknown.
    virtual FocusedProcess focused() = 0;
};

} // namespace quorvin
