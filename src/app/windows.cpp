/*
 * Builds the program's windows in stages, so that callers can hook in between them: form1 is made
 * and named first, then FormCreate runs under its guard and form3 follows. makeProgram uses that
 * gap to put the bus in place before FormCreate, and hangs the tray, reporter, extras and history
 * on form1 afterwards. The raw pointers in Windows borrow from form1 and are good no longer than
 * it lives.
 */
#include "app/windows.h"

#include "app/accessibility.h"
#include "app/extras.h"
#include "app/history.h"
#include "app/reclaim_reporter.h"
#include "app/tray_icon.h"
#include "app/window_bus.h"

#include <QSystemTrayIcon>

namespace quorvin {

Windows makeMainWindow(Platform& platform, const std::function<void(TForm1&)>& made) {
    Windows windows;
    windows.form1 = std::make_unique<TForm1>(platform);
    if (made)
        made(*windows.form1);
    new AccessibleNames(*windows.form1); // owned by the window
    return windows;
}

void createWindows(Windows& windows, Platform& platform) {
    // Moving or returning Windows leaves this pointer good, as the form itself stays on the heap.
    // The guard handed to form3 keeps it; form3 is declared after form1 in Windows and so is
    // destroyed first.
    TForm1* form1 = windows.form1.get();
    form1->guard([form1] { form1->FormCreate(); });
    windows.form3 =
        std::make_unique<TForm3>(platform, [form1](const Handler& h) { form1->guard(h); });
    form1->Form3 = windows.form3.get();
}

Windows makeWindows(Platform& platform, const std::function<void(TForm1&)>& made) {
    Windows windows = makeMainWindow(platform, made);
    createWindows(windows, platform);
    return windows;
}

Windows makeProgram(Platform& platform, const Wiring& wiring,
                    const std::function<void(TForm1&)>& made) {
    // Set from inside the callback, which makeMainWindow runs before it returns, so the captured
    // references are still alive.
    WindowBus* bus = nullptr;
    Windows windows = makeMainWindow(platform, [&](TForm1& form) {
        if (made)
            made(form);
        bus = new WindowBus(form, wiring.bus, wiring.steadyClock); // owned by the window
        wiring.bus.serve(*bus);
    });
    windows.bus = bus;
    createWindows(windows, platform);

    TForm1* form1 = windows.form1.get();
    // The tray is an extra; the window works the same without one.
    auto* tray = new TrayIcon(*form1);
    // A copy, because wiring is const; the fallback captures the tray, which must therefore exist
    // by now.
    auto balloon = wiring.balloon;
    if (!balloon)
        balloon = [tray](const QString& summary, const QString& body) {
            return tray->showBalloon(summary, body);
        };
    // The opt-in extras; all off unless switched on in an earlier run.
    auto* reporter =
        new ReclaimReporter(wiring.notifications, wiring.steadyClock, std::move(balloon), form1);
    QObject::connect(form1, &TForm1::reclaimed, reporter, &ReclaimReporter::add);
    auto* extras = new Extras(*form1, *reporter);
    extras->setLeaner(wiring.leaner);
    extras->fillMenu(*tray->menu(), tray->quitAction());
    form1->guard([extras] { extras->load(); });
    if (wiring.reclaimLog)
        windows.history = new History(*form1, *extras, *wiring.reclaimLog); // owned by the window
    windows.tray = tray;
    windows.reporter = reporter;
    windows.extras = extras;
    return windows;
}

} // namespace quorvin
