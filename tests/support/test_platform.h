#pragma once
// A whole platform made of doubles, and the two windows built on it as main() builds them.
#include "app/form1.h"
#include "app/form3.h"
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

// Form1 made and FormCreate run (through the guard, as at start-up), then Form3 made hidden.
struct TestApp {
    TestPlatform p;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm3> form3;

    explicit TestApp(bool create = true) {
        form1 = std::make_unique<TForm1>(p.platform);
        form1->Timer3->stop(); // tests tick by hand
        if (create)
            start();
    }
    void start() {
        form1->guard([this] { form1->FormCreate(); });
        form3 = std::make_unique<TForm3>(p.platform, [this](const Handler& h) { form1->guard(h); });
        form1->Form3 = form3.get();
    }
    void tick() {
        form1->guard([this] { form1->Timer3Timer(); });
    }
};

} // namespace quorvin::test
