#pragma once
// A whole platform made of doubles, and the two windows built on it as the program builds them.
#include "app/windows.h"
#include "support/fake_bitmaps.h"
#include "support/fake_kernel_reclaim.h"
#include "support/fake_profiles.h"
#include "support/fake_shell.h"
#include "support/fakes.h"
#include "support/qt_printers.h"

#include <memory>

namespace quorvin::test {

struct TestPlatform {
    FakeMemory memory;
    FakeClock clock;
    FakeDisplay display;
    FakeBitmapFactory bitmaps;
    FakeProfileService profiles;
    FakeShell shell;
    RecordingErrorBox errorBox;
    FakeTitle title;
    FakeProgram program;
    FakeKernelReclaimer kernel;
    Platform platform{memory, clock,    display, bitmaps, profiles,
                      shell,  errorBox, title,   program, kernel};
};

// The windows as the program makes them (Form1, then FormCreate through the guard, then Form3
// made hidden), with Form1's timer stopped: tests tick by hand.
struct TestApp {
    TestPlatform p;
    Windows windows;
    std::unique_ptr<TForm1>& form1 = windows.form1;
    std::unique_ptr<TForm3>& form3 = windows.form3;

    explicit TestApp(bool create = true) : windows(makeMainWindow(p.platform, stopTimer)) {
        if (create)
            start();
    }
    // The whole program as it runs: served on the bus, created, with its tray and extras.
    explicit TestApp(const Wiring& wiring) : windows(makeProgram(p.platform, wiring, stopTimer)) {}
    void start() { createWindows(windows, p.platform); }
    void tick() {
        form1->guard([this] { form1->Timer3Timer(); });
    }
    static void stopTimer(TForm1& f) { f.Timer3->stop(); }
};

} // namespace quorvin::test
