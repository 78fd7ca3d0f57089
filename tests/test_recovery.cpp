/*
 * Checks when memory is reclaimed automatically: because available memory is below a level, or
 * because a period in minutes has passed. The pure rules levelFires, timerStep and
 * elapsedMilliseconds are tested first with plain numbers. The fixture then drives the same
 * decisions through the form's tick, with the captions as settings, a fake clock and fake memory.
 * Within a tick the display is updated first, then the level is tested, then the timer, and an
 * error skips the steps that remain. LastTimerRecovery is the state carried from one tick to the
 * next.
 */
#include "memory/recovery.h"
#include "support/test_platform.h"

#include <gtest/gtest.h>

using namespace quorvin;
using namespace quorvin::test;

namespace {

// Moments are doubles counted in days. At this size neighbouring values lie less than a
// microsecond apart, fine enough for the sub-millisecond cases below.
constexpr TDateTime kDay = 45000.0;

// A moment of kDay given as a time of day.
TDateTime at(int h, int m, double s) {
    return kDay + ((h * 60.0 + m) * 60.0 + s) * 1000.0 / 86'400'000.0;
}

// A tenth of a megabyte is 102.4 KB, so a level need not be a whole number of KB, and rounding it
// first would move the boundary. The 300 GB level is 314,572,800 KB; ten times that no longer fits
// in 32 bits, which matters if the comparison is made in tenths.
TEST(LevelFires, StrictlyBelowTheLevelAtTheTenthsRate) {
    struct Case {
        const char* why;
        std::int64_t availableKB;
        std::int32_t whole, tenths;
        bool fires;
    } const cases[] = {
        {"exactly at 4.0 MB", 4096, 4, 0, false},
        {"a KB below 4.0 MB", 4095, 4, 0, true},
        {"4.1 MB is 4,198.4 KB: 4,198 is below", 4198, 4, 1, true},
        {"4.1 MB: 4,199 is above", 4199, 4, 1, false},
        {"level 0.0 with nothing free", 0, 0, 0, false},
        {"a negative level from a settings file", 0, -1, 0, false},
        {"a level of 300 GB on a large machine", std::int64_t{300} * 1024 * 1024 - 1, 300 * 1024, 0,
         true},
        {"tens of GB free against a low level", 23'532'600, 4, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(levelFires(c.availableKB, c.whole, c.tenths), c.fires) << c.why;
}

// The period is compared with all minutes elapsed, not with the minutes field of a time of day: 3
// h 2 min is 182 minutes, whereas the field alone would say 2. A negative time must be caught
// before dividing, because -1 / 60,000 is 0 in integers and would look like Wait.
TEST(TimerStepRule, WholeMinutesOfTheWholeElapsedTime) {
    struct Case {
        const char* why;
        std::int64_t elapsedMs, period;
        TimerStep step;
    } const cases[] = {
        {"a millisecond short of 5 minutes", 299'999, 5, TimerStep::Wait},
        {"exactly 5 minutes", 300'000, 5, TimerStep::Fire},
        {"an hour for a period of 60", 3'600'000, 60, TimerStep::Fire},
        {"just short of an hour", 3'599'999, 60, TimerStep::Wait},
        {"hours count: 3 h 2 min for a period of 5", (3 * 60 + 2) * 60'000, 5, TimerStep::Fire},
        {"days count", 2 * 86'400'000LL, 59, TimerStep::Fire},
        {"nothing elapsed", 0, 1, TimerStep::Wait},
        {"the clock went back a millisecond", -1, 1, TimerStep::Restart},
        {"the clock went back a day", -86'400'000, 60, TimerStep::Restart},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timerStep(c.elapsedMs, c.period), c.step) << c.why;
}

TEST(ElapsedMilliseconds, NearestMillisecondOfTheDayDifference) {
    EXPECT_EQ(elapsedMilliseconds(at(10, 5, 0.4), at(10, 0, 0.4)), 300'000);
    EXPECT_EQ(elapsedMilliseconds(at(10, 5, 0.3996), at(10, 0, 0.4)), 300'000);
    EXPECT_EQ(elapsedMilliseconds(at(10, 5, 0.3994), at(10, 0, 0.4)), 299'999);
    EXPECT_EQ(elapsedMilliseconds(kDay + 3, kDay), 3 * 86'400'000LL);
    EXPECT_EQ(elapsedMilliseconds(at(9, 0, 0), at(10, 0, 0)), -3'600'000);
}

// The main window on doubles, with every click of "&Free Now!" recorded together with the
// stored moment of the last timer recovery as it was when the click came.
struct Recovery : ::testing::Test {
    // Declared first because form and clock are references into it.
    TestApp app;
    TForm1& form = *app.form1;
    FakeClock& clock = app.p.clock;
    std::vector<TDateTime> clicks;

    void SetUp() override {
        // 1 KB pages, so that any free figure can be set exactly.
        app.p.memory.pages = {8192, 16384, 1024};
        // Replaces the button's handler but still runs the real one. The moment is noted before
        // the reclaim, so a click whose reclaim fails is recorded too.
        form.Button1->OnClick = [this] {
            clicks.push_back(form.LastTimerRecovery);
            form.Button1Click();
        };
    }
    void setAvailableKB(std::int64_t kb) { app.p.memory.pages.availablePages = kb; }
    void setLevel(const QString& whole, const QString& tenths) {
        form.Label12->SetCaption(whole);
        form.Label14->SetCaption(tenths);
    }
    void setTimer(const QString& minutes) { form.Label15->SetCaption(minutes); }
    // Twelve bitmaps made count as one reclaim; the integer division drops an unfinished set.
    std::size_t reclaims() const { return app.p.bitmaps.made.size() / 12; }
};

TEST_F(Recovery, LevelBoundaryThroughTheTick) {
    struct Case {
        std::int64_t availableKB;
        const char* whole;
        const char* tenths;
        std::size_t clicks;
    } const cases[] = {
        {4096, "4", "0", 0}, {4095, "4", "0", 1}, {4198, "4", "1", 1},
        {4199, "4", "1", 0}, {0, "0", "0", 0},
    };
    for (const auto& c : cases) {
        clicks.clear();
        setAvailableKB(c.availableKB);
        setLevel(c.whole, c.tenths);
        app.tick();
        EXPECT_EQ(clicks.size(), c.clicks) << c.availableKB << " at " << c.whole << '.' << c.tenths;
    }
    EXPECT_TRUE(app.p.errorBox.boxes.empty());
}

TEST_F(Recovery, LevelFiresOnEveryTickWhileBelow) {
    setAvailableKB(3900);
    setLevel("4", "0");
    form.Label10->SetCaption("12");
    form.Label11->SetCaption("7");
    for (int i = 0; i < 5; ++i)
        app.tick();
    EXPECT_EQ(clicks.size(), 5u);
    EXPECT_EQ(reclaims(), 5u);
    // Every bitmap has been released again once the ticks are over.
    EXPECT_EQ(app.p.bitmaps.heldBytes, 0);
}

TEST_F(Recovery, FirstPeriodRunsFromStartUp) {
    EXPECT_EQ(form.LastTimerRecovery, kDay);
    setTimer("1");
    clock.value = kDay + 59.0 / 86400.0;
    app.tick();
    EXPECT_TRUE(clicks.empty());
}

TEST_F(Recovery, TimerFiresEveryPeriod) {
    for (const int period : {1, 7, 60}) {
        clicks.clear();
        const TDateTime start = kDay + 1;
        form.LastTimerRecovery = start;
        setTimer(QString::number(period));
        std::vector<int> fireSeconds;
        // Ticks once a second for three periods and five seconds more. The clock is computed from
        // start each time, so rounding errors do not add up. For a period of 1 the firings must
        // come at 60, 120 and 180.
        for (int s = 1; s <= period * 60 * 3 + 5; ++s) {
            clock.value = start + s / 86400.0;
            const std::size_t before = clicks.size();
            app.tick();
            if (clicks.size() != before)
                fireSeconds.push_back(s);
        }
        const std::vector<int> expected{period * 60, period * 120, period * 180};
        EXPECT_EQ(fireSeconds, expected) << period;
    }
}

TEST_F(Recovery, TimerExampleAroundTheMinuteBoundary) {
    form.LastTimerRecovery = at(10, 0, 0.4);
    setTimer("5");
    struct Step {
        TDateTime now;
        bool fires;
    } const steps[] = {
        {at(10, 4, 59), false},
        {at(10, 5, 0.399), false},
        {at(10, 5, 0.3996), true},
        // The next period is measured from that tick.
        {at(10, 10, 0.399), false},
        {at(10, 10, 0.4), true},
    };
    for (const auto& s : steps) {
        clicks.clear();
        clock.value = s.now;
        app.tick();
        // ASSERT, because clicks[0] is read next.
        ASSERT_EQ(clicks.size(), s.fires ? 1u : 0u) << (s.now - kDay) * 86400.0;
        if (s.fires) {
            EXPECT_EQ(clicks[0], s.now) << "stamped before the reclaim runs";
            EXPECT_EQ(form.LastTimerRecovery, s.now);
        }
    }
}

TEST_F(Recovery, TimerOffNeverFiresAndKeepsTheStoredMoment) {
    // Two days have passed, so a period of 0 or -3 handed on to the timer rule would count as long
    // over. Off must be decided before that.
    for (const char* minutes : {"0", "-3"}) {
        form.LastTimerRecovery = kDay;
        clock.value = kDay + 2;
        setTimer(minutes);
        app.tick();
        EXPECT_TRUE(clicks.empty()) << minutes;
        EXPECT_EQ(form.LastTimerRecovery, kDay) << minutes;
    }
}

TEST_F(Recovery, ClockSetBackRestartsThePeriod) {
    setTimer("5");
    form.LastTimerRecovery = at(10, 0, 0);
    clock.value = at(8, 0, 0); // set back two hours
    app.tick();
    EXPECT_TRUE(clicks.empty());
    // The stored moment moves back with the clock. Had it stayed at 10:00, the timer would have
    // been silent until 10:05, over two hours later.
    EXPECT_EQ(form.LastTimerRecovery, at(8, 0, 0));

    clock.value = at(8, 4, 59);
    app.tick();
    EXPECT_TRUE(clicks.empty());
    clock.value = at(8, 5, 0);
    app.tick();
    EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(Recovery, BothTriggersInOneTickLevelFirst) {
    setAvailableKB(3900);
    setLevel("4", "0");
    setTimer("5");
    const TDateTime before = form.LastTimerRecovery;
    clock.value = before + 5.0 / (24 * 60);
    app.tick();
    ASSERT_EQ(clicks.size(), 2u);
    // Each click noted the stored moment as it came: still the old one for the level, already the
    // new one for the timer.
    EXPECT_EQ(clicks[0], before) << "the level trigger leaves the stored moment alone";
    EXPECT_EQ(clicks[1], clock.value);
    EXPECT_EQ(reclaims(), 2u);
}

// A faulty caption (or a failed reclaim) ends the tick after the display step; nothing after it
// runs, whatever was due.
TEST_F(Recovery, ErrorEndsTheTickAfterTheDisplayStep) {
    struct Case {
        const char* why;
        const char* levelWhole;
        const char* levelTenths;
        const char* timer;
        bool fits;
        std::size_t clicks;
        const char* message;
    } const cases[] = {
        {"bad tenths digit, read first", "4", "x", "5", true, 0,
         "'x' is not a valid integer value."},
        {"bad whole megabytes", "", "0", "5", true, 0, "'' is not a valid integer value."},
        {"both bad: the tenths digit is named", "y", "x", "5", true, 0,
         "'x' is not a valid integer value."},
        {"bad timer: the level has fired already", "4", "0", "5 ", true, 1,
         "'5 ' is not a valid integer value."},
        {"a refused reclaim stops the timer trigger", "4", "0", "5", false, 1,
         "Out of system resources."},
    };
    for (const auto& c : cases) {
        clicks.clear();
        app.p.errorBox.boxes.clear();
        app.p.bitmaps.fitsAnswer = c.fits;
        app.p.title.value = QStringLiteral("Velto Quorvin 3.x");
        // The title and this caption get stale values in each round, so the checks below prove
        // that this very tick redrew them before it failed.
        form.Label1->SetCaption("1");
        form.LastTimerRecovery = kDay;
        clock.value = kDay + 1; // the timer is long due
        setAvailableKB(3900);
        setLevel(c.levelWhole, c.levelTenths);
        setTimer(c.timer);

        app.tick();
        EXPECT_EQ(form.Label1->Caption(), "Available RAM: 3.8 MB") << c.why;
        // 3900 of 16,384 KB is 23.8 percent, and the fraction is cut. The box carries the same
        // text as its caption, so the title was already new when the error was shown.
        EXPECT_EQ(app.p.title.value, "23% - 3900KB Free") << c.why;
        EXPECT_EQ(app.p.errorBox.texts(), QStringList{c.message}) << c.why;
        EXPECT_EQ(app.p.errorBox.boxes.at(0).caption, "23% - 3900KB Free") << c.why;
        EXPECT_EQ(clicks.size(), c.clicks) << c.why;
        // Though the timer was due by a full day, the stored moment is untouched: the error came
        // before the timer could stamp it, and a later tick can still find it due.
        EXPECT_EQ(form.LastTimerRecovery, kDay) << c.why;
    }
}

} // namespace
