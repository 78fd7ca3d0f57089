// The window in focus, asked of a real X server (Xvfb) with a real window manager (openbox):
// windows of a known process are made and activated, and read back.
#include "platform/linux/gui/x11_focused_window.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

using namespace quorvin;
using namespace std::chrono_literals;

namespace {

// Runs until `done` holds or `seconds` pass; whether it held.
bool waitFor(const std::function<bool()>& done, int seconds = 10) {
    // A steady clock, so that a change of the system time cannot cut the wait short or stretch it.
    // The condition is tested before the time is, so it is asked at least once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Starts a program found on the PATH and returns its process id, or -1 when fork() fails, which
// stop() ignores. An empty display leaves DISPLAY as inherited. A program that cannot be run ends
// its child with 127, so the caller learns of it by what fails to appear.
pid_t spawn(const std::vector<std::string>& args, const std::string& display, int keepFd = -1) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!display.empty())
            ::setenv("DISPLAY", display.c_str(), 1);
        // The child inherits the test's descriptors, among them pipe ends and X connections. One
        // left open here would keep a pipe from reaching its end for the reader. keepFd is spared
        // because the program itself writes to it.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd)
                ::close(fd);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

void stop(pid_t& pid) {
    // The check matters because kill() with -1 signals every process it may reach. SIGTERM stays
    // pending on a process held by SIGSTOP until SIGCONT lets it run, and waitpid() then reaps it,
    // so the process is gone on return.
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::kill(pid, SIGCONT); // one held still ends too
        ::waitpid(pid, nullptr, 0);
    }
    // Makes a second stop() do nothing, as when the window manager was stopped by a test and the
    // destructor comes by again.
    pid = -1;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    // The 0 asks the server to create the atom if no one has yet, so a missing name is no error.
    // The reply is allocated by xcb and freed here; without a reply the result is XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

// An X server of the test's own, with openbox on it when asked.
class XServer {
public:
    // A failed start leaves display_ empty, or clears it again, instead of throwing; the tests
    // check display() before they go on.
    explicit XServer(bool windowManager) {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        // With -displayfd the server picks a free display number itself and writes it with a
        // newline once it is ready. Test runs side by side thus do not clash, and no wait is
        // needed: "7\n" becomes ":7".
        xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "640x480x24",
                       "-nolisten", "tcp"},
                      "", fds[1]);
        ::close(fds[1]);
        std::string number;
        char ch = 0;
        // The parent has closed its own copy of the writing end, so if Xvfb is missing or dies,
        // read() returns 0 and the loop ends with an empty number instead of blocking.
        while (::read(fds[0], &ch, 1) == 1 && ch != '\n')
            number += ch;
        ::close(fds[0]);
        if (number.empty())
            return;
        display_ = ":" + number;
        if (windowManager) {
            wm_ = spawn({"openbox"}, display_);
            if (!waitFor([this] { return wmRunning(); }))
                display_.clear();
        }
    }
    ~XServer() {
        // The window manager goes first, while it still has a server to talk to.
        stop(wm_);
        stop(xvfb_);
    }
    const std::string& display() const { return display_; }
    void stopWindowManager() { stop(wm_); }
    // Holds the X server still, as a stall or a debugger does, and lets it go on.
    void pause() const { ::kill(xvfb_, SIGSTOP); }
    void resume() const { ::kill(xvfb_, SIGCONT); }
    // Opens a connection of its own at each call, since it is polled while openbox starts. The
    // property on the root window holds one window id, so 4 bytes mean it is there; a missing one
    // has length 0. It shows that a window manager has started, not that it still runs.
    bool wmRunning() const {
        xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
        bool running = false;
        if (!xcb_connection_has_error(c)) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            xcb_get_property_reply_t* r = xcb_get_property_reply(
                c,
                xcb_get_property(c, 0, root, atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW,
                                 0, 1),
                nullptr);
            running = r && xcb_get_property_value_length(r) == 4;
            std::free(r);
        }
        xcb_disconnect(c);
        return running;
    }
    // Asks the window manager to give a window the focus, as a pager or task bar does.
    void activate(xcb_window_t window) const {
        xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        // Sent to the root window with the two substructure masks, which is where a window manager
        // listens for such requests; e.window names the window meant. Nothing here tells whether
        // the request was granted, so callers have to watch the focus.
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = window;
        e.type = atom(c, "_NET_ACTIVE_WINDOW");
        e.data.data32[0] = 2; // from a pager
        e.data.data32[1] = XCB_CURRENT_TIME;
        // Checked, so that the server has taken it before the connection goes.
        std::free(
            xcb_request_check(c, xcb_send_event_checked(c, 0, root,
                                                        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                                                            XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                                        reinterpret_cast<const char*>(&e))));
        xcb_disconnect(c);
    }

private:
    pid_t xvfb_ = -1;
    pid_t wm_ = -1;
    std::string display_;
};

// The pair decides what can be known of the window: {true, nullptr} names a process on this
// machine, {false, nullptr} names the machine but no process.
struct WindowSpec {
    bool pid;            // sets _NET_WM_PID to its own process
    const char* machine; // WM_CLIENT_MACHINE; null: this machine's name
};

// A process of its own holding the windows; they go when it is ended.
class WindowProcess {
public:
    WindowProcess(const std::string& display, const std::vector<WindowSpec>& specs) {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        // A real second process gives the windows a pid that differs from the test's. The child
        // goes into run() and never comes back into the test's code; the parent reads one id per
        // spec, in their order.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            run(display, specs, fds[1]);
        }
        ::close(fds[1]);
        windows_.resize(specs.size());
        // If the child gives up early its end of the pipe closes, read() falls short and the
        // remaining ids become 0, which is no valid window.
        for (xcb_window_t& w : windows_)
            if (::read(fds[0], &w, sizeof w) != sizeof w)
                w = 0;
        ::close(fds[0]);
    }
    ~WindowProcess() { stop(pid_); }
    std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }
    xcb_window_t window(std::size_t i) const { return windows_[i]; }

private:
    [[noreturn]] static void run(const std::string& display, const std::vector<WindowSpec>& specs,
                                 int out) {
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(c))
            ::_exit(1);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        // Zero-filled and one byte longer than gethostname() is told, so the name is terminated
        // even when it is cut off.
        std::array<char, 256> host{};
        ::gethostname(host.data(), host.size() - 1);
        const std::uint32_t self = static_cast<std::uint32_t>(::getpid());
        for (const WindowSpec& spec : specs) {
            const xcb_window_t w = xcb_generate_id(c);
            xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 200, 100, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
            if (spec.pid)
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_PID"),
                                    XCB_ATOM_CARDINAL, 32, 1, &self);
            const char* machine = spec.machine ? spec.machine : host.data();
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLIENT_MACHINE,
                                XCB_ATOM_STRING, 8, static_cast<uint32_t>(std::strlen(machine)),
                                machine);
            // The requests are flushed before the id is written, so the parent never learns of a
            // window the server has not been sent. The window manager may still need a moment to
            // take it on.
            xcb_map_window(c, w);
            xcb_flush(c);
            (void)!::write(out, &w, sizeof w);
        }
        ::close(out);
        // The connection has to stay open, as the server destroys a client's windows when it
        // closes. stop() ends the wait with SIGTERM.
        for (;;)
            ::pause();
    }
    pid_t pid_ = -1;
    std::vector<xcb_window_t> windows_;
};

class FocusedWindowTest : public ::testing::Test {
protected:
    // One server and window manager serve all tests of this fixture, as starting them is slow.
    // Tests that pause the server or end the window manager therefore make their own.
    static void SetUpTestSuite() { x = new XServer(true); }
    static void TearDownTestSuite() {
        delete x;
        x = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(x->display().empty()) << "Xvfb and openbox did not start";
    }
    static XServer* x;
};
XServer* FocusedWindowTest::x = nullptr;

} // namespace

namespace quorvin {
// GoogleTest finds PrintTo by the namespace of its argument, so it has to stand in quorvin and not
// in the unnamed namespace around it.
void PrintTo(const FocusedProcess& f, std::ostream* os) {
    // Indexed by the enum's value, so the names must keep the order of FocusedProcess::State.
    static const char* const states[] = {"Process", "Nobody", "Unknown"};
    *os << states[static_cast<int>(f.state)] << " " << f.pid << " \"" << f.whyUnknown << "\"";
}
} // namespace quorvin

namespace {

using Accept = std::function<bool(const FocusedProcess&)>;

// What focused() answers once it has settled on an answer that `done` accepts (or after 10 s).
FocusedProcess settle(FocusedWindow& w, const Accept& done) {
    // The last answer is returned even if it was never accepted, so a failing test shows what was
    // seen instead.
    FocusedProcess last;
    waitFor([&] {
        last = w.focused();
        return done(last);
    });
    return last;
}

// The same after asking for the window to be activated, again every half second as a user
// would click once more: a window manager ignores a request for a window it is still taking on.
FocusedProcess activate(const XServer& x, xcb_window_t window, FocusedWindow& w,
                        const Accept& done) {
    FocusedProcess last;
    // Twenty tries of 500 ms give up after about 10 s, with the answer polled every 20 ms in
    // between.
    for (int tries = 0; tries < 20; ++tries) {
        x.activate(window);
        const auto end = std::chrono::steady_clock::now() + 500ms;
        while (std::chrono::steady_clock::now() < end) {
            last = w.focused();
            if (done(last))
                return last;
            std::this_thread::sleep_for(20ms);
        }
    }
    return last;
}

TEST_F(FocusedWindowTest, TheProcessOfTheActivatedWindow) {
    WindowProcess windows(x->display(),
                          {{true, nullptr}, {true, "elsewhere.invalid"}, {false, nullptr}});
    // The ids arrive in order, so a valid last one means that all three windows were made.
    ASSERT_NE(windows.window(2), 0u);
    X11FocusedWindow focus(x->display(), false);

    const FocusedProcess mine = activate(*x, windows.window(0), focus, [](const FocusedProcess& f) {
        return f.state == FocusedProcess::State::Process;
    });
    EXPECT_EQ(mine, (FocusedProcess{FocusedProcess::State::Process, windows.pid(), {}}));

    const FocusedProcess remote =
        activate(*x, windows.window(1), focus,
                 [](const FocusedProcess& f) { return f.state == FocusedProcess::State::Unknown; });
    EXPECT_EQ(remote.whyUnknown,
              "The window in focus belongs to a program on another machine (elsewhere.invalid)");

    // The window before this one already gave Unknown, so waiting for that state would accept its
    // leftover answer; the text has to be looked at.
    const FocusedProcess silent =
        activate(*x, windows.window(2), focus, [](const FocusedProcess& f) {
            return f.whyUnknown.find("does not say") != std::string::npos;
        });
    EXPECT_EQ(silent.whyUnknown, "The window in focus does not say which process it belongs to");
}

TEST_F(FocusedWindowTest, NoWindowInFocusIsNobodyOnX11AndUnknownOnWayland) {
    {
        WindowProcess windows(x->display(), {{true, nullptr}});
        X11FocusedWindow focus(x->display(), false);
        // The window must have had the focus first, or the Nobody below would prove nothing about
        // its going.
        ASSERT_EQ(activate(*x, windows.window(0), focus,
                           [](const FocusedProcess& f) {
                               return f.state == FocusedProcess::State::Process;
                           })
                      .pid,
                  windows.pid());
    }
    // The window is gone with its process: the window manager says none has the focus.
    X11FocusedWindow x11(x->display(), false);
    EXPECT_EQ(
        settle(x11,
               [](const FocusedProcess& f) { return f.state == FocusedProcess::State::Nobody; }),
        (FocusedProcess{FocusedProcess::State::Nobody, 0, {}}));
    // Under a Wayland desktop, no X11 window in focus may mean a Wayland one is.
    X11FocusedWindow wayland(x->display(), true);
    // Asked without settling, as the call above has already seen the focus gone; the flag alone
    // changes the answer.
    EXPECT_EQ(wayland.focused().whyUnknown,
              "The window in focus may be a Wayland window, which X11 programs cannot see");
}

TEST(FocusedWindow, AStoppedXServerHoldsNoCallerAndIsAskedAgainOnceItRuns) {
    XServer server(true);
    ASSERT_FALSE(server.display().empty()) << "Xvfb and openbox did not start";
    WindowProcess windows(server.display(), {{true, nullptr}});
    X11FocusedWindow focus(server.display(), false);
    const Accept isProcess = [](const FocusedProcess& f) {
        return f.state == FocusedProcess::State::Process;
    };
    ASSERT_EQ(activate(server, windows.window(0), focus, isProcess).pid, windows.pid());

    // A stopped server keeps its connections open and simply never replies, so waiting for a reply
    // without a limit would hang the caller here.
    server.pause();
    const std::string stalled = "The X display " + server.display() + " does not answer";
    EXPECT_EQ(focus.focused().whyUnknown, stalled);
    EXPECT_EQ(focus.focused().whyUnknown, stalled)
        << "the question still held up is not asked twice";
    {
        // One that must connect first, ended while its thread waits for the server.
        X11FocusedWindow fresh(server.display(), false);
        EXPECT_EQ(fresh.focused().whyUnknown, stalled);
    }
    server.resume();
    // The same object recovers without being built anew, once the server has caught up.
    EXPECT_EQ(settle(focus, isProcess).pid, windows.pid());
}

TEST(FocusedWindow, CannotBeKnownWithoutAWindowManagerOrADisplay) {
    XServer bare(true);
    ASSERT_FALSE(bare.display().empty()) << "Xvfb and openbox did not start";
    X11FocusedWindow focus(bare.display(), false);
    // The window manager still runs at this point, so the answer is known; this shows that the
    // Unknown below comes from its ending.
    EXPECT_NE(focus.focused().state, FocusedProcess::State::Unknown);
    // A window manager that has ended leaves its properties behind on the root window.
    bare.stopWindowManager();
    EXPECT_EQ(
        settle(focus,
               [](const FocusedProcess& f) { return f.state == FocusedProcess::State::Unknown; })
            .whyUnknown,
        "No window manager says which window has the keyboard focus");

    // An empty display is told apart from one that is named but has no server, and the Wayland
    // flag changes the reason when there is no display at all.
    const struct {
        std::string display;
        bool wayland;
        const char* why;
    } cases[] = {
        {"", false, "There is no X display to ask which window has the keyboard focus"},
        {"", true,
         "The desktop runs Wayland, which does not tell other programs which window has "
         "the keyboard focus"},
        {":65000", false, "The X display :65000 cannot be reached"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(X11FocusedWindow(c.display, c.wayland).focused(),
                  (FocusedProcess{FocusedProcess::State::Unknown, 0, c.why}))
            << c.display << " " << c.wayland;
}

} // namespace
