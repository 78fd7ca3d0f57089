#pragma once
// The window in focus on X11: the root window's _NET_ACTIVE_WINDOW, as the window manager keeps
// it, and that window's _NET_WM_PID. The window manager is believed only while it shows it still
// runs (its _NET_SUPPORTING_WM_CHECK window names itself), and a PID only when the window's
// WM_CLIENT_MACHINE is this machine (where it says none, the PID is taken as this machine's).
//
// A connection of its own to the X server, not Qt's: the answer is asked for from the thread that
// keeps the session lean, and by `quorvin --lean`, which opens no window. The connection is made
// on the first question and made again after the server dropped it.
#include "platform/focused_window.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace quorvin {

// The X server is asked on a thread of the object's own, started on the first question, and a
// question waits for it at most kAnswerWithin: an X server that has stopped (a stall, a debugger,
// SIGSTOP) makes the answer Unknown instead of holding the caller, so that a loop asking it can
// still be stopped. Once the server answers again, so does this.
class X11FocusedWindow : public FocusedWindow {
public:
    static constexpr std::chrono::milliseconds kAnswerWithin{1000};

    // `display` as in $DISPLAY (empty: there is none); `wayland`: the desktop is a Wayland one,
    // where X11 sees only the windows of X11 programs.
    X11FocusedWindow(std::string display, bool wayland);
    // From $DISPLAY, $WAYLAND_DISPLAY and $XDG_SESSION_TYPE.
    static X11FocusedWindow fromEnvironment();
    ~X11FocusedWindow() override;
    X11FocusedWindow(X11FocusedWindow&&) noexcept = default;
    X11FocusedWindow& operator=(X11FocusedWindow&&) = delete;

    FocusedProcess focused() override;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::thread asker_;
};

} // namespace quorvin
