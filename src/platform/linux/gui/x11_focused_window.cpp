#include "platform/linux/gui/x11_focused_window.h"

#include <array>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <xcb/xcb.h>

namespace quorvin {

namespace {

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    // Made when missing: a window manager that starts later uses the same atom.
    xcb_generic_error_t* error = nullptr;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), &error);
    std::free(error);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
}

// A property's value, or nothing when the window has none of that type or is gone (then `*gone`
// is set, when given).
std::optional<std::string> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom,
                                    xcb_atom_t type, std::uint8_t format, bool* gone = nullptr) {
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    // A window that is gone answers with an error, taken here so that it never queues.
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, type, 0, 1024), &error);
    if (gone)
        *gone = error && error->error_code == XCB_WINDOW;
    std::free(error);
    if (!reply)
        return std::nullopt;
    std::optional<std::string> value;
    if (reply->type == type && reply->format == format) {
        const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
        const int length = xcb_get_property_value_length(reply);
        value = std::string(data, static_cast<std::size_t>(length > 0 ? length : 0));
    }
    std::free(reply);
    return value;
}

std::optional<std::uint32_t> cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom,
                                      xcb_atom_t type, bool* gone = nullptr) {
    const std::optional<std::string> value = property(c, window, atom, type, 32, gone);
    if (!value || value->size() < sizeof(std::uint32_t))
        return std::nullopt;
    std::uint32_t n = 0;
    std::memcpy(&n, value->data(), sizeof n);
    return n;
}

std::string hostName() {
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0)
        return {};
    return name.data();
}

// The same machine, whether one of the names is written with its domain and the other not.
bool sameMachine(std::string a, std::string b) {
    if (a.size() > b.size())
        std::swap(a, b);
    return a == b || (b.starts_with(a) && b[a.size()] == '.' && a.find('.') == std::string::npos);
}

FocusedProcess unknown(std::string why) {
    return {FocusedProcess::State::Unknown, 0, std::move(why)};
}

// The connection and the questions, on the asking thread alone.
class X11Asker {
public:
    X11Asker(std::string display, bool wayland) : display_(std::move(display)), wayland_(wayland) {}
    ~X11Asker() { disconnect(); }
    X11Asker(const X11Asker&) = delete;
    X11Asker& operator=(const X11Asker&) = delete;
    FocusedProcess ask();
    const std::string& display() const { return display_; }

private:
    bool connect();
    void disconnect();
    // No X11 window in focus: nobody, or on Wayland perhaps a window X11 cannot see.
    FocusedProcess nobodyOr() const;
    // Whether the window manager lists the atom in _NET_SUPPORTED.
    bool supports(xcb_window_t root, xcb_atom_t atom);

    std::string display_;
    bool wayland_;
    xcb_connection_t* c_ = nullptr;
    xcb_atom_t activeAtom_ = 0, pidAtom_ = 0, checkAtom_ = 0, supportedAtom_ = 0;
};

void X11Asker::disconnect() {
    if (c_)
        xcb_disconnect(c_);
    c_ = nullptr;
}

bool X11Asker::connect() {
    if (c_ && !xcb_connection_has_error(c_))
        return true;
    disconnect();
    xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    c_ = c;
    activeAtom_ = internAtom(c_, "_NET_ACTIVE_WINDOW");
    pidAtom_ = internAtom(c_, "_NET_WM_PID");
    checkAtom_ = internAtom(c_, "_NET_SUPPORTING_WM_CHECK");
    supportedAtom_ = internAtom(c_, "_NET_SUPPORTED");
    return true;
}

FocusedProcess X11Asker::nobodyOr() const {
    if (wayland_)
        return unknown(
            "The window in focus may be a Wayland window, which X11 programs cannot see");
    return {FocusedProcess::State::Nobody, 0, {}};
}

bool X11Asker::supports(xcb_window_t root, xcb_atom_t atom) {
    const std::optional<std::string> list = property(c_, root, supportedAtom_, XCB_ATOM_ATOM, 32);
    if (!list)
        return false;
    for (std::size_t at = 0; at + sizeof(std::uint32_t) <= list->size();
         at += sizeof(std::uint32_t)) {
        std::uint32_t a = 0;
        std::memcpy(&a, list->data() + at, sizeof a);
        if (a == atom)
            return true;
    }
    return false;
}

FocusedProcess X11Asker::ask() {
    if (display_.empty())
        return unknown(wayland_ ? "The desktop runs Wayland, which does not tell other programs "
                                  "which window has the keyboard focus"
                                : "There is no X display to ask which window has the keyboard "
                                  "focus");
    if (!connect())
        return unknown("The X display " + display_ + " cannot be reached");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;

    const std::optional<std::uint32_t> check = cardinal(c_, root, checkAtom_, XCB_ATOM_WINDOW);
    if (!check || cardinal(c_, *check, checkAtom_, XCB_ATOM_WINDOW) != check)
        return unknown("No window manager says which window has the keyboard focus");
    const std::optional<std::uint32_t> active = cardinal(c_, root, activeAtom_, XCB_ATOM_WINDOW);
    // A window manager that keeps the property may not have set it yet: no window had the focus.
    if (!active && !supports(root, activeAtom_))
        return unknown("The window manager does not say which window has the keyboard focus");
    if (!active || *active == XCB_WINDOW_NONE)
        return nobodyOr();
    bool gone = false;
    const std::optional<std::uint32_t> pid =
        cardinal(c_, *active, pidAtom_, XCB_ATOM_CARDINAL, &gone);
    // Some window managers leave the property naming a window that has been closed.
    if (gone)
        return nobodyOr();
    if (!pid || *pid == 0)
        return unknown("The window in focus does not say which process it belongs to");
    std::optional<std::string> machine =
        property(c_, *active, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8);
    if (machine) {
        // The value may end in a NUL.
        while (!machine->empty() && machine->back() == '\0')
            machine->pop_back();
        if (!machine->empty() && !sameMachine(*machine, hostName()))
            return unknown("The window in focus belongs to a program on another machine (" +
                           *machine + ")");
    }
    return {FocusedProcess::State::Process, *pid, {}};
}

} // namespace

// What the caller and the asking thread share; it outlives the object while the thread is held
// up by a stopped X server.
struct X11FocusedWindow::Shared {
    Shared(std::string display, bool wayland) : asker(std::move(display), wayland) {}
    X11Asker asker;
    std::mutex m;
    std::condition_variable cv;
    bool asked = false;    // a question waits for the thread, or is being answered
    bool answered = false; // the answer to the last question is in `answer`
    bool stopping = false;
    FocusedProcess answer;
};

X11FocusedWindow::X11FocusedWindow(std::string display, bool wayland)
    : shared_(std::make_shared<Shared>(std::move(display), wayland)) {}

X11FocusedWindow X11FocusedWindow::fromEnvironment() {
    const auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    return X11FocusedWindow(env("DISPLAY"), !env("WAYLAND_DISPLAY").empty() ||
                                                env("XDG_SESSION_TYPE") == "wayland");
}

X11FocusedWindow::~X11FocusedWindow() {
    if (!shared_)
        return;
    bool busy = false;
    {
        const std::lock_guard<std::mutex> lock(shared_->m);
        shared_->stopping = true;
        busy = shared_->asked;
    }
    shared_->cv.notify_all();
    if (!asker_.joinable())
        return;
    // A thread held up by the X server ends once it answers; nobody waits for it.
    if (busy)
        asker_.detach();
    else
        asker_.join();
}

FocusedProcess X11FocusedWindow::focused() {
    Shared& s = *shared_;
    std::unique_lock<std::mutex> lock(s.m);
    if (!asker_.joinable()) {
        asker_ = std::thread([shared = shared_] {
            std::unique_lock<std::mutex> l(shared->m);
            for (;;) {
                shared->cv.wait(
                    l, [&] { return shared->stopping || (shared->asked && !shared->answered); });
                if (shared->stopping)
                    return;
                l.unlock();
                FocusedProcess a = shared->asker.ask();
                l.lock();
                shared->answer = std::move(a);
                shared->answered = true;
                shared->asked = false;
                shared->cv.notify_all();
            }
        });
    }
    const std::string stalled = "The X display " + s.asker.display() + " does not answer";
    // An earlier question still held up by the server: it is waited for, not asked again.
    if (s.asked && !s.cv.wait_for(lock, kAnswerWithin, [&] { return !s.asked; }))
        return unknown(stalled);
    s.asked = true;
    s.answered = false;
    s.cv.notify_all();
    if (!s.cv.wait_for(lock, kAnswerWithin, [&] { return s.answered; }))
        return unknown(stalled);
    return s.answer;
}

} // namespace quorvin
