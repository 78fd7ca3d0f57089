// The cost of one tick's own work: the figures read from the real /proc/meminfo, the texts
// formatted, the captions and the gauge set, the title handed on, the two recovery decisions
// taken (neither fires). Painting is the event loop's business and is measured apart, as is the
// read of the figures alone. Target: well under 50 us a tick.
//
//   gbench_tick [Google Benchmark options]   (runs on Qt's offscreen platform unless told)
#include "app/window_bus.h"
#include "app/windows.h"
#include "platform/linux/gui/qt_display.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_memory.h"
#include "platform/linux/steady_clock.h"
#include "settings/settings_file_handlers.h"
#include "support/fake_bitmaps.h"
#include "support/fake_kernel_reclaim.h"
#include "support/fake_profiles.h"
#include "support/fake_shell.h"
#include "support/fakes.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace quorvin;

namespace {

// A bus that takes the announcements and sends them nowhere: what the window's side costs.
class SilentBus : public SessionBus {
public:
    int changes = 0;
    Claim claimName() override { return Claim::Owned; }
    bool serve(BusServer&) override { return true; }
    void announceChanged(const QVariantMap&) override { ++changes; }
    void announceReclaimed(const QVariantMap&, const QString&) override {}
    BusOutcome pingRunning() override { return {}; }
    BusOutcome showRunning() override { return {}; }
    BusOutcome freeNowRunning(const std::optional<QString>&) override { return {}; }
};

// The main window on the real memory figures, clock and display, made and shown as at run time;
// the services a tick does not reach are the tests' doubles: no settings file, bitmaps or shell.
struct RealFigures {
    LinuxMemoryManager memory;
    LinuxClock clock;
    QtDisplay display;
    test::FakeBitmapFactory bitmaps;
    test::FakeProfileService profiles;
    test::FakeShell shell;
    test::RecordingErrorBox errorBox;
    test::FakeTitle title;
    test::FakeProgram program;
    test::FakeKernelReclaimer kernel;
    Platform platform{memory, clock,    display, bitmaps, profiles,
                      shell,  errorBox, title,   program, kernel};
    Windows windows;

    RealFigures() {
        // A timer period that never runs out in a benchmark, so the clock is read every tick.
        profiles.set(kSettingsFile, kSettingsSection, kTimer, QStringLiteral("600"));
        windows = makeWindows(platform, [](TForm1& f) { f.Timer3->stop(); });
        windows.form1->show();
        QApplication::processEvents();
    }
    TForm1& form1() { return *windows.form1; }
};

void BM_ReadFigures(benchmark::State& state) {
    LinuxMemoryManager memory;
    for (auto _ : state)
        benchmark::DoNotOptimize(memory.memManInfo());
}
BENCHMARK(BM_ReadFigures);

void BM_Tick(benchmark::State& state) {
    RealFigures app;
    for (auto _ : state)
        app.form1().guard([&] { app.form1().Timer3Timer(); });
    if (!app.errorBox.boxes.empty())
        state.SkipWithError("a tick raised an error");
    state.SetLabel(app.title.value.toStdString());
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMicrosecond);

// The same with the window served on the session bus: after each tick its properties are
// compared with those last announced.
void BM_TickOnTheBus(benchmark::State& state) {
    RealFigures app;
    SilentBus bus;
    SteadyClock steady;
    bus.serve(*new WindowBus(app.form1(), bus, steady));
    for (auto _ : state)
        app.form1().guard([&] { app.form1().Timer3Timer(); });
    if (!app.errorBox.boxes.empty())
        state.SkipWithError("a tick raised an error");
    state.counters["announced"] = bus.changes;
}
BENCHMARK(BM_TickOnTheBus)->Unit(benchmark::kMicrosecond);

// The same with the event loop let run after each tick, painting whatever changed.
void BM_TickAndRepaint(benchmark::State& state) {
    RealFigures app;
    for (auto _ : state) {
        app.form1().guard([&] { app.form1().Timer3Timer(); });
        QApplication::processEvents();
    }
    if (!app.errorBox.boxes.empty())
        state.SkipWithError("a tick raised an error");
}
BENCHMARK(BM_TickAndRepaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
