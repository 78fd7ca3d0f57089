// The cost of one tick's own work: the figures read from the real /proc/meminfo, the texts
// formatted, the captions and the gauge set, the title handed on, the two recovery decisions
// taken (neither fires). Painting is the event loop's business and is measured apart, as is the
// read of the figures alone. Target: well under 50 us a tick.
//
//   gbench_tick [Google Benchmark options]   (runs on Qt's offscreen platform unless told)
#include "app/form1.h"
#include "app/form3.h"
#include "app/window_bus.h"
#include "platform/linux/gui/qt_display.h"
#include "platform/linux/kernel_reclaim.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_memory.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace quorvin;

namespace {

// The services a tick does not reach, kept inert: no settings file, no bitmaps, no shell.
class NoProfile : public Profile {
public:
    QString ReadString(const QString& section, const QString& ident, const QString& def) override {
        // A timer period that never runs out in a benchmark, so the clock is read every tick.
        if (section == QLatin1String("Settings") && ident == QLatin1String("Auto Recover Timer"))
            return QStringLiteral("600");
        return def;
    }
    void WriteString(const QString&, const QString&, const QString&) override {}
};
class NoProfiles : public ProfileService {
public:
    std::unique_ptr<Profile> open(const QString&) override { return std::make_unique<NoProfile>(); }
};
class NoBitmaps : public BitmapFactory {
public:
    std::unique_ptr<Bitmap> create(std::int64_t, std::int64_t, int) override { return nullptr; }
    bool fits(std::uint64_t) override { return false; }
};
class NoShell : public Shell {
public:
    int ShellExecute(unsigned long, const char*, const QString&, const QString&, const QString&,
                     int) override {
        return 0;
    }
};
class CountingErrorBox : public ErrorBox {
public:
    int shown = 0;
    void show(const QString&, const QString&) override { ++shown; }
    bool isOpen() const override { return false; }
    void fatal(const QString&, const QString&) override {}
};
class StoredTitle : public ApplicationTitle {
public:
    QString value;
    QString title() const override { return value; }
    void setTitle(const QString& t) override { value = t; }
};
class FixedProgram : public ProgramInfo {
public:
    QString programPath() override { return QStringLiteral("/usr/bin/quorvin"); }
};

// A bus that takes the announcements and sends them nowhere: what the window's side costs.
class SilentBus : public SessionBus {
public:
    int changes = 0;
    Claim claimName() override { return Claim::Owned; }
    bool serve(BusServer&) override { return true; }
    void announceChanged(const QVariantMap&) override { ++changes; }
    void announceReclaimed(const QVariantMap&, const QString&) override {}
    BusOutcome showRunning() override { return {}; }
    BusOutcome freeNowRunning(const std::optional<QString>&) override { return {}; }
};

// The main window on the real memory figures, clock and display, shown as at run time.
struct RealFigures {
    LinuxMemoryManager memory;
    LinuxClock clock;
    QtDisplay display;
    NoBitmaps bitmaps;
    NoProfiles profiles;
    NoShell shell;
    CountingErrorBox errorBox;
    StoredTitle title;
    FixedProgram program;
    LinuxKernelReclaimer kernel;
    Platform platform{memory, clock,    display, bitmaps, profiles,
                      shell,  errorBox, title,   program, kernel};
    TForm1 form1{platform};

    RealFigures() {
        form1.Timer3->stop();
        form1.guard([this] { form1.FormCreate(); });
        form1.show();
        QApplication::processEvents();
    }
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
        app.form1.guard([&] { app.form1.Timer3Timer(); });
    if (app.errorBox.shown)
        state.SkipWithError("a tick raised an error");
    state.SetLabel(app.title.value.toStdString());
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMicrosecond);

// The same with the window served on the session bus: after each tick its properties are
// compared with those last announced.
void BM_TickOnTheBus(benchmark::State& state) {
    RealFigures app;
    SilentBus bus;
    bus.serve(*new WindowBus(app.form1, bus));
    for (auto _ : state)
        app.form1.guard([&] { app.form1.Timer3Timer(); });
    if (app.errorBox.shown)
        state.SkipWithError("a tick raised an error");
    state.counters["announced"] = bus.changes;
}
BENCHMARK(BM_TickOnTheBus)->Unit(benchmark::kMicrosecond);

// The same with the event loop let run after each tick, painting whatever changed.
void BM_TickAndRepaint(benchmark::State& state) {
    RealFigures app;
    for (auto _ : state) {
        app.form1.guard([&] { app.form1.Timer3Timer(); });
        QApplication::processEvents();
    }
    if (app.errorBox.shown)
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
