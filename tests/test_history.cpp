// The memory history: the ring the ticks fill, the graph's scale and marks on fake samples, the
// summary a screen reader reads, and the history as the program wires it (triggers, the log
// kept only when asked, the window fed only while it is open).
#include "app/extras.h"
#include "app/history.h"
#include "app/history_window.h"
#include "app/lean_mode.h"
#include "app/reclaim_log.h"
#include "app/reclaim_reporter.h"
#include "app/window_bus.h"
#include "memory/memory_history.h"
#include "settings/settings_file_handlers.h"
#include "support/fake_reclaim_log.h"
#include "support/fake_session_bus.h"
#include "support/test_platform.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

using namespace quorvin;
using namespace quorvin::test;

namespace {

constexpr std::int64_t GB = 1024 * 1024;         // in KiB
// Being on a whole hour, this instant is also on a whole minute and second, so the axis cases
// below end exactly on a step, and cutting it to whole seconds for the log leaves it unchanged.
constexpr std::int64_t kNow = 1'766'678'400'000; // some day, on a whole hour
constexpr std::int64_t kMinute = 60'000;

// Swap is given as 0, a known figure, while the pressure of -1 stands for "not known"; tests that
// need other values set them by hand.
HistorySample sample(std::int64_t timeMs, std::int64_t availableKiB,
                     std::int64_t totalKiB = 16 * GB) {
    return {timeMs, availableKiB, totalKiB, 0, -1};
}

// Ten minutes of ticks, available memory climbing from 3.1 to 4.3 GB.
std::vector<HistorySample> tenMinutes() {
    std::vector<HistorySample> s;
    // Both ends are included, so there are 601 samples, the last exactly at kNow. Multiplying by i
    // before dividing by 600 keeps the climb smooth in whole KiB: i = 480 gives 3.1 + 0.96 = 4.06
    // GB.
    for (int i = 0; i <= 600; ++i)
        s.push_back(sample(kNow - 600'000 + i * 1000, 31 * GB / 10 + i * (12 * GB / 10) / 600));
    return s;
}

TEST(HistoryRing, KeepsTheNewestHourOldestFirst) {
    // The ring gets a lambda that reads this variable, so storeTick stamps its samples with kNow;
    // store, used further down, takes the sample's own time instead.
    std::int64_t clock = kNow;
    HistoryRing ring([&clock] { return clock; });
    EXPECT_EQ(ring.size(), 0u);
    // A tick's reading: pages of 4 KiB, swap as the same reading gave it.
    ring.storeTick(MemoryPages{1000, 4000, 4096}, 512);
    ASSERT_EQ(ring.size(), 1u);
    // 1000 available pages of 4096 bytes are 4000 KiB and 4000 pages in all are 16000 KiB. Without
    // a pressure argument the last field is -1.
    EXPECT_EQ(ring.at(0), (HistorySample{kNow, 4000, 16000, 512, -1}));
    ring.storeTick(MemoryPages{1000, 4000, 4096}, std::nullopt, 12.345);
    EXPECT_EQ(ring.at(1).swapUsedKiB, -1) << "swap not known";
    // 12.345 is 1234.5 hundredths and is rounded to 1235, not cut to 1234.
    EXPECT_EQ(ring.at(1).pressureHundredths, 1235);
    EXPECT_EQ(ring.at(0).pressureHundredths, -1) << "no pressure given";

    // The times are 0, 1, 2 and so on, so a sample's time tells its place in the sequence. With
    // the two ticks before them, kCapacity + 7 samples go in and seven must fall out: the ticks
    // and times 0 to 4.
    for (std::size_t i = 0; i < HistoryRing::kCapacity + 5; ++i)
        ring.store(sample(static_cast<std::int64_t>(i), 1));
    ASSERT_EQ(ring.size(), HistoryRing::kCapacity);
    EXPECT_EQ(ring.at(0).timeMs, 5) << "the two ticks and the five oldest samples are gone";
    EXPECT_EQ(ring.samples().back().timeMs, static_cast<std::int64_t>(HistoryRing::kCapacity + 4));
    // Guards the memory the ring takes: a new field in the sample or a larger capacity that pushes
    // it past 160,000 bytes fails here.
    EXPECT_LE(HistoryRing::kBytes, 160'000u) << "the ring's size stays as stated";
}

// The top of the axis is the largest total or swap figure rounded up to a whole step. A total of
// 23 GB with steps of 4 ends at 24, and 9 GB of swap on an 8 GB machine ends at 10 with steps of
// 2. Steps below a gigabyte give each label one decimal.
TEST(GraphScale, ValueAxisReachesTheLargestFigureInAFewWholeSteps) {
    struct Case {
        const char* why;
        std::vector<HistorySample> samples;
        std::int64_t top;
        QStringList labels;
    } const cases[] = {
        {"16 GB in steps of 4", {sample(kNow, 3 * GB)}, 16 * GB, {"0", "4", "8", "12", "16"}},
        {"24 GB", {sample(kNow, GB, 23 * GB)}, 24 * GB, {"0", "4", "8", "12", "16", "20", "24"}},
        {"a small machine in halves",
         {sample(kNow, GB / 2, 3 * GB / 2)},
         3 * GB / 2,
         {"0.0", "0.5", "1.0", "1.5"}},
        {"swap above the total",
         {{kNow, GB, 8 * GB, 9 * GB, -1}},
         10 * GB,
         {"0", "2", "4", "6", "8", "10"}},
        {"no samples: a gigabyte", {}, GB, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {"samples older than the hour count not",
         {sample(kNow - 2 * 3'600'000, GB, 64 * GB), sample(kNow, GB, 4 * GB)},
         4 * GB,
         {"0", "1", "2", "3", "4"}},
    };
    for (const Case& c : cases) {
        // No marks are passed, since the value axis is judged on samples alone; kNow fixes the
        // hour that decides which samples count.
        const GraphScale s = graphScale(c.samples, {}, kNow);
        EXPECT_EQ(s.topKiB, c.top) << c.why;
        QStringList labels;
        for (const AxisTick& t : s.valueTicks)
            labels << t.label;
        EXPECT_EQ(labels, c.labels) << c.why;
    }
}

// The axis ends at now and starts at the oldest sample or mark within the hour, but spans a minute
// at least. In the last case the sample from three hours ago and the mark from two hours ago are
// passed over, so the sample 59 minutes old sets the start.
TEST(GraphScale, TimeAxisShowsTheHourOrSinceTheFirstSampleOrMarkOnWholeSteps) {
    struct Case {
        const char* why;
        std::vector<HistorySample> samples;
        std::vector<HistoryMark> marks;
        std::int64_t from; // before the room on the left
        std::int64_t step;
    } const cases[] = {
        {"a new program: a minute", {sample(kNow - 5000, GB)}, {}, kNow - kMinute, 10'000},
        {"ten minutes of ticks", tenMinutes(), {}, kNow - 10 * kMinute, 2 * kMinute},
        {"an earlier run's reclaim",
         {sample(kNow - 5000, GB)},
         {{kNow - 20 * kMinute, "timer", "freed"}},
         kNow - 20 * kMinute,
         5 * kMinute},
        {"never more than the hour",
         {sample(kNow - 3 * 3'600'000, GB), sample(kNow - 59 * kMinute, GB)},
         {{kNow - 2 * 3'600'000, "click", "freed"}},
         kNow - 59 * kMinute,
         10 * kMinute},
    };
    for (const Case& c : cases) {
        const GraphScale s = graphScale(c.samples, c.marks, kNow);
        EXPECT_EQ(s.toMs, kNow) << c.why;
        EXPECT_LE(s.fromMs, c.from) << c.why;
        // The room on the left may be at most a fiftieth of the span: 1.2 s for a minute, 12 s for
        // ten minutes.
        EXPECT_GE(s.fromMs, c.from - (kNow - c.from) / 50) << c.why;
        ASSERT_GE(s.timeTicks.size(), 2u) << c.why;
        // A minute in steps of 10 s gives the full seven ticks, as both of its ends are on a step.
        EXPECT_LE(s.timeTicks.size(), 7u) << c.why;
        // Steps shorter than a minute need seconds in their labels, or neighbouring ticks would
        // read the same.
        const QString format = c.step < kMinute ? "HH:mm:ss" : "HH:mm";
        for (std::size_t i = 0; i < s.timeTicks.size(); ++i) {
            const AxisTick& t = s.timeTicks[i];
            EXPECT_GE(t.value, s.fromMs) << c.why;
            EXPECT_LE(t.value, s.toMs) << c.why;
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(t.value);
            // Steps are counted from local midnight, not from the epoch, so that the labels are
            // round in the user's own time zone.
            EXPECT_EQ(local.time().msecsSinceStartOfDay() % c.step, 0)
                << c.why << " on a whole step";
            EXPECT_EQ(t.label, local.toString(format)) << c.why;
            if (i > 0) {
                EXPECT_EQ(t.value - s.timeTicks[i - 1].value, c.step) << c.why;
            }
        }
    }
    // Where things fall in a plot of 600 x 300.
    const GraphScale s = graphScale(tenMinutes(), {}, kNow);
    // x runs from the left edge at fromMs to the right edge at toMs. y is turned over because
    // widget coordinates grow downwards: zero memory is at 300, and a quarter of the top is at 300
    // - 75 = 225.
    EXPECT_DOUBLE_EQ(s.x(s.fromMs, 600), 0);
    EXPECT_DOUBLE_EQ(s.x(kNow, 600), 600);
    EXPECT_DOUBLE_EQ(s.y(0, 300), 300);
    EXPECT_DOUBLE_EQ(s.y(s.topKiB, 300), 0);
    EXPECT_DOUBLE_EQ(s.y(s.topKiB / 4, 300), 225);
}

// The span told is that of the samples used, not of the time asked for: with an hour asked and ten
// minutes held it says 10 minutes. From two minutes ago on, the lowest figure is 4.06 GB, shown as
// 4.1, and only the later mark counts. Equal ends fold into one figure, and marks are counted even
// where there are no samples.
TEST(HistorySummary, TellsTheRangeOfAvailableMemoryAndTheReclaims) {
    const std::vector<HistoryMark> two{{kNow - 5 * kMinute, "click", "a"},
                                       {kNow - kMinute, "level", "b"}};
    struct Case {
        std::vector<HistorySample> samples;
        std::vector<HistoryMark> marks;
        // Samples and marks before this time are left out; 0 keeps them all.
        std::int64_t from;
        const char* expected;
    } const cases[] = {
        {tenMinutes(), two, kNow - 3'600'000,
         "Available memory over the last 10 minutes: 3.1 to 4.3 GB; 2 reclaims"},
        {tenMinutes(), two, kNow - 2 * kMinute,
         "Available memory over the last 2 minutes: 4.1 to 4.3 GB; 1 reclaim"},
        {{sample(kNow - 40'000, 2 * GB), sample(kNow, 2 * GB)},
         {},
         0,
         "Available memory over the last 40 seconds: 2.0 GB; no reclaims"},
        {{sample(kNow - kMinute, 2 * GB), sample(kNow, 2 * GB)},
         {},
         0,
         "Available memory over the last minute: 2.0 GB; no reclaims"},
        {{}, two, 0, "No memory figures yet; 2 reclaims"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(historySummary(c.samples, c.marks, c.from), QString::fromLatin1(c.expected));
}

TEST(HistoryGraph, MarksSitOnTheTimeAxisWithTheirLineAsTooltipAndDrawSharpAtScaleTwo) {
    HistoryGraph graph;
    graph.resize(640, 320);
    const HistoryMark click{kNow - 5 * kMinute, "click", "freed 1.2 GB in 0.41 s"};
    const HistoryMark timer{kNow - kMinute, "timer", "freed 0.3 GB in 0.10 s"};
    const HistoryMark gone{kNow - 2 * 3'600'000, "bus", "too old"};
    // The old mark stands between the two others, so dropping it must close the gap: click becomes
    // index 0 and timer index 1, the numbers markAt and markText use below.
    graph.setData(tenMinutes(), {click, gone, timer}, kNow);
    ASSERT_EQ(graph.marks(), (std::vector<HistoryMark>{click, timer})) << "older than the hour";
    EXPECT_EQ(graph.accessibleDescription(),
              "Available memory over the last 10 minutes: 3.1 to 4.3 GB; 2 reclaims");

    const QRectF plot = graph.plotArea();
    EXPECT_TRUE(QRectF(graph.rect()).contains(plot));
    const double clickX = plot.left() + graph.scale().x(click.timeMs, plot.width());
    const double timerX = plot.left() + graph.scale().x(timer.timeMs, plot.width());
    // The marks are four minutes apart, so their distance is the share that four minutes take of
    // the whole span, room on the left included.
    EXPECT_NEAR(timerX - clickX, plot.width() * 4 * kMinute / (kNow - graph.scale().fromMs), 0.01);
    // A mark answers a few pixels to either side and up the height of the plot, not only at its
    // triangle. Halfway between the two marks, and 40 pixels above the plot, nothing answers.
    EXPECT_EQ(graph.markAt({clickX + 2, plot.bottom()}), 0u);
    EXPECT_EQ(graph.markAt({timerX - 3, plot.center().y()}), 1u);
    EXPECT_EQ(graph.markAt({(clickX + timerX) / 2, plot.bottom()}), std::nullopt);
    EXPECT_EQ(graph.markAt({clickX, plot.top() - 40}), std::nullopt) << "the legend has no tip";
    const QString tip = graph.markText(0);
    EXPECT_TRUE(tip.contains("click")) << tip.toStdString();
    EXPECT_TRUE(tip.endsWith(": freed 1.2 GB in 0.41 s")) << tip.toStdString();
    EXPECT_TRUE(tip.startsWith(QDateTime::fromMSecsSinceEpoch(click.timeMs).toString("HH:mm:ss")));

    // Pressure, where the samples carry it, gets its own axis at the right.
    const double without = graph.plotArea().right();
    std::vector<HistorySample> pressed = tenMinutes();
    // One sample with a pressure figure, here 12.50, is enough to bring up the second axis, which
    // takes more than 10 pixels from the plot's width.
    pressed.back().pressureHundredths = 1250;
    graph.setData(pressed, {click, timer}, kNow);
    EXPECT_LT(graph.plotArea().right(), without - 10);
    // Puts back the layout without the pressure axis: clickX and plot were measured on it and are
    // used again to find the mark in the image.
    graph.setData(tenMinutes(), {click, timer}, kNow);

    // Drawn at twice the pixels: the mark's colour at its place on the axis, in device pixels.
    for (const qreal ratio : {1.0, 2.0}) {
        QImage image(graph.size() * ratio, QImage::Format_ARGB32);
        // With the ratio set, the widget paints in its usual 640 x 320 coordinates onto an image
        // that has ratio times as many pixels each way.
        image.setDevicePixelRatio(ratio);
        graph.render(&image);
        const QColor colour = triggerColour("click");
        int hits = 0;
        const int x = static_cast<int>(clickX * ratio);
        // Looks at five columns around the mark and the lowest four logical pixels of the plot,
        // which are four rows at scale 1 and eight at scale 2.
        for (int dx = -2; dx <= 2; ++dx)
            for (int y = static_cast<int>((plot.bottom() - 4) * ratio);
                 y < static_cast<int>(plot.bottom() * ratio); ++y)
                hits += QColor(image.pixel(x + dx, y)) == colour;
        // Only pixels of exactly the trigger's colour count, so blended edges do not. The number
        // wanted grows with the area, 4 at scale 1 and 16 at scale 2, which a mark drawn without
        // regard to the ratio would miss.
        EXPECT_GE(hits, ratio * ratio * 4) << "the click's triangle at scale " << ratio;
    }
}

// The program's wiring on doubles: the form, the extras, the history on a log in memory.
struct HistoryApp {
    // Members are built in this order and lean on those above them: the reporter holds the
    // notifications and the steady clock, the extras need the reporter, and the history needs the
    // extras and the log. Keep the order when adding one.
    TestApp app;
    TForm1& form = *app.form1;
    RecordingNotifications notifications;
    FakeMonotonicClock steady;
    ReclaimReporter reporter{notifications, steady, {}};
    FakeReclaimLog log;
    // The history reads this through its lambda, so a test moves the history's time by changing
    // it. It is separate from the steady clock and from the form's own clock in app.p.
    std::int64_t wall = kNow;
    Extras* extras = new Extras(form, reporter);
    History* history = new History(form, *extras, log, [this] { return wall; });
    HistoryApp() {
        // Loading comes last, once the history is in place beside the extras.
        form.guard([this] { extras->load(); });
    }
    // A reclaim reads memory before and after its work, so each needs two snapshots queued ahead
    // of it. The second has a tenth of a gigabyte more available, which is the 0.1 GB that the log
    // line then tells.
    void queueReclaim() {
        app.p.memory.snapshotQueue.push_back(MemorySnapshot{GB, GB / 2, 0});
        app.p.memory.snapshotQueue.push_back(MemorySnapshot{GB + GB / 10, GB / 2 + GB / 10, 0});
    }
    QStringList loggedTriggers() const {
        QStringList l;
        // Each line is parsed back, and value() makes a line that does not parse fail the test
        // instead of being left out.
        for (const QByteArray& line : log.written)
            l << parseReclaimLogLine(line).value().trigger;
        return l;
    }
};

TEST(History, EachReclaimCarriesWhatStartedItToTheLogTheBusAndTheMarks) {
    HistoryApp a;
    FakeSessionBus bus;
    auto* served = new WindowBus(a.form, bus, a.steady);
    bus.serve(*served);
    a.form.Label10->SetCaption("1");
    // The action is a toggle that starts off, so one trigger turns the log on and saves the
    // setting.
    a.extras->keepReclaimLogAction()->trigger();
    EXPECT_TRUE(a.app.p.profiles.text(kSettingsFile).contains("[Extras]\nKeep a reclaim log=1\n"));

    a.queueReclaim();
    a.form.Button1->Click();
    // Both calls over the bus, without an amount and with one, must carry the same trigger.
    a.queueReclaim();
    bus.callFreeNow();
    a.queueReclaim();
    bus.callFreeNow(QStringLiteral("2.5"));
    a.form.Label12->SetCaption("999"); // the level fires at the next tick
    a.queueReclaim();
    a.app.tick();
    // The level is taken back to 0 first, or it would be met again at the next tick and the
    // timer's reclaim could not be told from it.
    a.form.Label12->SetCaption("0");
    a.form.Label15->SetCaption("1");
    // The timer counts from this moment; with Label15 at 1, the 61 seconds that follow take it
    // just past its minute.
    a.form.LastTimerRecovery = a.app.p.clock.value;
    a.app.p.clock.advanceMs(61'000);
    a.queueReclaim();
    a.app.tick();
    ASSERT_TRUE(a.app.p.errorBox.boxes.empty())
        << a.app.p.errorBox.texts().join("; ").toStdString();

    const QStringList expected{"click", "bus", "bus", "level", "timer"};
    EXPECT_EQ(a.loggedTriggers(), expected);
    QStringList announced;
    for (const auto& r : bus.reclaims)
        announced << r.record.value("trigger").toString();
    EXPECT_EQ(announced, expected) << "the bus's Reclaimed names the trigger";
    // After the timer's reclaim the form is back at "click", the value that holds when nothing
    // else has set one.
    EXPECT_EQ(a.form.reclaimTrigger, "click") << "each trigger lasts for its own reclaim";
    // The kernel's reclaim ends on its worker, after the trigger's scope: it keeps its trigger.
    a.extras->kernelAction()->trigger();
    // Clears what the earlier reclaims left here, and the next line turns the timer off, so that
    // the level alone starts the reclaim at this tick.
    a.form.reclaimPause = {};
    a.form.Label15->SetCaption("0");
    a.form.Label12->SetCaption("999");
    a.app.tick();
    // Waiting before the button is pressed keeps the two worker reclaims from overlapping and
    // fixes their order in the log.
    a.form.kernelReclaims->wait();
    a.form.guard([&] { a.form.Button1Click(); });
    a.form.kernelReclaims->wait();
    ASSERT_TRUE(a.app.p.errorBox.boxes.empty())
        << a.app.p.errorBox.texts().join("; ").toStdString();
    // The first five lines are those checked above.
    EXPECT_EQ(a.loggedTriggers().mid(5), (QStringList{"level", "click"}));
    EXPECT_EQ(parseReclaimLogLine(a.log.written.back()).value().line.left(6), "freed ");

    const LoggedReclaim first = parseReclaimLogLine(a.log.written[0]).value();
    // The log keeps whole seconds. The time is the history's wall clock, still at kNow although
    // the form's clock was moved on by 61 s.
    EXPECT_EQ(first.time.toMSecsSinceEpoch(), kNow / 1000 * 1000);
    EXPECT_TRUE(first.line.startsWith("freed 0.1 GB in ")) << first.line.toStdString();
}

TEST(History, NothingIsLoggedWithTheExtraOffAndTheWindowShowsThisRunsReclaimsAndTheLogs) {
    HistoryApp a;
    a.form.Label10->SetCaption("1");
    a.queueReclaim();
    a.form.Button1->Click();
    EXPECT_TRUE(a.log.written.isEmpty()) << "the log is off by default";
    EXPECT_FALSE(a.app.p.profiles.text(kSettingsFile).contains("reclaim log"));

    // An earlier run logged a reclaim; a torn line beside it is passed over.
    ReclaimRecord earlier;
    // This line goes straight into the log, as if left by another process; the click above was
    // never logged and is known from this run alone.
    earlier.trigger = "command-line";
    a.log.written << reclaimLogLine(earlier, QDateTime::fromMSecsSinceEpoch(kNow - 10 * kMinute))
                  << QByteArray(R"({"time":"2026-12-25T)");
    // With the window closed a tick stores its sample, with the pressure last read, and draws
    // nothing.
    a.form.lastPressure.someAvg10 = 2.5;
    a.wall += 1000;
    a.app.tick();
    // The click stored no sample; only the tick did. The 2.5 set above comes out as 250
    // hundredths.
    EXPECT_EQ(a.history->ring().size(), 1u);
    EXPECT_EQ(a.history->ring().at(0).pressureHundredths, 250);
    // The window is made when first opened, so until then there is none to draw.
    EXPECT_EQ(a.history->window(), nullptr);

    a.extras->historyAction()->trigger();
    HistoryWindow* w = a.history->window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    std::vector<QString> triggers;
    for (const HistoryMark& m : w->graph()->marks())
        triggers.push_back(m.trigger);
    // The two sources are merged by time: the logged reclaim is ten minutes older than the click
    // and comes first.
    EXPECT_EQ(triggers, (std::vector<QString>{"command-line", "click"}));
    EXPECT_TRUE(w->summary()->text().endsWith("; 2 reclaims"))
        << w->summary()->text().toStdString();

    // Open, each tick draws afresh; closed, it stops.
    a.wall += 1000;
    a.app.tick();
    EXPECT_TRUE(w->summary()->text().startsWith("Available memory over the last second: "))
        << w->summary()->text().toStdString();
    w->close();
    // The window object outlives its closing, so its summary can still be read. After 30 more
    // seconds a fresh drawing would tell a longer span, so unchanged text shows that none was
    // made.
    const QString closed = w->summary()->text();
    a.wall += 30'000;
    a.app.tick();
    EXPECT_EQ(w->summary()->text(), closed);
    // Sampling goes on whether the window is open or not: one tick before it opened, one while
    // open, one after.
    EXPECT_EQ(a.history->ring().size(), 3u);
}

// The lean loop's minutes reach the marks and the log from the loop's thread, and --lean's log too;
// neither the bus nor a notification hears of them.
TEST(History, TheLeanLoopsMinutesThatGaveSomethingBackAreLoggedAsLean) {
    HistoryApp a;
    FakeSessionBus bus;
    auto* served = new WindowBus(a.form, bus, a.steady);
    bus.serve(*served);
    // With notifications turned on, the empty list checked below means that the lean reports were
    // held back, not that the reporter was off.
    a.reporter.setEnabled(true);
    a.extras->keepReclaimLogAction()->trigger();
    // No steps and nothing given back: such a minute must leave neither a log line nor a mark.
    LeanReport quiet;
    quiet.sinceMicros = 60'000'000;
    LeanReport gave = quiet;
    gave.steps = 58;
    gave.givenBackBytes = 112 << 20;
    gave.pressure.someAvg10 = 0.5;
    std::thread loop([&] {
        a.extras->leanReported(quiet);
        a.extras->leanReported(gave);
    });
    // Once the thread has ended, its reports can only be waiting in the GUI thread's event queue,
    // which processEvents then delivers.
    loop.join();
    EXPECT_TRUE(a.log.written.isEmpty()) << "handed to the GUI thread, not written on the loop's";
    QCoreApplication::processEvents();
    EXPECT_EQ(a.loggedTriggers(), QStringList{"lean"});
    EXPECT_EQ(parseReclaimLogLine(a.log.written[0]).value().line.toStdString(), leanLine(gave));
    // The pressure that came with the report also reaches the form.
    EXPECT_EQ(a.form.lastPressure.someAvg10, 0.5);
    EXPECT_TRUE(bus.reclaims.empty());
    EXPECT_TRUE(a.notifications.shown.empty());
    a.wall += 1000;
    a.extras->historyAction()->trigger();
    ASSERT_EQ(a.history->window()->graph()->marks().size(), 1u);
    EXPECT_EQ(a.history->window()->graph()->marks()[0].trigger, "lean");

    // --lean writes the same line, where the settings ask for the log.
    FakeReclaimLog leanLog;
    std::FILE* to = std::tmpfile();
    ASSERT_NE(to, nullptr);
    // Both output streams are the same temporary file, so ordinary lines and error lines are
    // counted together at the end.
    reportLean(quiet, a.app.p.profiles, leanLog, to, to);
    reportLean(gave, a.app.p.profiles, leanLog, to, to);
    ASSERT_EQ(leanLog.written.size(), 1);
    const QJsonObject line = QJsonDocument::fromJson(leanLog.written[0]).object();
    EXPECT_EQ(line.value("trigger").toString(), "lean");
    EXPECT_EQ(line.value("method").toString(), "kernel");
    // The log's field for the amount asked for holds what the loop gave back, 112 MiB in bytes.
    EXPECT_EQ(line.value("askedBytes").toInteger(), 112 << 20);
    EXPECT_EQ(line.value("elapsedMicros").toInteger(), 60'000'000);
    EXPECT_EQ(line.value("line").toString().toStdString(), leanLine(gave));
    a.extras->keepReclaimLogAction()->trigger();
    // The second trigger turned the setting off, so this log must not even be tried; if it were,
    // its refusal would add an error line to the three reports.
    leanLog.refuse = true;
    reportLean(gave, a.app.p.profiles, leanLog, to, to);
    std::rewind(to);
    int lines = 0;
    for (int c = std::fgetc(to); c != EOF; c = std::fgetc(to))
        lines += c == '\n';
    std::fclose(to);
    EXPECT_EQ(lines, 3) << "a line a report, and no error with the log off";
}

// The window hears from the loop every 5 s for its pressure figures; its history and log still get
// one reclaim a minute, and the loop's last, shorter span when it stops.
TEST(History, TheWindowKeepsTheLoopsFrequentReportsAsOneReclaimAMinute) {
    HistoryApp a;
    a.extras->keepReclaimLogAction()->trigger();
    LeanReport every5s;
    every5s.sinceMicros = 5'000'000;
    every5s.steps = 5;
    every5s.givenBackBytes = 6 << 20;
    every5s.floorBytes = 64 << 20;
    // Twelve reports fill a minute: 12 x 6 = 72 MiB in 60 steps. The session and pressure are
    // those of the twelfth (i = 11): 200 - 66 = 134 MiB and 0.11. The other three wait for the
    // next minute or the stop.
    for (int i = 0; i < 15; ++i) {
        every5s.sessionBytes = static_cast<std::uint64_t>(200 - 6 * i) << 20;
        every5s.pressure.someAvg10 = 0.01 * i;
        every5s.pressure.fullAvg10 = 0.0;
        a.extras->leanReported(every5s);
    }
    // Stopped just after a report: the last one spans no tick and has no figures of its own.
    LeanReport last;
    last.sinceMicros = 200'000;
    // This flag writes out what has gathered since the last full minute: 3 x 5 s + 0.2 s = 15.2 s
    // and 18 MiB. As this report has no session or pressure figures, those of i = 14 stand: 116
    // MiB and 0.14.
    last.last = true;
    a.extras->leanReported(last);
    QCoreApplication::processEvents();
    ASSERT_EQ(a.loggedTriggers(), (QStringList{"lean", "lean"}));
    const QJsonObject minute = QJsonDocument::fromJson(a.log.written[0]).object();
    EXPECT_EQ(minute.value("askedBytes").toInteger(), 72 << 20);
    EXPECT_EQ(minute.value("elapsedMicros").toInteger(), 60'000'000);
    EXPECT_EQ(minute.value("cgroupAfterBytes").toInteger(), std::int64_t{134} << 20);
    EXPECT_EQ(minute.value("line").toString().toStdString(),
              "lean: gave back 72.0 MiB in 60 steps in 60 s; session 134.0 MiB, floor 64.0 MiB; "
              "pressure some 0.11% full 0.00%");
    const QJsonObject end = QJsonDocument::fromJson(a.log.written[1]).object();
    EXPECT_EQ(end.value("elapsedMicros").toInteger(), 15'200'000);
    EXPECT_EQ(end.value("line").toString().toStdString(),
              "lean: gave back 18.0 MiB in 15 steps in 15 s; session 116.0 MiB, floor 64.0 MiB; "
              "pressure some 0.14% full 0.00%");
    // The window's pressure figures stay those last read, not blank as where there are none.
    EXPECT_EQ(a.form.lastPressure.someAvg10, std::optional<double>(0.01 * 14));
    EXPECT_EQ(a.form.lastPressure.fullAvg10, std::optional<double>(0.0));
}

} // namespace
