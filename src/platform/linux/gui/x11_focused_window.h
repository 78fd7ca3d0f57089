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

#include <mutex>
#include <string>

struct xcb_connection_t;

namespace quorvin {

class X11FocusedWindow : public FocusedWindow {
public:
    // `display` as in $DISPLAY (empty: there is none); `wayland`: the desktop is a Wayland one,
    // where X11 sees only the windows of X11 programs.
    X11FocusedWindow(std::string display, bool wayland);
    // From $DISPLAY, $WAYLAND_DISPLAY and $XDG_SESSION_TYPE.
    static X11FocusedWindow fromEnvironment();
    ~X11FocusedWindow() override;
    X11FocusedWindow(const X11FocusedWindow&) = delete;
    X11FocusedWindow& operator=(const X11FocusedWindow&) = delete;
    X11FocusedWindow(X11FocusedWindow&& other) noexcept;

    FocusedProcess focused() override;

private:
    FocusedProcess ask();
    bool connect();
    // No X11 window in focus: nobody, or on Wayland perhaps a window X11 cannot see.
    FocusedProcess nobodyOr() const;
    // Whether the window manager lists the atom in _NET_SUPPORTED.
    bool supports(std::uint32_t root, std::uint32_t atom);
    void disconnect();

    std::string display_;
    bool wayland_;
    std::mutex asking_;
    xcb_connection_t* c_ = nullptr;
    std::uint32_t activeAtom_ = 0, pidAtom_ = 0, checkAtom_ = 0, supportedAtom_ = 0;
};

} // namespace quorvin
