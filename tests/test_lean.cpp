// Keeping the session lean: the control law on recorded series of pressure and refaults, the
// loop on doubles, one loop per session, and the readers of the kernel's figures.
#include "app/lean_mode.h"
#include "memory/lean_control.h"
#include "memory/lean_loop.h"
#include "platform/linux/flock_lock.h"
#include "platform/linux/session_pressure.h"
#include "support/fake_kernel_reclaim.h"
#include "support/fake_session_pressure.h"
#include "support/fakes.h"

#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace quorvin;
using namespace quorvin::test;

namespace {

constexpr std::uint64_t MiB = 1 << 20;
// The clock readings, stall totals and intervals of the control law are in microseconds, while the
// loop's ticks and the clock double count milliseconds.
constexpr std::int64_t Second = 1'000'000;

// One reading in short form. An empty optional means that the kernel does not offer the figure,
// which is not the same as 0. The default of 4096 MiB inactive cache is large enough not to limit
// a step unless a case sets it lower.
struct Figures {
    std::uint64_t currentMiB;
    std::optional<std::uint64_t> stallMicros; // "some" total
    std::optional<std::uint64_t> refaults = 0;
    std::optional<std::uint64_t> inactiveMiB = 4096;
};

SessionSample sample(const Figures& f) {
    SessionSample s;
    s.currentBytes = f.currentMiB * MiB;
    s.pressure.someTotalMicros = f.stallMicros;
    // The averages stay at 0 however fast the total grows, so a law that reacts to the stall in
    // these tests must take it from the differences between totals.
    if (f.stallMicros) {
        s.pressure.someAvg10 = 0.0;
        s.pressure.fullAvg10 = 0.0;
    }
    s.refaults = f.refaults;
    if (f.inactiveMiB)
        s.inactiveFileBytes = *f.inactiveMiB * MiB;
    return s;
}

// Feeds one reading a second, as the loop does while it steps.
struct Law {
    LeanControl control;
    std::int64_t now = 100 * Second;
    LeanDecision read(const Figures& f) {
        // Time moves on before the decision, so afterwards now is the time of the last reading,
        // which is what the tests hand to stepped().
        now += Second;
        return control.decide({now, sample(f)});
    }
};

TEST(LeanControl, StepsShrinkAsTheStallNearsTheBoundStopAboveItAndResumeBelow) {
    Law law;
    // A running total, as the kernel keeps it: the stall of one second is the difference between
    // two readings.
    std::uint64_t stall = 0;
    // With nothing to compare against, the first reading only sets the starting point and never
    // leads to a step.
    EXPECT_EQ(law.read({1000, stall}).why, LeanDecision::Why::FirstReading);
    // Microseconds stalled in each second: none, then a quarter, a half and three quarters of
    // the bound (1 % of the time), then above it for a while, then none again.
    const std::uint64_t perSecond[] = {0, 2500, 5000, 7500, 12000, 12000, 0, 0, 0};
    std::vector<std::uint64_t> steps;
    for (std::uint64_t s : perSecond) {
        stall += s;
        steps.push_back(law.read({1000, stall}).stepBytes);
    }
    EXPECT_EQ(steps[0], 10 * MiB) << "1 % of memory.current with no stall";
    EXPECT_GT(steps[0], steps[1]);
    EXPECT_GT(steps[1], steps[2]);
    EXPECT_GT(steps[2], steps[3]);
    EXPECT_GT(steps[3], 0u);
    EXPECT_EQ(steps[4], 0u);
    EXPECT_EQ(steps[5], 0u);
    EXPECT_GT(steps[6], 0u) << "resumes once the stall is gone";
    EXPECT_LT(steps[6], steps[0]) << "the minute's average still remembers the stall";

    // A stall that lasts keeps the loop holding after it ends, until its average decays.
    Law held;
    stall = 0;
    held.read({1000, stall});
    // Two minutes at 1.2 % fill the average, unlike the two seconds above. The next reading adds
    // no stall and is still held back.
    for (int i = 0; i < 120; ++i)
        held.read({1000, stall += 12000});
    const LeanDecision after = held.read({1000, stall});
    EXPECT_EQ(after.stepBytes, 0u);
    EXPECT_EQ(after.why, LeanDecision::Why::AboveBound);
    EXPECT_EQ(after.nextInMicros, LeanConstants{}.idleIntervalMicros) << "holding wakes seldom";
    // Two quiet minutes let the average decay far enough for more than half of the full 10 MiB
    // step.
    for (int i = 0; i < 120; ++i)
        held.read({1000, stall});
    EXPECT_GT(held.read({1000, stall}).stepBytes, 5 * MiB);
}

TEST(LeanControl, RefaultsOfWhatWasGivenBackSetAFloorThatHoldsThenLapses) {
    Law law;
    // The figures are MiB in use, the stall total and the refault count. The count starts at 1000
    // to show that only its growth matters, not its size.
    law.read({300, 0, 1000});
    const LeanDecision first = law.read({300, 0, 1000});
    ASSERT_EQ(first.why, LeanDecision::Why::Step);
    // The law never talks to the kernel, so it must be told what was asked, what came back and
    // whether the request fell short. Without this call it could not connect later refaults with a
    // step.
    law.control.stepped(law.now, first.stepBytes, first.stepBytes, false);
    // A few pages refaulted now and then are no sign.
    EXPECT_EQ(law.read({297, 0, 1010}).why, LeanDecision::Why::Step);
    // The session faults back in what it was given back: the working set.
    const LeanDecision back = law.read({297, 0, 3000});
    EXPECT_EQ(back.why, LeanDecision::Why::AtFloor);
    EXPECT_EQ(back.floorBytes, 300 * MiB) << "the size before the steps it refaulted";
    // At 302 MiB the session is above the floor of 300 MiB, yet no step follows, so small
    // movements around the floor do not start the stepping again. At 310 MiB it does, and the step
    // may take no more than the 10 MiB above the floor.
    EXPECT_EQ(law.read({302, 0, 3000}).stepBytes, 0u) << "within the hysteresis";
    const LeanDecision grown = law.read({310, 0, 3000});
    EXPECT_EQ(grown.why, LeanDecision::Why::Step) << "new memory above the floor goes";
    EXPECT_LE(grown.stepBytes, 10 * MiB);
    // Moves the clock past the time a floor is held. The floor then falls back to the fixed
    // minimum, and the same 300 MiB can be stepped down again.
    law.now += LeanConstants{}.floorHoldMicros;
    const LeanDecision lapsed = law.read({300, 0, 3000});
    EXPECT_EQ(lapsed.floorBytes, LeanConstants{}.minimumBytes);
    EXPECT_EQ(lapsed.why, LeanDecision::Why::Step);

    // The kernel finding less than half of a step is the same sign.
    Law partial;
    partial.read({300, 0});
    const LeanDecision d = partial.read({300, 0});
    // A quarter of the step came back, less than half, so a floor is set without a single refault.
    partial.control.stepped(partial.now, d.stepBytes, d.stepBytes / 4, true);
    EXPECT_EQ(partial.read({299, 0}).why, LeanDecision::Why::AtFloor);
}

TEST(LeanControl, NeverBelowTheMinimumNorIntoTheLastOfTheInactiveCacheNorBlindToPsi) {
    struct Case {
        const char* why;
        Figures figures;
        LeanDecision::Why expected;
        std::uint64_t stepAtMostBytes;
    } const cases[] = {
        {"at the fixed minimum", {64, 0}, LeanDecision::Why::AtFloor, 0},
        {"just above it: what is above", {65, 0, 0}, LeanDecision::Why::Step, 1 * MiB},
        {"the inactive cache nearly gone", {500, 0, 0, 8}, LeanDecision::Why::NothingCold, 0},
        {"a little inactive cache left", {500, 0, 0, 10}, LeanDecision::Why::Step, 2 * MiB},
        {"no pressure figures: no stall to scale by",
         {500, {}, 0},
         LeanDecision::Why::Step,
         5 * MiB},
        {"no refault figures", {500, 0, {}}, LeanDecision::Why::Step, 5 * MiB},
    };
    for (const Case& c : cases) {
        Law law;
        // The first reading gives no step whatever its figures are, so the same one is fed twice
        // and the second decision is checked.
        law.read(c.figures);
        const LeanDecision d = law.read(c.figures);
        EXPECT_EQ(d.why, c.expected) << c.why;
        EXPECT_LE(d.stepBytes, c.stepAtMostBytes) << c.why;
        // Steps are rounded to whole pages of 4096 bytes.
        EXPECT_EQ(d.stepBytes % 4096, 0u) << c.why;
        if (c.expected == LeanDecision::Why::Step) {
            // The lower limit of half the allowed size catches a step that is reported but far too
            // small.
            EXPECT_GE(d.stepBytes, c.stepAtMostBytes / 2) << c.why;
        }
    }
}

struct LoopRig {
    FakeKernelReclaimer kernel;
    FakeSessionPressure session;
    FakePressureWatch watch;
    FakeMonotonicClock clock;
    std::vector<LeanReport> reports;
    // Created in the constructor's body, after the doubles have their starting figures. It is
    // declared last and so destroyed first, while the doubles it works with still exist. Its
    // report callback holds the address of the rig, so a rig must stay where it was built.
    std::unique_ptr<LeanLoop> loop;
    explicit LoopRig(bool cacheOnly) {
        kernel.currentBytes = 400 * MiB;
        // The second reading, 396 MiB, decides the first step, because the first reading only sets
        // the starting point.
        session.samples = {sample({400, 0}), sample({396, 0}), sample({392, 0})};
        loop = std::make_unique<LeanLoop>(
            kernel, session, watch, clock, cacheOnly,
            [this](const LeanReport& r) { reports.push_back(r); }, LeanConstants{}, 2 * Second);
    }
    // The loop returns how many milliseconds to wait. Adding them to the fake clock replaces the
    // sleep, so spans of time pass at once.
    std::int64_t tick() {
        const std::int64_t next = loop->tick();
        clock.ms += next;
        return next;
    }
};

TEST(LeanLoop, StepsThroughTheKernelWithCacheOnlyWhereOfferedAndReportsWhatWentBack) {
    for (const bool offered : {true, false}) {
        LoopRig rig(true);
        rig.kernel.stateValue.cacheOnlyOffered = offered;
        EXPECT_EQ(rig.tick(), 1000) << "the first reading only";
        EXPECT_TRUE(rig.kernel.requests.empty());
        rig.tick();
        rig.tick();
        ASSERT_EQ(rig.kernel.requests.size(), 2u);
        // One percent of 396 MiB is 4152360 bytes, rounded down to 1013 pages or 4149248 bytes.
        EXPECT_EQ(rig.kernel.requests[0].bytes, 3960 * MiB / 1000 / 4096 * 4096);
        // Cache only was wished for in both rounds, but it is passed on only where the kernel
        // offers it; otherwise the step goes out as a plain request.
        EXPECT_EQ(rig.kernel.requests[0].cacheOnly, offered);
        ASSERT_EQ(rig.reports.size(), 1u) << "one report for the span";
        EXPECT_EQ(rig.reports[0].steps, 2);
        EXPECT_EQ(rig.reports[0].givenBackBytes,
                  rig.kernel.requests[0].bytes + rig.kernel.requests[1].bytes);
        // The three ticks fall at 0, 1 and 2 seconds, so the third completes the span of two
        // seconds and the report holds both steps.
        EXPECT_EQ(rig.reports[0].sinceMicros, 2 * Second);
    }

    // "Cache only" stored where the kernel cannot keep a step to the page cache: the loop stops
    // at the first step that sent any of the programs' memory to swap.
    LoopRig kept(true);
    kept.kernel.stateValue.cacheOnlyOffered = false;
    // The first step of about 3.96 MiB fits into the 6 MiB of page cache. With the second, about
    // 3.92 MiB, the total exceeds it and the rest has to come from swapping. Of the six ticks,
    // none after that sends a request.
    kept.kernel.fileBytes = 6 * MiB;
    for (int i = 0; i < 6; ++i)
        kept.tick();
    ASSERT_EQ(kept.kernel.requests.size(), 2u) << "the second step reached the programs' memory";
    EXPECT_FALSE(kept.kernel.requests[1].cacheOnly);
    EXPECT_GT(kept.kernel.swapBytes, 0u);

    // A refusal is reported, and the loop waits long before it asks again.
    LoopRig refused(false);
    refused.kernel.refusal = "The kernel refused the reclaim request";
    refused.tick();
    // The usual wait between steps is 1000 ms; after a refusal it is 5000.
    EXPECT_EQ(refused.tick(), 5000);
    refused.tick();
    ASSERT_FALSE(refused.reports.empty());
    EXPECT_EQ(refused.reports[0].steps, 0);
    EXPECT_EQ(refused.reports[0].error, "The kernel refused the reclaim request");
}

TEST(LeanLoop, TheLineSaysWhatWentBackAndThePressureOrThatThereIsNone) {
    LeanReport r;
    r.sinceMicros = 60 * Second;
    r.steps = 58;
    r.givenBackBytes = 112 * MiB;
    // The extra 300 KiB are 0.29 MiB, so the line must show 128.3 and not cut the size down to
    // 128.
    r.sessionBytes = 128 * MiB + 300 * 1024;
    r.floorBytes = 64 * MiB;
    EXPECT_EQ(leanLine(r), "lean: gave back 112.0 MiB in 58 steps in 60 s; session 128.3 MiB, "
                           "floor 64.0 MiB; no pressure figures");
    // Setting the averages replaces the words about missing figures, and a value of 0 is printed
    // as 0.00% because it was measured.
    r.pressure.someAvg10 = 0.12;
    r.pressure.fullAvg10 = 0;
    r.steps = 1;
    EXPECT_EQ(leanLine(r), "lean: gave back 112.0 MiB in 1 step in 60 s; session 128.3 MiB, "
                           "floor 64.0 MiB; pressure some 0.12% full 0.00%");
    r.triggered = true;
    r.error = "The reclaim was interrupted";
    EXPECT_TRUE(QString::fromStdString(leanLine(r))
                    .endsWith("; a stall trigger of the kernel can wake it early; The reclaim was "
                              "interrupted"));
}

TEST(LeanLoop, AReportThatGaveSomethingBackIsOneKernelReclaimAndAnEmptyOneIsNone) {
    LeanReport r;
    r.sinceMicros = 60 * Second;
    r.steps = 58;
    r.givenBackBytes = 112 * MiB;
    r.sessionBytes = 128 * MiB;
    r.pressure.someAvg10 = 0.12;
    r.pressure.fullAvg10 = 0;
    // value() throws on an empty optional, so a report that wrongly gives no record fails here.
    const ReclaimRecord record = leanRecord(r).value();
    EXPECT_EQ(record.trigger, "lean");
    EXPECT_EQ(record.method, ReclaimMethod::Kernel);
    // A record has one amount where the report counts many steps, so both the asked and the peak
    // figure are the total given back.
    EXPECT_EQ(record.askedBytes, std::int64_t{112 * MiB});
    EXPECT_EQ(record.peakBytes, std::int64_t{112 * MiB});
    EXPECT_EQ(record.elapsedMicros, 60 * Second);
    EXPECT_EQ(record.cgroupAfterBytes, std::int64_t{128 * MiB});
    EXPECT_EQ(record.pressureSome, 0.12);
    EXPECT_EQ(record.pressureFull, 0.0);
    // The line made from the record must match the one made from the report word for word, so a
    // change to one wording has to be made in the other too.
    EXPECT_EQ(reportLine(record).toStdString(), leanLine(r));

    // Steps the kernel answered with nothing, and a quiet span, are no reclaim.
    for (const auto& [steps, back] : {std::pair{3, std::uint64_t{0}}, std::pair{0, 0 * MiB}}) {
        // What decides is the amount given back and not the number of steps: three steps that
        // freed 0 bytes leave no record.
        r.steps = steps;
        r.givenBackBytes = back;
        EXPECT_FALSE(leanRecord(r)) << steps << " steps";
    }
}

TEST(SessionLeaner, OneLoopPerSessionOnAThreadOfItsOwn) {
    FakeSessionLock lock;
    std::string why = "The system runs cgroup v1, which offers no reclaim on request";
    bool offered = true;
    // Reports arrive on the leaner's own thread while the test reads these values, so they have to
    // be atomic.
    std::atomic<int> reports = 0;
    std::atomic<bool> lastSaysSo = false;
    // The factory is asked for services on a start. It returns a set that the leaner then owns, or
    // nothing together with the reason, which start() hands on to its caller.
    SessionLeaner leaner(
        [&](std::string& whyNot) -> std::optional<LeanServices> {
            if (!offered) {
                whyNot = why;
                return std::nullopt;
            }
            return LeanServices{
                std::make_unique<FakeKernelReclaimer>(), std::make_unique<FakeSessionPressure>(),
                std::make_unique<FakePressureWatch>(), std::make_unique<FakeMonotonicClock>()};
        },
        lock);
    std::string whyNot;
    const auto report = [&](const LeanReport& r) {
        ++reports;
        lastSaysSo = r.last;
    };
    lock.heldElsewhere = true;
    EXPECT_EQ(leaner.start(false, report, whyNot), SessionLeaner::Started::HeldElsewhere);
    EXPECT_FALSE(leaner.running());
    lock.heldElsewhere = false;
    EXPECT_EQ(leaner.start(false, report, whyNot), SessionLeaner::Started::Running);
    EXPECT_TRUE(leaner.running());
    EXPECT_TRUE(lock.held);
    // The checks that follow do not wait, so stop() must return only after the last report was
    // delivered and the lock released.
    leaner.stop();
    EXPECT_FALSE(lock.held);
    EXPECT_EQ(reports, 1) << "the last report, when it stops";
    EXPECT_TRUE(lastSaysSo);
    offered = false;
    EXPECT_EQ(leaner.start(false, report, whyNot), SessionLeaner::Started::NotOffered);
    EXPECT_EQ(whyNot, why);
}

TEST(SessionLeaner, TheLockFileIsHeldByOneProgramAtATime) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("lean.lock")).toStdString();
    // Two objects on one path in the same process stand in for two programs. A lock that belonged
    // to the process as a whole would let both succeed.
    FlockLock first(path);
    FlockLock second(path);
    EXPECT_TRUE(first.tryLock());
    EXPECT_FALSE(second.tryLock()) << "a second open of the file is another holder";
    first.unlock();
    EXPECT_TRUE(second.tryLock());
    EXPECT_FALSE(first.tryLock());
    // A lock file that cannot be created is answered with false, like a lock that is taken, and
    // not with an exception.
    FlockLock nowhere(dir.filePath(QStringLiteral("no/such/folder.lock")).toStdString());
    EXPECT_FALSE(nowhere.tryLock());
}

TEST(PressureWatch, StopWakesAWaitAtOnceAndATriggerNeedsAPressureFile) {
    // With no pressure file to arm, the watch still works as a plain timer that can be stopped.
    LinuxPressureWatch watch({"/nonexistent/memory.pressure"});
    EXPECT_FALSE(watch.arm(20'000, 2'000'000));
    EXPECT_TRUE(watch.armedFile().empty());
    EXPECT_EQ(watch.wait(10), PressureWatch::Woken::Timeout);
    const auto start = std::chrono::steady_clock::now();
    // The pause gives the main thread time to enter its wait. Should the stop come earlier, the
    // result is the same, since a stop is remembered.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        watch.stop();
    });
    EXPECT_EQ(watch.wait(60'000), PressureWatch::Woken::Stopped);
    stopper.join();
    // Ten seconds leave room for a slow machine and are still far below the 60 of the full wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(watch.wait(60'000), PressureWatch::Woken::Stopped) << "and every wait after it";
    // The stall comes first and the window second, both in microseconds: 20 ms within 2 s, or 1 %.
    EXPECT_EQ(triggerRequest(20'000, 2'000'000), "some 20000 2000000");
}

TEST(PressureFiles, TheFiguresTheKernelWritesAndWhatIsMissing) {
    struct Case {
        const char* why;
        const char* text;
        PressureFigures expected;
    } const cases[] = {
        {"both lines",
         "some avg10=0.12 avg60=0.05 avg300=0.01 total=123456\n"
         "full avg10=0.00 avg60=0.00 avg300=0.00 total=789\n",
         {0.12, 0.0, 123456, 789}},
        {"no full line", "some avg10=3.50 avg60=1.00 avg300=0.20 total=42\n", {3.5, {}, 42, {}}},
        {"no PSI: nothing at all", "", {}},
        {"broken fields",
         "some avg10=x avg60=0 avg300=0 total=-1\nfull avg10=1.5\n",
         {{}, 1.5, {}, {}}},
    };
    // Each field stands for itself: a word or a negative total gives no value, while the good
    // average on a line with missing fields is kept.
    for (const Case& c : cases)
        EXPECT_EQ(parsePressure(c.text), c.expected) << c.why;

    // The refaults are added up, 7 of anon and 30 of file, followed by active_file and
    // inactive_file. Older kernels have one combined counter, which is taken as it is.
    EXPECT_EQ(parseMemoryStat("anon 4096\nfile 8192\nactive_file 4096\ninactive_file 2048\n"
                              "workingset_refault_anon 7\nworkingset_refault_file 30\n"),
              (MemoryStatFigures{37, 4096, 2048}));
    EXPECT_EQ(parseMemoryStat("workingset_refault 12\n"), (MemoryStatFigures{12, {}, {}}))
        << "kernels before 5.9";
    EXPECT_EQ(parseMemoryStat("anon 1\n"), MemoryStatFigures{});
}

TEST(PressureFiles, TheSessionsFilesComeFirstAndTheSystemsStandIn) {
    QTemporaryDir dir;
    // The file is closed when the helper returns, so its text is on disk before a reader opens it.
    const auto write = [&](const QString& name, const char* text) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    QDir(dir.path()).mkpath(QStringLiteral("proc/pressure"));
    QDir(dir.path()).mkpath(QStringLiteral("session"));
    // The system's average of 9.00 differs from the session's 0.50 written later, so the value
    // alone tells which file was read.
    write(QStringLiteral("proc/pressure/memory"), "some avg10=9.00 avg60=0 avg300=0 total=9\n");
    const std::string session = dir.filePath(QStringLiteral("session")).toStdString();
    LinuxSessionPressure none({}, dir.path().toStdString());
    EXPECT_EQ(none.pressure().someAvg10, 9.0) << "no session folder: the system's";
    // The system's figures can stand in for the pressure but not for the size of the session, so
    // without a session folder there is no sample.
    EXPECT_EQ(none.sample(), std::nullopt);
    LinuxSessionPressure figures(session, dir.path().toStdString());
    EXPECT_EQ(figures.sample(), std::nullopt) << "no memory.current";
    EXPECT_EQ(figures.pressure().someAvg10, 9.0) << "no memory.pressure of the session";
    // The reader was created before these files existed and finds them on its next call, so it
    // does not settle on a source when it is built.
    write(QStringLiteral("session/memory.current"), "1048576\n");
    write(QStringLiteral("session/memory.pressure"),
          "some avg10=0.50 avg60=0 avg300=0 total=500\nfull avg10=0.25 avg60=0 avg300=0 total=5\n");
    write(QStringLiteral("session/memory.stat"), "inactive_file 4096\nworkingset_refault_file 3\n");
    const std::optional<SessionSample> s = figures.sample();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->currentBytes, 1048576u);
    EXPECT_EQ(s->pressure.someTotalMicros, 500u);
    EXPECT_EQ(s->pressure.fullAvg10, 0.25);
    // Only the refault counter for file pages is present here; the missing one for anon adds
    // nothing and does not void the sum.
    EXPECT_EQ(s->refaults, 3u);
    EXPECT_EQ(s->inactiveFileBytes, 4096u);
}

} // namespace
