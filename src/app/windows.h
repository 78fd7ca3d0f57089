#pragma once
// The program's windows wired to a platform, as the program starts them; the tests and the
// benchmarks start them the same way.
#include "app/form1.h"
#include "app/form3.h"
#include "platform/monotonic_clock.h"
#include "platform/notifications.h"
#include "platform/reclaim_log.h"
#include "platform/session_bus.h"

#include <functional>
#include <memory>

namespace quorvin {

class Extras;
class History;
class ReclaimReporter;
class SessionLeaner;
class TrayIcon;
class WindowBus;

struct Windows {
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm3> form3; // the hidden About window
    // The parts the program adds around the main window, owned by it; null until wired.
    WindowBus* bus = nullptr;
    TrayIcon* tray = nullptr;
    ReclaimReporter* reporter = nullptr;
    Extras* extras = nullptr;
    History* history = nullptr;
};

// What the parts around the main window use beyond the platform.
struct Wiring {
    SessionBus& bus;
    Notifications& notifications;
    MonotonicClock& steadyClock;
    // Where a reclaim's report goes when there is no notification service, false where it
    // cannot be shown there either; the tray's balloon when empty.
    std::function<bool(const QString& summary, const QString& body)> balloon;
    // The session's loop that "Keep the session lean" switches; the item stays off without one.
    SessionLeaner* leaner = nullptr;
    // The reclaim log the history reads and "Keep a reclaim log" writes; without one there is
    // no history.
    ReclaimLogFile* reclaimLog = nullptr;
};

// The main window with its accessible names, not yet created: nothing read, no About window.
// made runs on it before anything else happens to it.
Windows makeMainWindow(Platform& platform, const std::function<void(TForm1&)>& made = {});

// The rest of the start: FormCreate through the window's guard (errors shown as any handler's),
// then the About window, made hidden and known to the main window.
void createWindows(Windows& windows, Platform& platform);

// Both steps. Throws what making a window throws; FormCreate's own errors are shown instead.
Windows makeWindows(Platform& platform, const std::function<void(TForm1&)>& made = {});

// The whole program's windows: the main window served on the bus before start-up runs (so that
// an error box from it leaves no second start waiting), both windows created, then the tray, the
// reclaim reporter, the extras, loaded as the last run left them, and the history. Nothing is shown
// yet.
Windows makeProgram(Platform& platform, const Wiring& wiring,
                    const std::function<void(TForm1&)>& made = {});

} // namespace quorvin
