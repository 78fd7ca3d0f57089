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

#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace quorvin;
using namespace quorvin::test;

namespace {

// Sample figures are in KiB, so 1024 * 1024 of them make one GiB; figures in bytes further down
// are written as shifts by 20 instead.
constexpr std::int64_t GB = 1024 * 1024;         // in KiB
// In UTC this is 16:00:00, which is why the tests that set TZ expect texts such as 15:55:00 for a
// mark five minutes earlier.
constexpr std::int64_t kNow = 1'766'678'400'000; // some day, on a whole hour
constexpr std::int64_t kMinute = 60'000;

// Swap is given as 0, a known figure, while pressure is -1, not known. The difference shows in the
// texts and the legend: a zero is told, a -1 is left out.
HistorySample sample(std::int64_t timeMs, std::int64_t availableKiB,
                     std::int64_t totalKiB = 16 * GB) {
    return {timeMs, availableKiB, totalKiB, 0, -1};
}

// Ten minutes of ticks, available memory climbing from 3.1 to 4.3 GB.
std::vector<HistorySample> tenMinutes() {
    std::vector<HistorySample> s;
    // Both ends are included, so there are 601 samples and the newest lies exactly on kNow. The
    // product is taken before the division by 600, so the climb is even: at i = 300 it has added
    // 0.6 GiB, giving the 3.70 GiB the readout test expects at 15:55:00.
    for (int i = 0; i <= 600; ++i)
        s.push_back(sample(kNow - 600'000 + i * 1000, 31 * GB / 10 + i * (12 * GB / 10) / 600));
    return s;
}

TEST(HistoryRing, KeepsTheNewestHourOldestFirst) {
    // The ring asks this function for the time when a tick is stored, and the capture by reference
    // lets a test move the clock. Samples given to store() bring their own time.
    std::int64_t clock = kNow;
    HistoryRing ring([&clock] { return clock; });
    EXPECT_EQ(ring.size(), 0u);
    // A tick's reading: pages of 4 KiB, swap as the same reading gave it.
    ring.storeTick(MemoryPages{1000, 4000, 4096}, 512);
    // 1000 available pages of 4096 bytes are 4000 KiB, and 4000 pages in total are 16000 KiB. Swap
    // comes in KiB already and is kept as given.
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring.at(0), (HistorySample{kNow, 4000, 16000, 512, -1}));
    ring.storeTick(MemoryPages{1000, 4000, 4096}, std::nullopt, 12.345);
    EXPECT_EQ(ring.at(1).swapUsedKiB, -1) << "swap not known";
    // Pressure is kept in whole hundredths of a percent, rounded rather than cut: 12.345 becomes
    // 1235, not 1234.
    EXPECT_EQ(ring.at(1).pressureHundredths, 1235);
    EXPECT_EQ(ring.at(0).pressureHundredths, -1) << "no pressure given";

    // Two ticks are in the ring already, so kCapacity + 5 more push out both of them and samples 0
    // to 4, leaving 5 to kCapacity + 4. These times are far below kNow, so the order held is that
    // of storing, not of the clock.
    for (std::size_t i = 0; i < HistoryRing::kCapacity + 5; ++i)
        ring.store(sample(static_cast<std::int64_t>(i), 1));
    ASSERT_EQ(ring.size(), HistoryRing::kCapacity);
    EXPECT_EQ(ring.at(0).timeMs, 5) << "the two ticks and the five oldest samples are gone";
    EXPECT_EQ(ring.samples().back().timeMs, static_cast<std::int64_t>(HistoryRing::kCapacity + 4));
    EXPECT_LE(HistoryRing::kBytes, 160'000u) << "the ring's size stays as stated";
}

// The axis must cover the largest total and the largest swap figure, rounded up to a whole step. A
// total of 23 GiB ends at 24 in steps of 4, and swap of 9 over a total of 8 ends at 10 in steps of
// 2. With a step below one, the whole numbers get a decimal too.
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
    // No marks are passed, so the samples alone decide the value axis.
    for (const Case& c : cases) {
        const GraphScale s = graphScale(c.samples, {}, kNow);
        EXPECT_EQ(s.topKiB, c.top) << c.why;
        QStringList labels;
        for (const AxisTick& t : s.valueTicks)
            labels << t.label;
        EXPECT_EQ(labels, c.labels) << c.why;
    }
}

// The span shown is the age of the oldest sample or mark within the hour, rounded up to a whole
// minute and at least one: 5 s gives one minute, 570 s gives ten. Entries older than the hour do
// not count, so the last case shows 59 minutes and not 60.
TEST(GraphScale, TimeAxisShowsTheHourOrSinceTheFirstSampleOrMarkOnWholeSteps) {
    struct Case {
        const char* why;
        std::vector<HistorySample> samples;
        std::vector<HistoryMark> marks;
        std::int64_t shown; // whole minutes
        std::int64_t step;
    } const cases[] = {
        {"a new program: a minute", {sample(kNow - 5000, GB)}, {}, kMinute, 10'000},
        {"ten minutes of ticks", tenMinutes(), {}, 10 * kMinute, 2 * kMinute},
        {"nine and a half: ten", {sample(kNow - 570'000, GB)}, {}, 10 * kMinute, 2 * kMinute},
        {"an earlier run's reclaim",
         {sample(kNow - 5000, GB)},
         {{kNow - 20 * kMinute, "timer", "freed"}},
         20 * kMinute,
         5 * kMinute},
        {"never more than the hour",
         {sample(kNow - 3 * 3'600'000, GB), sample(kNow - 59 * kMinute, GB)},
         {{kNow - 2 * 3'600'000, "click", "freed"}},
         59 * kMinute,
         10 * kMinute},
    };
    for (const Case& c : cases) {
        const GraphScale s = graphScale(c.samples, c.marks, kNow);
        EXPECT_EQ(s.toMs, kNow) << c.why;
        EXPECT_EQ(s.shownMs, c.shown) << c.why;
        // A fiftieth of the span is added at the left, so that the oldest entry does not sit on
        // the plot's edge. For ten minutes that is 12 s, and the axis starts 612 s before now.
        EXPECT_EQ(s.fromMs, kNow - c.shown - c.shown / 50) << c.why << ": room on the left";
        // An ASSERT, because with fewer than two ticks the spacing check in the loop would pass
        // without having compared anything.
        ASSERT_GE(s.timeTicks.size(), 2u) << c.why;
        EXPECT_LE(s.timeTicks.size(), 7u) << c.why;
        // Ticks 10 s apart would repeat the same label if written to the minute, so a step below a
        // minute adds the seconds.
        const QString format = c.step < kMinute ? "HH:mm:ss" : "HH:mm";
        for (std::size_t i = 0; i < s.timeTicks.size(); ++i) {
            const AxisTick& t = s.timeTicks[i];
            EXPECT_GE(t.value, s.fromMs) << c.why;
            EXPECT_LE(t.value, s.toMs) << c.why;
            // Whole steps are counted from local midnight, not from the epoch, so the labels read
            // as round times of day in the zone the test happens to run in.
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(t.value);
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
    // x and timeAt are inverses of one another. The y axis is turned over, as pixels count
    // downwards: zero lies at 300, the top figure at 0, and a quarter of the top at 300 - 75 =
    // 225.
    EXPECT_DOUBLE_EQ(s.x(s.fromMs, 600), 0);
    EXPECT_DOUBLE_EQ(s.x(kNow, 600), 600);
    EXPECT_EQ(s.timeAt(600, 600), kNow);
    EXPECT_DOUBLE_EQ(s.y(0, 300), 300);
    EXPECT_DOUBLE_EQ(s.y(s.topKiB, 300), 0);
    EXPECT_DOUBLE_EQ(s.y(s.topKiB / 4, 300), 225);
}

// The axis's right end moves in steps of about a pixel of the plot, so that ticks that move
// nothing by a pixel leave the scale, and the picture, as they were; and a wide plot gets more
// labelled times than a narrow one.
TEST(GraphScale, TheAxisStepsByAPixelAndTakesTheLabelsItsWidthHolds) {
    // Marks a second apart back to the hour's start hold the span at its full length. With a
    // shorter history the span itself would grow with time, and a changed scale would say nothing
    // about the pixel steps.
    std::vector<HistoryMark> hour;
    for (int i = 0; i < 3600; ++i)
        hour.push_back({kNow - 3'600'000 + i * 1000, "level", "freed"});
    // The frame gives the longest span, the plot's width in pixels and how many labelled times it
    // holds.
    const GraphFrame frame{kHistorySpanMs, 1150, 6};
    const GraphScale at = graphScale({}, hour, kNow + 1, frame);
    // The axis is the hour and its fiftieth, 3,672,000 ms; over 1150 pixels that is 3193 ms for
    // one.
    const std::int64_t step = (at.toMs - at.fromMs) / 1150; // about 3.2 s a pixel
    EXPECT_GE(at.toMs, kNow + 1);
    // The right end is rounded up from now to the next step, so it is not before now and less than
    // a step after it. The extra 1 allows for what the whole-number division above cut off.
    EXPECT_LT(at.toMs, kNow + 1 + step + 1);
    EXPECT_EQ(graphScale({}, hour, at.toMs, frame), at) << "the same step: the same scale";
    // This is the earliest moment that rounds up to the same right end, and at.toMs, tested above,
    // is the latest. One millisecond past that, the next step begins.
    EXPECT_EQ(graphScale({}, hour, at.toMs - step + 1, frame), at);
    const GraphScale next = graphScale({}, hour, at.toMs + 1, frame);
    EXPECT_NEAR(next.x(kNow - kMinute, 1150) - at.x(kNow - kMinute, 1150), -1.0, 0.01)
        << "the next step moves what is drawn by a pixel";
    EXPECT_EQ(at.shownMs, kHistorySpanMs);

    // The smallest step that fits the label count wins. An hour in steps of 5 minutes needs 12, so
    // 8 labels still get steps of 10; steps of 2 need 30, so 20 labels stay at 5.
    struct Widths {
        int maxTicks;
        std::int64_t step;
    } const widths[] = {{6, 10 * kMinute},
                        {8, 10 * kMinute},
                        {12, 5 * kMinute},
                        {20, 5 * kMinute},
                        {30, 2 * kMinute}};
    for (const Widths& w : widths) {
        const GraphScale s = graphScale({}, hour, kNow, {kHistorySpanMs, 0, w.maxTicks});
        ASSERT_GE(s.timeTicks.size(), 2u);
        EXPECT_EQ(s.timeTicks[1].value - s.timeTicks[0].value, w.step) << w.maxTicks;
        // One more than the count is allowed because both ends of the hour can fall on a step: six
        // steps of ten minutes have seven ticks.
        EXPECT_LE(static_cast<int>(s.timeTicks.size()), w.maxTicks + 1) << w.maxTicks;
    }
}

// The time is cut into buckets of the given width, and the marks in one bucket become one group.
// The expected groups list the index of the first mark, the count, the first and last time, and
// the trigger met most often.
TEST(GraphScale, MarksOnTheSameFewPixelsAreOneGroupOfTheirCommonestTrigger) {
    const auto mark = [](std::int64_t t, const char* trigger) {
        return HistoryMark{t, trigger, QStringLiteral("at %1").arg(t)};
    };
    struct Case {
        // The bucket edges lie on multiples of 10,000: marks at 10,000 and 19,999 share a bucket,
        // while 19,000 and 21,000, only 2 s apart, do not. A mark's bucket thus does not depend on
        // which mark comes first, and groups do not reshuffle as old marks leave the hour.
        const char* why;
        std::vector<HistoryMark> marks;
        std::vector<MarkGroup> groups;
    } const cases[] = {
        {"none", {}, {}},
        {"one", {mark(10'500, "click")}, {{0, 1, 10'500, 10'500, "click"}}},
        {"one bucket, the commonest trigger",
         {mark(10'000, "level"), mark(12'000, "bus"), mark(13'000, "bus"), mark(19'999, "level"),
          mark(19'999, "bus")},
         {{0, 5, 10'000, 19'999, "bus"}}},
        {"a tie: the first met",
         {mark(10'000, "timer"), mark(11'000, "click")},
         {{0, 2, 10'000, 11'000, "timer"}}},
        {"buckets on whole multiples, not from the first mark",
         {mark(19'000, "level"), mark(21'000, "level"), mark(45'000, "click")},
         {{0, 1, 19'000, 19'000, "level"},
          {1, 1, 21'000, 21'000, "level"},
          {2, 1, 45'000, 45'000, "click"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(groupMarks(c.marks, 10'000), c.groups) << c.why;
}

// The span told is the graph's, which samples and marks both stretch. Where the samples cover only
// its end, the text adds the time since which memory was measured, lest the range be taken for the
// whole span.
TEST(HistorySummary, TellsTheGraphsOneSpanItsRangeAndTheReclaimsAndChangesSeldom) {
    const std::vector<HistoryMark> two{{kNow - 5 * kMinute, "click", "a"},
                                       {kNow - kMinute, "level", "b"}};
    const std::vector<HistoryMark> longAgo{{kNow - 50 * kMinute, "bus", "c"}};
    std::vector<HistorySample> lately; // 16 s of ticks
    // Seventeen samples from 15:59:44 on, rising from 2.00 to 2.16 GiB, which the summary rounds
    // to 2.0 and 2.2. In the second case below both ends round to 2.0 and one figure is told.
    for (int i = 0; i <= 16; ++i)
        lately.push_back(sample(kNow - 16'000 + i * 1000, 2 * GB + i * GB / 100));
    struct Case {
        std::vector<HistorySample> samples;
        std::vector<HistoryMark> marks;
        const char* expected;
    } const cases[] = {
        {tenMinutes(), two,
         "Over the last 10 minutes: available memory 3.1 to 4.3 GiB; 2 reclaims"},
        {{sample(kNow - 40'000, 2 * GB), sample(kNow, 2 * GB)},
         {},
         "Over the last minute: available memory 2.0 GiB; no reclaims"},
        {lately, two,
         "Over the last 5 minutes: available memory 2.0 to 2.2 GiB (measured since "
         "15:59:44); 2 reclaims"},
        {lately, longAgo,
         "Over the last 50 minutes: available memory 2.0 to 2.2 GiB (measured since "
         "15:59:44); 1 reclaim"},
        {{}, two, "Over the last 5 minutes: no memory figures yet; 2 reclaims"},
    };
    // The expected texts hold local times, so the zone has to be fixed before they are made.
    qputenv("TZ", "UTC");
    for (const Case& c : cases) {
        const GraphScale scale = graphScale(c.samples, c.marks, kNow);
        EXPECT_EQ(historySummary(c.samples, c.marks, scale), QString::fromLatin1(c.expected));
        // Ticks later, within the same minute: the same words.
        std::vector<HistorySample> more = c.samples;
        // Collects the wording a screen reader would get at each of the next 59 ticks. Two are
        // allowed, since the span rounds up to whole minutes and may pass one on the way: the
        // samples that begin 40 s ago need a second minute once 20 more seconds have gone by.
        QStringList said;
        for (std::int64_t later = 1000; later < kMinute; later += 1000) {
            // Without samples there is no last figure to repeat, and back() on an empty vector is
            // undefined.
            if (!more.empty())
                more.push_back(sample(kNow + later, more.back().availableKiB));
            said << historySummary(more, c.marks, graphScale(more, c.marks, kNow + later));
        }
        said.removeDuplicates();
        EXPECT_LE(said.size(), 2) << "once a minute at most: " << said.join(" | ").toStdString();
    }
}

// A figure of -1 drops its whole part from the text, while 0 is told as a figure. Pressure is in
// hundredths of a percent, so 12 reads 0.12% and 10,000 reads 100.00%.
TEST(HistoryReadout, TellsTheFiguresOfTheNearestSampleThatAreKnown) {
    qputenv("TZ", "UTC");
    struct Case {
        HistorySample sample;
        const char* expected;
    } const cases[] = {
        {{kNow, 3 * GB + GB / 7, 16 * GB, GB / 3, 12},
         "16:00:00: available 3.14 GiB of 16.00 GiB, swap in use 0.33 GiB, pressure 0.12%"},
        {{kNow, GB, 8 * GB, -1, -1}, "16:00:00: available 1.00 GiB of 8.00 GiB"},
        {{kNow, 0, 8 * GB, 0, 10'000},
         "16:00:00: available 0.00 GiB of 8.00 GiB, swap in use 0.00 GiB, pressure 100.00%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sampleReadout(c.sample), QString::fromLatin1(c.expected));
    // The last argument is the furthest a sample may lie from the time asked for, the limit
    // included: 13,500 is exactly 3500 from the sample at 10,000 and finds it. At 6000 both
    // neighbours are 4000 away, so there is none.
    const std::vector<HistorySample> s{sample(1000, 1), sample(2000, 2), sample(10'000, 3)};
    EXPECT_EQ(nearestSample(s, 1400, 3500), 0u);
    EXPECT_EQ(nearestSample(s, 1600, 3500), 1u);
    EXPECT_EQ(nearestSample(s, 13'500, 3500), 2u);
    EXPECT_EQ(nearestSample(s, 6000, 3500), std::nullopt) << "in a gap of the ticks";
    EXPECT_EQ(nearestSample({}, 5600, 3500), std::nullopt);
}

// A graph laid out as the window lays it out.
struct Graph {
    HistoryGraph graph;
    explicit Graph(QSize size = {680, 320}) { graph.resize(size); }
    QImage render(qreal ratio = 1.0) {
        // The image has ratio times the pixels in each direction, and the device pixel ratio set
        // on it keeps the painting in the widget's own units. At ratio 2 the default 680 x 320
        // becomes 1360 x 640, so a place in the graph must be multiplied by the ratio to find its
        // pixel.
        QImage image(graph.size() * ratio, QImage::Format_ARGB32);
        image.setDevicePixelRatio(ratio);
        graph.render(&image);
        return image;
    }
};

TEST(HistoryGraph, MarksSitInTheirLaneWithTheirLineAsTooltipAndDrawSharpAtScaleTwo) {
    Graph g;
    HistoryGraph& graph = g.graph;
    const HistoryMark click{kNow - 5 * kMinute, "click", "freed 1.2 GB in 0.41 s"};
    const HistoryMark timer{kNow - kMinute, "timer", "freed 0.3 GB in 0.10 s"};
    const HistoryMark gone{kNow - 2 * 3'600'000, "bus", "too old"};
    // The marks go in out of order and with one two hours old, so that both the sorting and the
    // dropping are put to work.
    graph.setData(tenMinutes(), {timer, gone, click}, kNow);
    ASSERT_EQ(graph.marks(), (std::vector<HistoryMark>{click, timer}))
        << "oldest first, without the one older than the hour";
    ASSERT_EQ(graph.groups().size(), 2u);
    EXPECT_EQ(graph.accessibleDescription(),
              "Over the last 10 minutes: available memory 3.1 to 4.3 GiB; 2 reclaims");

    const QRectF plot = graph.plotArea();
    const QRectF lane = graph.laneArea();
    EXPECT_TRUE(QRectF(graph.rect()).contains(plot.united(lane)));
    EXPECT_EQ(lane.top(), plot.bottom()) << "the marks sit under the axis, not on the curves";
    const double clickX = graph.groupX(graph.groups()[0]);
    const double timerX = graph.groupX(graph.groups()[1]);
    // The marks are four minutes apart, so their distance is that share of the axis's time span,
    // the room on the left included, times the plot's width.
    EXPECT_NEAR(timerX - clickX,
                plot.width() * 4 * kMinute / (graph.scale().toMs - graph.scale().fromMs), 1.0);
    // A mark is found from a few pixels beside it, and at the height of the plot as well as in the
    // lane. Halfway between the two nothing is found, so the reach must stay well below the gap
    // between marks.
    EXPECT_EQ(graph.groupAt({clickX + 2, lane.center().y()}), 0u);
    EXPECT_EQ(graph.groupAt({timerX - 3, plot.center().y()}), 1u);
    EXPECT_EQ(graph.groupAt({(clickX + timerX) / 2, lane.center().y()}), std::nullopt);
    EXPECT_EQ(graph.groupAt({clickX, plot.top() - 40}), std::nullopt) << "the legend has no tip";
    const QString tip = graph.groupText(0);
    // The time is worked out with the same local conversion instead of being written down, so this
    // holds in any time zone.
    EXPECT_EQ(tip, QDateTime::fromMSecsSinceEpoch(click.timeMs).toString("HH:mm:ss") +
                       " click: freed 1.2 GB in 0.41 s");

    // Pressure, where the samples carry it, gets its own axis at the right.
    const double without = graph.plotArea().right();
    std::vector<HistorySample> pressed = tenMinutes();
    // One sample with a pressure figure is enough to bring up the right-hand axis, which takes its
    // room from the plot.
    pressed.back().pressureHundredths = 1250;
    graph.setSamples(pressed, kNow);
    EXPECT_LT(graph.plotArea().right(), without - 10);
    // Takes the pressure axis away again: clickX was measured on the wider plot and is used below
    // to find the mark's pixels.
    graph.setSamples(tenMinutes(), kNow);

    // Drawn at twice the pixels: the mark's colour at its place in the lane, in device pixels.
    for (const qreal ratio : {1.0, 2.0}) {
        const QImage image = g.render(ratio);
        const QColor colour = triggerColour("click");
        int hits = 0;
        // clickX and the lane are in widget units, while image.pixel() counts device pixels.
        const int x = static_cast<int>(clickX * ratio);
        for (int dx = -2; dx <= 2; ++dx)
            for (int y = static_cast<int>(lane.top() * ratio);
                 y < static_cast<int>(lane.bottom() * ratio); ++y)
                hits += QColor(image.pixel(x + dx, y)) == colour;
        // Smoothed edge pixels differ from the exact colour and do not count. The least number
        // grows with the area: 4 pixels at scale 1, 16 at scale 2.
        EXPECT_GE(hits, ratio * ratio * 4) << "the click's triangle at scale " << ratio;
    }
}

// 3,600 reclaims in the hour, one a second: drawn as one mark per few pixels, each with a
// tooltip that lists its first reclaims and counts the rest.
TEST(HistoryGraph, AReclaimASecondIsDrawnAsGroupsAFewPixelsWide) {
    Graph g({1260, 700});
    HistoryGraph& graph = g.graph;
    std::vector<HistoryMark> hour;
    // The first mark is 3,599 s old and the last is at kNow, so all 3,600 are within the hour. Two
    // of three are "level", which makes it the commonest trigger in groups of this size.
    for (int i = 0; i < 3600; ++i)
        hour.push_back({kNow - 3'599'000 + i * 1000, i % 3 ? "level" : "timer",
                        QStringLiteral("freed %1").arg(i)});
    graph.setData(tenMinutes(), hour, kNow);
    ASSERT_EQ(graph.marks().size(), 3600u);
    const std::vector<MarkGroup>& groups = graph.groups();
    const double plotWidth = graph.plotArea().width();
    // These two bounds keep the groups between 6 and 12 pixels wide on average: wide enough to be
    // told apart and pointed at, narrow enough to show when things happened.
    EXPECT_LE(groups.size(), static_cast<std::size_t>(plotWidth / 6)) << "a few pixels each";
    EXPECT_GE(groups.size(), static_cast<std::size_t>(plotWidth / 12));
    std::size_t marks = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        marks += groups[i].count;
        EXPECT_EQ(groups[i].trigger, "level");
        if (i > 0) {
            EXPECT_GE(graph.groupX(groups[i]) - graph.groupX(groups[i - 1]), 6.0)
                << "groups do not overlap";
        }
    }
    // Grouping changes only how marks are drawn; the counts must still add up to all the reclaims.
    EXPECT_EQ(marks, 3600u);
    const MarkGroup& middle = groups[groups.size() / 2];
    const QStringList tip = graph.groupText(groups.size() / 2).split('\n');
    // Ten reclaims with a line each, and an eleventh line that counts the rest. At nearly three
    // seconds a pixel or more, a group six pixels wide holds some 17 marks, so the middle one
    // surely has more than ten.
    ASSERT_EQ(tip.size(), 11);
    EXPECT_TRUE(tip[0].endsWith(graph.marks()[middle.first].line));
    EXPECT_EQ(tip[10], QStringLiteral("and %1 more, the last at %2")
                           .arg(middle.count - 10)
                           .arg(QDateTime::fromMSecsSinceEpoch(middle.toMs).toString("HH:mm:ss")));
}

// Ticks that move nothing by a pixel draw nothing again; a new sample a pixel away draws again.
TEST(HistoryGraph, DrawsAgainOnlyWhatMovesByAPixel) {
    Graph g({1260, 700});
    HistoryGraph& graph = g.graph;
    // As in the scale's test, an hour full of marks holds the span still, so that the axis changes
    // by its pixel steps and not by growing.
    std::vector<HistoryMark> hour;
    for (int i = 0; i < 3600; ++i)
        hour.push_back({kNow - 3'599'000 + i * 1000, "level", "freed"});
    std::vector<HistorySample> samples = tenMinutes();
    graph.setData(samples, hour, kNow);
    g.render();
    const GraphScale first = graph.scale();
    int drawn = 0;
    std::int64_t now = kNow;
    for (int tick = 0; tick < 30; ++tick) {
        now += 1000;
        samples.push_back(sample(now, samples.back().availableKiB)); // memory stays as it was
        // setSamples returns whether anything had to be drawn again, and each true adds one.
        // Thirty seconds at a little over 3 s a pixel make nine or ten steps, hence the bounds of
        // 8 and 11.
        drawn += graph.setSamples(samples, now);
    }
    EXPECT_LE(drawn, 11) << "the axis steps every three seconds or so: " << drawn;
    EXPECT_GE(drawn, 8);
    EXPECT_NE(graph.scale(), first);
    g.render();
    const GraphScale steady = graph.scale();
    samples.push_back(sample(now + 1, samples.back().availableKiB));
    EXPECT_FALSE(graph.setSamples(samples, now + 1)) << "the same pixel";
    samples.push_back(sample(now + 2, samples.back().availableKiB + GB));
    EXPECT_TRUE(graph.setSamples(samples, now + 2)) << "a gigabyte more";
    // The scale is the same and yet there was something to draw, so comparing scales alone would
    // miss a changed figure at the newest end.
    EXPECT_EQ(graph.scale(), steady) << "drawn again at its right end only";
}

// The graph draws only the parts asked for (the newest samples' end, a strip round the cursor):
// drawn in parts, the picture is the one drawn whole, dashes, fills and smoothing alike.
TEST(HistoryGraph, DrawnInPartsThePictureIsTheOneDrawnWhole) {
    Graph g({900, 400});
    std::vector<HistorySample> samples = tenMinutes();
    // Remainders make the curves jump from sample to sample, the same way in each run: available
    // memory by up to 2.4 GiB, swap up to 2.45 GiB, pressure below 4%. Steep lines cross many
    // strip edges, where a dash or a smoothed pixel drawn from the wrong start would show.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i].availableKiB += static_cast<std::int64_t>((i * 7919) % 97) * GB / 40;
        samples[i].swapUsedKiB = static_cast<std::int64_t>((i * 31) % 50) * GB / 20;
        samples[i].pressureHundredths = static_cast<std::int32_t>((i * 13) % 400);
        if (i % 150 == 0)
            samples[i].timeMs += 500; // unevenly spaced
    }
    // Samples 300 to 309 go, which leaves 11 s between two neighbours where the others are about a
    // second apart.
    samples.erase(samples.begin() + 300, samples.begin() + 310); // a gap in the ticks
    g.graph.setData(samples,
                    {{kNow - 5 * kMinute, "click", "freed"}, {kNow - 3 * kMinute, "lean", "gave"}},
                    kNow);
    // The cursor's line has to survive the drawing in parts too.
    g.graph.setCursorTime(kNow - 4 * kMinute);
    const QImage whole = g.render();
    QImage parts = whole;
    // Any pixel that no strip paints stays magenta and is counted as differing. Filling gives
    // parts its own pixels, as QImage copies on write, so whole is left as it was.
    parts.fill(Qt::magenta);
    // Qt puts the region's top left corner at the given offset, so both carry the same x and each
    // strip lands where it belongs. The last strip starts at 896 and reaches past the edge, so the
    // full 900 columns are covered.
    for (int x = 0; x < 900; x += 7)
        g.graph.render(&parts, QPoint(x, 0), QRegion(x, 0, 7, 400));
    int differing = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            differing += whole.pixel(x, y) != parts.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

// The legend wraps rather than cut names short; swap and pressure that stay at zero are said in
// the legend and not drawn along the axis and over the marks.
TEST(HistoryGraph, TheLegendWrapsAndFiguresAtZeroAreNotDrawnOnTheAxis) {
    std::vector<HistoryMark> marks;
    // All six triggers share one moment and so one group on the graph, but the legend still has to
    // name each of them.
    for (const char* t : {"click", "level", "timer", "bus", "command-line", "lean"})
        marks.push_back({kNow - 2 * kMinute, t, "freed"});
    std::vector<HistorySample> samples = tenMinutes();
    // Zero is a known figure, unlike -1, so pressure keeps its place in the legend with "(none)"
    // beside it.
    for (HistorySample& s : samples)
        s.pressureHundredths = 0; // swap is 0 too
    for (const int width : {320, 480, 720, 1260}) {
        Graph g({width, 360});
        g.graph.setData(samples, marks, kNow);
        for (const QRectF& item : g.graph.legendAreas())
            EXPECT_LE(item.right(), width) << width;
        // The order is fixed: the four curves first, then the triggers by the alphabet, not in the
        // order in which the marks came.
        EXPECT_EQ(g.graph.legendNames(),
                  (QStringList{"Available", "Total", "Swap in use (none)", "Pressure (none)", "bus",
                               "click", "command-line", "lean", "level", "timer"}));
        if (width == 320) {
            // At 320 pixels the names cannot fit side by side, so the last one must start below
            // the end of the first row.
            EXPECT_GT(g.graph.legendAreas().back().top(), g.graph.legendAreas().front().bottom())
                << "on rows of its own";
        }
        const QImage image = g.render();
        const QRectF plot = g.graph.plotArea();
        const QColor swap = QColor(0xc6, 0x46, 0x00);
        const QColor pressure = QColor(0xc0, 0x1c, 0x28);
        // Looks at the few rows round the plot's bottom edge, where a curve at zero would run, and
        // leaves out two columns at either side. The ASSERT ends the test at the first wrong pixel
        // instead of reporting a whole line of them.
        for (int x = static_cast<int>(plot.left()) + 2; x < plot.right() - 2; ++x)
            for (int y = static_cast<int>(plot.bottom()) - 2; y <= plot.bottom() + 1; ++y) {
                const QColor c = image.pixel(x, y);
                ASSERT_TRUE(c != swap && c != pressure) << width << ": " << x << "," << y;
            }
    }
}

// The figures at the pointer's time: the mouse, the keyboard or the list put the cursor there.
TEST(HistoryGraph, TheReadoutTellsTheFiguresAndReclaimsAtTheCursor) {
    qputenv("TZ", "UTC");
    Graph g;
    HistoryGraph& graph = g.graph;
    const HistoryMark click{kNow - 5 * kMinute, "click", "freed 1.2 GB in 0.41 s"};
    graph.setData(tenMinutes(), {click}, kNow);
    // With no cursor set, the readout tells the user what to do instead of showing figures.
    EXPECT_TRUE(graph.readout().startsWith("Point at the graph")) << graph.readout().toStdString();
    QStringList told;
    QObject::connect(&graph, &HistoryGraph::readoutChanged,
                     [&told](const QString& text) { told << text; });
    graph.setCursorTime(click.timeMs);
    // The tick five minutes ago is the 300th of 600 steps, 3.1 + 0.6 = 3.70 GiB. Swap is told
    // because it is a known 0, pressure is not because it is -1, and the reclaim at that time
    // follows after the semicolon.
    EXPECT_EQ(graph.readout(), "15:55:00: available 3.70 GiB of 16.00 GiB, swap in use 0.00 GiB; "
                               "click at 15:55:00: freed 1.2 GB in 0.41 s");
    graph.setCursorTime(kNow - 20 * kMinute);
    // Ten minutes before the first tick there is no sample near enough, so the time stands alone
    // with no figures borrowed from afar.
    EXPECT_EQ(graph.readout(), "15:40:00: no memory figures");
    // The keyboard: End is the newest sample, Left a hundredth of the axis back.
    QTest::keyClick(&graph, Qt::Key_End);
    EXPECT_EQ(graph.cursorTime(), kNow);
    QTest::keyClick(&graph, Qt::Key_Left);
    // A hundredth of this axis of 612 s is about 6 s.
    EXPECT_LT(*graph.cursorTime(), kNow);
    QTest::keyClick(&graph, Qt::Key_Escape);
    EXPECT_EQ(graph.cursorTime(), std::nullopt);
    // The pointer, at the click's mark: the nearest sample's figures.
    graph.show();
    // Read after show(), so that the pointer goes to where the mark is in the graph as shown.
    const double x = graph.groupX(graph.groups()[0]);
    QTest::mouseMove(&graph,
                     QPoint(static_cast<int>(x), static_cast<int>(graph.plotArea().center().y())));
    ASSERT_TRUE(graph.cursorTime());
    // One pixel is about a second here and the position is cut to whole pixels, so the sample
    // found may be a neighbour of the one at the click.
    EXPECT_LE(std::abs(*graph.cursorTime() - click.timeMs), 1000);
    // One signal for each change: two set by code, End, Left, Escape and the pointer.
    EXPECT_EQ(told.size(), 6);
}

// A screen reader meets a window and a chart, not fillers, and reaches each reclaim by keyboard
// in the list; a pick there puts the graph's cursor on it. New reclaims add rows and leave the
// pick where it was.
TEST(HistoryWindow, IsAWindowWithAChartAndAListOfTheReclaimsShown) {
    qputenv("TZ", "UTC");
    HistoryWindow w;
    std::vector<HistoryMark> marks{{kNow - 5 * kMinute, "click", "freed 1.2 GB in 0.41 s"},
                                   {kNow - kMinute, "timer", "freed 0.3 GB in 0.10 s"},
                                   {kNow - 2 * 3'600'000, "bus", "too old"}};
    w.setData(tenMinutes(), marks, kNow);
    w.show();
    // Asks for what assistive programs are given, so roles and names are tested without a screen
    // reader running.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&w);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(w.graph());
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->role(), QAccessible::Chart);
    EXPECT_EQ(chart->text(QAccessible::Name), "Memory graph");
    // The chart's description and the label on the window must be the same text, so that readers
    // and viewers are told the same.
    EXPECT_EQ(chart->text(QAccessible::Description), w.summary()->text());

    QTableView* list = w.list();
    QAbstractItemModel* model = list->model();
    // The mark from two hours ago is left out here just as on the graph. Rows run newest first, so
    // the timer is row 0 and the click row 1.
    ASSERT_EQ(model->rowCount(), 2) << "the reclaims the graph shows";
    EXPECT_EQ(model->index(0, 0).data().toString(), "15:59:00");
    EXPECT_EQ(model->index(0, 1).data().toString(), "timer");
    EXPECT_EQ(model->index(1, 2).data().toString(), "freed 1.2 GB in 0.41 s");
    EXPECT_EQ(list->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    list->setFocus();
    // Choosing a row is what moves the graph's cursor, so the arrow keys in the list are enough to
    // reach each reclaim.
    list->setCurrentIndex(model->index(1, 0));
    EXPECT_EQ(w.graph()->cursorTime(), kNow - 5 * kMinute);
    EXPECT_TRUE(w.readout()->text().endsWith("click at 15:55:00: freed 1.2 GB in 0.41 s"))
        << w.readout()->text().toStdString();

    marks.push_back({kNow + 500, "level", "freed 0.1 GB"});
    // The new mark goes in above, which moves the click from row 1 to row 2. The model has to
    // insert a row for this: a reset would clear the view's current index and lose the pick.
    w.setData(tenMinutes(), marks, kNow + 1000);
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(0, 1).data().toString(), "level") << "newest first";
    EXPECT_EQ(list->currentIndex().row(), 2) << "the pick stays on the click";
    EXPECT_EQ(model->index(2, 1).data().toString(), "click");
}

// The program's wiring on doubles: the form, the extras, the history on a log in memory.
struct HistoryApp {
    // Members are built in the order they stand, and later ones take references to earlier ones:
    // the reporter to the notifications and the steady clock, the extras to the form and the
    // reporter, the history to the extras and the log. Keep that order when adding to them.
    TestApp app;
    TForm1& form = *app.form1;
    RecordingNotifications notifications;
    FakeMonotonicClock steady;
    ReclaimReporter reporter{notifications, steady, {}};
    FakeReclaimLog log;
    // The wall clock the history reads through its function. It moves only when a test adds to it,
    // apart from the steady clock and the form's own clock.
    std::int64_t wall = kNow;
    Extras* extras = new Extras(form, reporter);
    History* history = new History(form, *extras, log, [this] { return wall; });
    HistoryApp() {
        form.guard([this] { extras->load(); });
    }
    void queueReclaim() {
        // One reclaim takes two readings, before and after, and the second has a tenth of a GB
        // more available: the "freed 0.1 GB" in the log. Queue a pair ahead of each reclaim that
        // is measured this way.
        app.p.memory.snapshotQueue.push_back(MemorySnapshot{GB, GB / 2, 0});
        app.p.memory.snapshotQueue.push_back(MemorySnapshot{GB + GB / 10, GB / 2 + GB / 10, 0});
    }
    // "History…", and the log read.
    void openHistory() {
        extras->historyAction()->trigger();
        QSignalSpy read(history, &History::logRead);
        // If the read is over there is no signal left to come, and waiting would run into the five
        // seconds.
        if (history->reading()) {
            EXPECT_TRUE(read.wait(5000));
        }
    }
    QStringList loggedTriggers() const {
        QStringList l;
        for (const QByteArray& line : log.written)
            l << parseReclaimLogLine(line).value().trigger;
        return l;
    }
};

// Runs a reclaim from each source in turn and compares the triggers in the log with those on the
// bus. The first five end within the call that starts them; the kernel's end later on a worker, so
// their trigger has to be taken along at the start.
TEST(History, EachReclaimCarriesWhatStartedItToTheLogTheBusAndTheMarks) {
    HistoryApp a;
    FakeSessionBus bus;
    auto* served = new WindowBus(a.form, bus, a.steady);
    bus.serve(*served);
    a.form.Label10->SetCaption("1");
    a.extras->keepReclaimLogAction()->trigger();
    // Switching the log on is written to the settings at once.
    EXPECT_TRUE(a.app.p.profiles.text(kSettingsFile).contains("[Extras]\nKeep a reclaim log=1\n"));

    a.queueReclaim();
    a.form.Button1->Click();
    a.queueReclaim();
    bus.callFreeNow();
    a.queueReclaim();
    bus.callFreeNow(QStringLiteral("2.5"));
    a.form.Label12->SetCaption("999"); // the level fires at the next tick
    a.queueReclaim();
    a.app.tick();
    // Puts the level out of reach again; otherwise it could fire at the next tick and take the
    // timer's place.
    a.form.Label12->SetCaption("0");
    a.form.Label15->SetCaption("1");
    // The timer counts from its last reclaim. With that set to now and the interval set to 1, 61 s
    // is just past the minute and the next tick is due.
    a.form.LastTimerRecovery = a.app.p.clock.value;
    a.app.p.clock.advanceMs(61'000);
    a.queueReclaim();
    a.app.tick();
    // Errors end up in the fake box instead of failing the test, so it is looked at before the
    // results.
    ASSERT_TRUE(a.app.p.errorBox.boxes.empty())
        << a.app.p.errorBox.texts().join("; ").toStdString();

    const QStringList expected{"click", "bus", "bus", "level", "timer"};
    EXPECT_EQ(a.loggedTriggers(), expected);
    QStringList announced;
    for (const auto& r : bus.reclaims)
        announced << r.record.value("trigger").toString();
    EXPECT_EQ(announced, expected) << "the bus's Reclaimed names the trigger";
    // The trigger goes back to "click" after the others, so a plain press of the button needs no
    // scope of its own.
    EXPECT_EQ(a.form.reclaimTrigger, "click") << "each trigger lasts for its own reclaim";
    // The kernel's reclaim ends on its worker, after the trigger's scope: it keeps its trigger.
    a.extras->kernelAction()->trigger();
    a.form.reclaimPause = {};
    a.form.Label15->SetCaption("0");
    a.form.Label12->SetCaption("999");
    a.app.tick();
    // Waits for the worker to finish before the next reclaim starts, which also fixes the order of
    // the two log lines.
    a.form.kernelReclaims->wait();
    a.form.guard([&] { a.form.Button1Click(); });
    a.form.kernelReclaims->wait();
    ASSERT_TRUE(a.app.p.errorBox.boxes.empty())
        << a.app.p.errorBox.texts().join("; ").toStdString();
    // Skips the five lines checked above. Had the trigger been looked up when the worker ended,
    // the first of these would read "click", since the level's scope was over by then.
    EXPECT_EQ(a.loggedTriggers().mid(5), (QStringList{"level", "click"}));
    EXPECT_EQ(parseReclaimLogLine(a.log.written.back()).value().line.left(6), "freed ");

    const LoggedReclaim first = parseReclaimLogLine(a.log.written[0]).value();
    // The log keeps whole seconds, so the expected time is cut to the second as well.
    EXPECT_EQ(first.time.toMSecsSinceEpoch(), kNow / 1000 * 1000);
    EXPECT_TRUE(first.line.startsWith("freed 0.1 GB in ")) << first.line.toStdString();
}

// Follows one history through its states: the log off, the window not yet opened, open, and closed
// again. The ring fills in all of them, while the window is fed only when open.
TEST(History, NothingIsLoggedWithTheExtraOffAndTheWindowShowsThisRunsReclaimsAndTheLogs) {
    HistoryApp a;
    a.form.Label10->SetCaption("1");
    a.queueReclaim();
    a.form.Button1->Click();
    EXPECT_TRUE(a.log.written.isEmpty()) << "the log is off by default";
    // A setting that was not touched leaves no line in the settings file.
    EXPECT_FALSE(a.app.p.profiles.text(kSettingsFile).contains("reclaim log"));

    // An earlier run logged a reclaim; a torn line beside it is passed over.
    ReclaimRecord earlier;
    earlier.trigger = "command-line";
    // The second line breaks off in the middle of its JSON, as when a write is cut short. Reading
    // has to go on past it and still deliver the whole line before it.
    a.log.written << reclaimLogLine(earlier, QDateTime::fromMSecsSinceEpoch(kNow - 10 * kMinute))
                  << QByteArray(R"({"time":"2026-12-25T)");
    // With the window closed a tick stores its sample, with the pressure last read, and draws
    // nothing.
    a.form.lastPressure.someAvg10 = 2.5;
    a.wall += 1000;
    a.app.tick();
    EXPECT_EQ(a.history->ring().size(), 1u);
    // The tick takes the pressure the form last read, 2.5%, and keeps it as 250 hundredths.
    EXPECT_EQ(a.history->ring().at(0).pressureHundredths, 250);
    // The window is made when it is first asked for, so code that feeds it has to expect a null
    // pointer until then.
    EXPECT_EQ(a.history->window(), nullptr);

    a.openHistory();
    HistoryWindow* w = a.history->window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    std::vector<QString> triggers;
    for (const HistoryMark& m : w->graph()->marks())
        triggers.push_back(m.trigger);
    // Marks from the log and from this run are merged by time. The click is there although it was
    // not logged, because the history keeps this run's reclaims itself.
    EXPECT_EQ(triggers, (std::vector<QString>{"command-line", "click"}));
    // The clock stands at kNow + 1 s and the oldest mark at kNow - 600 s; 601 s round up to 11
    // minutes. The single sample was taken at kNow + 1 s, hence "measured since". The amount is
    // left open, as it comes from the fake memory.
    const QRegularExpression summary(
        "^Over the last 11 minutes: available memory [0-9.]+ GiB \\(measured since " +
        QDateTime::fromMSecsSinceEpoch(kNow + 1000).toString("HH:mm:ss") + "\\); 2 reclaims$");
    EXPECT_TRUE(summary.match(w->summary()->text()).hasMatch())
        << w->summary()->text().toStdString() << " for the marks' span, not the samples'";
    EXPECT_FALSE(w->status()->isVisible()) << w->status()->text().toStdString();

    // Open, each tick draws afresh; closed, it stops.
    a.wall += 1000;
    a.app.tick();
    // Not an equality, because the right end is rounded up to the next pixel step.
    EXPECT_GE(w->graph()->scale().toMs, a.wall);
    w->close();
    const GraphScale closed = w->graph()->scale();
    a.wall += 30'000;
    a.app.tick();
    // The tick after closing leaves the scale alone but still adds the third sample to the ring,
    // so no gap appears when the window is opened again.
    EXPECT_EQ(w->graph()->scale(), closed);
    EXPECT_EQ(a.history->ring().size(), 3u);
}

// The log is read off the GUI thread: the window opens at once with this run's reclaims and
// says it is reading; the log's reclaims of the span come when the read is done, and what could
// not be read is said in the window.
TEST(History, TheLogIsReadOffTheGuiThreadKeepingOnlyTheSpansReclaims) {
    HistoryApp a;
    a.extras->keepReclaimLogAction()->trigger();
    // Two lines from earlier runs, one within the hour and one two hours old; the second must be
    // dropped by the reader.
    ReclaimRecord earlier;
    earlier.trigger = "timer";
    a.log.written << reclaimLogLine(earlier, QDateTime::fromMSecsSinceEpoch(kNow - 10 * kMinute));
    earlier.trigger = "bus";
    a.log.written << reclaimLogLine(earlier, QDateTime::fromMSecsSinceEpoch(kNow - 2 * 3'600'000));
    a.form.Label10->SetCaption("1");
    a.queueReclaim();
    a.form.Button1->Click(); // logged now, and this run's mark
    ASSERT_EQ(a.log.written.size(), 3);
    // The read waits for the test to let it go on, or two seconds, should it run on the GUI
    // thread, where it would wait for a test that waits for it.
    std::timed_mutex gate;
    // Held by the test from here on, so the read cannot finish before the window's first state has
    // been looked at.
    gate.lock();
    // Written on the reading thread and read on this one, hence atomic.
    std::atomic<bool> readOnItsThread = false;
    const std::thread::id gui = std::this_thread::get_id();
    // Captures locals of this test by reference, so it must be taken off the log before a later
    // read could outlive them.
    a.log.beforeRead = [&] {
        readOnItsThread = std::this_thread::get_id() != gui;
        // The gate is let go straight away: it is there to be passed, not to be held during the
        // read.
        if (gate.try_lock_for(std::chrono::seconds(2)))
            gate.unlock();
    };
    a.wall += 1000;
    a.app.tick();
    // Triggered directly and not through openHistory(), which would wait for a read that the gate
    // is holding back.
    a.extras->historyAction()->trigger();
    HistoryWindow* w = a.history->window();
    ASSERT_TRUE(w->isVisible()) << "shown while the log is read";
    EXPECT_TRUE(a.history->reading());
    EXPECT_EQ(w->status()->text(), QString::fromUtf8("Reading the reclaim log\u2026"));
    ASSERT_EQ(w->graph()->marks().size(), 1u) << "this run's reclaim at once";
    EXPECT_EQ(w->graph()->marks()[0].trigger, "click");
    gate.unlock();
    // The spy may come after the gate opens: the end of the read reaches the history through the
    // event loop, which runs again only inside wait().
    QSignalSpy read(a.history, &History::logRead);
    ASSERT_TRUE(read.wait(5000));
    EXPECT_TRUE(readOnItsThread);
    std::vector<QString> triggers;
    for (const HistoryMark& m : a.history->marks())
        triggers.push_back(m.trigger);
    // The click is known twice, as this run's mark and as a line in the log, and must be joined
    // into one.
    EXPECT_EQ(triggers, (std::vector<QString>{"timer", "click"}))
        << "the one older than the hour is not kept; the click once, from the log";
    EXPECT_EQ(w->graph()->marks().size(), 2u);
    EXPECT_FALSE(w->status()->isVisible());

    // Opened again after a close: read afresh, and what could not be read is said.
    w->close();
    a.log.beforeRead = nullptr;
    a.log.unread = {{"/state/reclaims.jsonl.1", "it is not a regular file"}};
    a.openHistory();
    EXPECT_TRUE(w->status()->isVisible());
    // The message names the file and the reason, and the status label, hidden after a clean read,
    // is shown for it.
    EXPECT_EQ(w->status()->text(), "The reclaim log could not be read: "
                                   "/state/reclaims.jsonl.1: it is not a regular file");
}

// The lean loop's minutes reach the marks and the log from the loop's thread, and --lean's log too;
// neither the bus nor a notification hears of them.
TEST(History, TheLeanLoopsMinutesThatGaveSomethingBackAreLoggedAsLean) {
    HistoryApp a;
    FakeSessionBus bus;
    auto* served = new WindowBus(a.form, bus, a.steady);
    bus.serve(*served);
    // Notifications are switched on so that their absence at the end means something.
    a.reporter.setEnabled(true);
    a.extras->keepReclaimLogAction()->trigger();
    // A minute in which nothing was given back: it carries a time span but no bytes, and must
    // leave no line in the log.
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
    // Joined before anything is checked, so both reports have been handed over, yet none handled,
    // as this thread has not run its event loop.
    loop.join();
    EXPECT_TRUE(a.log.written.isEmpty()) << "handed to the GUI thread, not written on the loop's";
    QCoreApplication::processEvents();
    // One line from two reports, as the quiet minute is dropped.
    EXPECT_EQ(a.loggedTriggers(), QStringList{"lean"});
    EXPECT_EQ(parseReclaimLogLine(a.log.written[0]).value().line.toStdString(), leanLine(gave));
    EXPECT_EQ(a.form.lastPressure.someAvg10, 0.5);
    EXPECT_TRUE(bus.reclaims.empty());
    EXPECT_TRUE(a.notifications.shown.empty());
    a.wall += 1000;
    a.openHistory();
    ASSERT_EQ(a.history->window()->graph()->marks().size(), 1u);
    EXPECT_EQ(a.history->window()->graph()->marks()[0].trigger, "lean");

    // --lean writes the same line, where the settings ask for the log.
    FakeReclaimLog leanLog;
    // Stands in for both the output and the error stream, so that the count at the end would also
    // catch an error line.
    std::FILE* to = std::tmpfile();
    ASSERT_NE(to, nullptr);
    reportLean(quiet, a.app.p.profiles, leanLog, to, to);
    reportLean(gave, a.app.p.profiles, leanLog, to, to);
    ASSERT_EQ(leanLog.written.size(), 1);
    const QJsonObject line = QJsonDocument::fromJson(leanLog.written[0]).object();
    EXPECT_EQ(line.value("trigger").toString(), "lean");
    EXPECT_EQ(line.value("method").toString(), "kernel");
    // The bytes given back are logged as the bytes asked for, and the report's span as the elapsed
    // time.
    EXPECT_EQ(line.value("askedBytes").toInteger(), 112 << 20);
    EXPECT_EQ(line.value("elapsedMicros").toInteger(), 60'000'000);
    EXPECT_EQ(line.value("line").toString().toStdString(), leanLine(gave));
    // Triggered a second time, which switches the log off again.
    a.extras->keepReclaimLogAction()->trigger();
    // The log now refuses to write. With the log off no write is tried, so no error may appear in
    // the output.
    leanLog.refuse = true;
    reportLean(gave, a.app.p.profiles, leanLog, to, to);
    // C requires a repositioning between writing a stream and reading it, and the count has to
    // start at the top.
    std::rewind(to);
    int lines = 0;
    for (int c = std::fgetc(to); c != EOF; c = std::fgetc(to))
        lines += c == '\n';
    std::fclose(to);
    // Three reports were made, and the quiet one has its line here too: what is dropped from the
    // log is still printed.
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
    // Twelve reports of 5 s fill the first minute: 12 x 6 = 72 MiB in 60 steps. The session size
    // and the pressure are those of the twelfth, i = 11: 200 - 66 = 134 MiB and 0.11%.
    for (int i = 0; i < 15; ++i) {
        every5s.sessionBytes = static_cast<std::uint64_t>(200 - 6 * i) << 20;
        every5s.pressure.someAvg10 = 0.01 * i;
        every5s.pressure.fullAvg10 = 0.0;
        a.extras->leanReported(every5s);
    }
    // Stopped just after a report: the last one spans no tick and has no figures of its own.
    LeanReport last;
    last.sinceMicros = 200'000;
    // Marks the end of the loop, which makes the history write out the span begun since the last
    // full minute, however short.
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
    // What was left over: three reports of 5 s and the last 0.2 s, 15.2 s in all, with 3 x 6 = 18
    // MiB. The last report has no figures, so the session size and pressure come from the one
    // before it, i = 14: 200 - 84 = 116 MiB and 0.14%.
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
