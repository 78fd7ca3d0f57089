#include "app/amounts_dialog.h"
#include "platform/convert.h"
#include "settings/amounts.h"
#include "settings/settings_file_handlers.h"
#include "settings/settings_schema.h"
#include "support/test_platform.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

using namespace quorvin;
using namespace quorvin::test;

namespace quorvin {
void PrintTo(const TenthsMB& a, std::ostream* os) {
    *os << a.whole << " and " << a.tenths << " tenths";
}
} // namespace quorvin

namespace {

// Amounts whose tenths lie outside 0 to 9 are legal input and are not tidied up. The carry happens
// at tenths 9 and the borrow at tenths 0, so {3, 12} steps up to {3, 13} and not to {4, 3}.
TEST(AmountRules, StepsAndHold) {
    struct Case {
        const char* why;
        TenthsMB in, up, down;
    };
    // The floor is the exact pair 0.0, not a test for negative amounts: {-1, 0} still borrows and
    // becomes {-2, 9}, which is -20 + 9 = -11 tenths, one less than -10. The last row needs a
    // whole part wider than 32 bits, as 2147483647 carries to 2147483648.
    const Case cases[] = {
        {"3.9 up carries into the whole megabytes", {3, 9}, {4, 0}, {3, 8}},
        {"4.0 down borrows from the whole megabytes", {4, 0}, {4, 1}, {3, 9}},
        {"0.1 down reaches the floor", {0, 1}, {0, 2}, {0, 0}},
        {"0.0 is the floor", {0, 0}, {0, 1}, {0, 0}},
        {"a tenths digit of 12 steps without correction", {3, 12}, {3, 13}, {3, 11}},
        {"a negative tenths digit only moves", {2, -1}, {2, 0}, {2, -2}},
        {"a negative whole with tenths 0 still borrows", {-1, 0}, {-1, 1}, {-2, 9}},
        {"beyond 16 bits nothing wraps", {3276, 7}, {3276, 8}, {3276, 6}},
        {"beyond 32 bits of tenths nothing wraps",
         {2147483647, 9},
         {2147483648, 0},
         {2147483647, 8}},
    };
    // Both directions start from the same `in`, so a wrong step up cannot spoil the step down. The
    // streamed text names the row that failed.
    for (const auto& c : cases) {
        EXPECT_EQ(stepUp(c.in), c.up) << c.why;
        EXPECT_EQ(stepDown(c.in), c.down) << c.why;
    }

    const TenthsMB total{15, 9};
    EXPECT_EQ(holdToTotal({20, 0}, total), total);
    EXPECT_EQ(holdToTotal({15, 9}, total), (TenthsMB{15, 9})) << "equal to the total stays";
    EXPECT_EQ(holdToTotal({3, 12}, {4, 1}), (TenthsMB{4, 1})) << "3 and 12 tenths is 4.2";
    EXPECT_EQ(holdToTotal({3, 11}, {4, 1}), (TenthsMB{3, 11})) << "compared by value, kept as is";
    // In tenths this is 3276700 against 4000000. Cut to 16 unsigned bits they would be 65436 and
    // 2304, and the amount would wrongly be held to the total.
    EXPECT_EQ(holdToTotal({327670, 0}, {400000, 0}), (TenthsMB{327670, 0}));

    // The bounds 0 and 60 stop a step that leads outward but do not pull a value in: 75 stays on
    // the way up and goes to 74 on the way down, while -3 goes to -2 on the way up and stays on
    // the way down.
    EXPECT_EQ(timerUp(59), 60);
    EXPECT_EQ(timerUp(60), 60);
    EXPECT_EQ(timerUp(75), 75);
    EXPECT_EQ(timerUp(-3), -2);
    EXPECT_EQ(timerDown(1), 0);
    EXPECT_EQ(timerDown(0), 0);
    EXPECT_EQ(timerDown(75), 74);
    EXPECT_EQ(timerDown(-3), -3);
}

// The five value captions: target whole and tenths, level whole and tenths, timer.
struct Captions {
    // Text and not numbers, so that a row can hold captions that do not read as a number, such as
    // "x", "7 " or an empty one.
    const char* l10;
    const char* l11;
    const char* l12;
    const char* l14;
    const char* l15;
};

// Sets the five captions together, so nothing is left over from the row before when one form
// serves a whole table.
void setCaptions(TForm1& f, const Captions& c) {
    f.Label10->SetCaption(QString::fromUtf8(c.l10));
    f.Label11->SetCaption(QString::fromUtf8(c.l11));
    f.Label12->SetCaption(QString::fromUtf8(c.l12));
    f.Label14->SetCaption(QString::fromUtf8(c.l14));
    f.Label15->SetCaption(QString::fromUtf8(c.l15));
}

QStringList captions(const TForm1& f) {
    return {f.Label10->Caption(), f.Label11->Caption(), f.Label12->Caption(), f.Label14->Caption(),
            f.Label15->Caption()};
}

// Must list the captions in the same order as the overload for the form, because the tests compare
// the two lists position by position.
QStringList captions(const Captions& c) {
    return {c.l10, c.l11, c.l12, c.l14, c.l15};
}

using HandlerFn = void (TForm1::*)();
// The handlers are numbered by their buttons. These names tie button 1 to the target, 2 to the
// level and 3 to the timer, so that a table row can be read without the form at hand.
constexpr HandlerFn kTargetUp = &TForm1::SpinButton1UpClick;
constexpr HandlerFn kTargetDown = &TForm1::SpinButton1DownClick;
constexpr HandlerFn kLevelUp = &TForm1::SpinButton2UpClick;
constexpr HandlerFn kLevelDown = &TForm1::SpinButton2DownClick;
constexpr HandlerFn kTimerUp = &TForm1::SpinButton3UpClick;
constexpr HandlerFn kTimerDown = &TForm1::SpinButton3DownClick;

// Two handlers keep the level from ending above the target: target down pulls a higher level
// along, and level up pushes a lower target along. The pair is copied as it stands: a target of
// {3, 12} steps down to {3, 11}, which is 41 tenths, so a level of 4.3 becomes {3, 11} and not {4,
// 1}.
TEST(SpinHandlers, StepBoundAndKeepTheLevelAtOrBelowTheTarget) {
    struct Case {
        const char* why;
        HandlerFn handler;
        // Goes into the form's total before the handler runs; it is the upper bound for the steps
        // up.
        TenthsMB total;
        // `after` lists the five captions in full, so a handler that writes one it should leave
        // alone fails the row too.
        Captions before, after;
    };
    // Captions a handler does not read are "x": reading them would fail the row.
    const Case cases[] = {
        {"target 3.9 up", kTargetUp, {15, 9}, {"3", "9", "x", "x", "x"}, {"4", "0", "x", "x", "x"}},
        {"target 0.0 up", kTargetUp, {15, 9}, {"0", "0", "x", "x", "x"}, {"0", "1", "x", "x", "x"}},
        {"target 15.8 up reaches the total",
         kTargetUp,
         {15, 9},
         {"15", "8", "x", "x", "x"},
         {"15", "9", "x", "x", "x"}},
        {"target at the total stays",
         kTargetUp,
         {15, 9},
         {"15", "9", "x", "x", "x"},
         {"15", "9", "x", "x", "x"}},
        {"target loaded as 20.0 comes down to the total",
         kTargetUp,
         {15, 9},
         {"20", "0", "x", "x", "x"},
         {"15", "9", "x", "x", "x"}},
        {"target with tenths 12 up",
         kTargetUp,
         {15, 9},
         {"3", "12", "x", "x", "x"},
         {"3", "13", "x", "x", "x"}},
        {"target beyond 16 bits",
         kTargetUp,
         {100000, 0},
         {"3276", "7", "x", "x", "x"},
         {"3276", "8", "x", "x", "x"}},
        {"target 4.0 down",
         kTargetDown,
         {15, 9},
         {"4", "0", "0", "0", "x"},
         {"3", "9", "0", "0", "x"}},
        {"target 0.1 down",
         kTargetDown,
         {15, 9},
         {"0", "1", "0", "0", "x"},
         {"0", "0", "0", "0", "x"}},
        {"target 0.0 down stays",
         kTargetDown,
         {15, 9},
         {"0", "0", "0", "0", "x"},
         {"0", "0", "0", "0", "x"}},
        {"an equal level goes down with the target",
         kTargetDown,
         {15, 9},
         {"5", "0", "5", "0", "x"},
         {"4", "9", "4", "9", "x"}},
        {"a lower level stays",
         kTargetDown,
         {15, 9},
         {"5", "0", "3", "2", "x"},
         {"4", "9", "3", "2", "x"}},
        {"a level equal to the new target stays",
         kTargetDown,
         {15, 9},
         {"5", "0", "4", "9", "x"},
         {"4", "9", "4", "9", "x"}},
        {"target 3 and 12 tenths is 4.2: down to 4.1 pushes a 4.3 level",
         kTargetDown,
         {15, 9},
         {"3", "12", "4", "3", "x"},
         {"3", "11", "3", "11", "x"}},
        {"level 4.9 up pushes an equal target",
         kLevelUp,
         {15, 9},
         {"4", "9", "4", "9", "0"},
         {"5", "0", "5", "0", "0"}},
        {"level 4.9 up leaves a higher target",
         kLevelUp,
         {15, 9},
         {"6", "0", "4", "9", "0"},
         {"6", "0", "5", "0", "0"}},
        {"level and target at the total stay",
         kLevelUp,
         {15, 9},
         {"15", "9", "15", "9", "0"},
         {"15", "9", "15", "9", "0"}},
        {"level up to 4.2 equals a 3 and 12 tenths target",
         kLevelUp,
         {15, 9},
         {"3", "12", "4", "1", "0"},
         {"3", "12", "4", "2", "0"}},
        {"level beyond 16 bits",
         kLevelUp,
         {100000, 0},
         {"3276", "7", "3276", "7", "0"},
         {"3276", "8", "3276", "8", "0"}},
        {"level 0.0 down stays",
         kLevelDown,
         {15, 9},
         {"x", "x", "0", "0", "x"},
         {"x", "x", "0", "0", "x"}},
        {"level down never looks at the target",
         kLevelDown,
         {15, 9},
         {"x", "x", "5", "0", "x"},
         {"x", "x", "4", "9", "x"}},
        {"timer 59 up", kTimerUp, {15, 9}, {"x", "x", "x", "x", "59"}, {"x", "x", "x", "x", "60"}},
        {"timer 60 up stays",
         kTimerUp,
         {15, 9},
         {"x", "x", "x", "x", "60"},
         {"x", "x", "x", "x", "60"}},
        {"timer loaded as 75 up stays",
         kTimerUp,
         {15, 9},
         {"x", "x", "x", "x", "75"},
         {"x", "x", "x", "x", "75"}},
        {"timer loaded as -3 up",
         kTimerUp,
         {15, 9},
         {"x", "x", "x", "x", "-3"},
         {"x", "x", "x", "x", "-2"}},
        {"timer 1 down", kTimerDown, {15, 9}, {"x", "x", "x", "x", "1"}, {"x", "x", "x", "x", "0"}},
        {"timer 0 down stays",
         kTimerDown,
         {15, 9},
         {"x", "x", "x", "x", "0"},
         {"x", "x", "x", "x", "0"}},
        {"timer loaded as 75 down",
         kTimerDown,
         {15, 9},
         {"x", "x", "x", "x", "75"},
         {"x", "x", "x", "x", "74"}},
        {"timer loaded as -3 down stays",
         kTimerDown,
         {15, 9},
         {"x", "x", "x", "x", "-3"},
         {"x", "x", "x", "x", "-3"}},
        {"captions are read strictly and written back plain",
         kTimerUp,
         {15, 9},
         {"x", "x", "x", "x", "  $7"},
         {"x", "x", "x", "x", "8"}},
        {"a plus sign reads",
         kTimerDown,
         {15, 9},
         {"x", "x", "x", "x", "+7"},
         {"x", "x", "x", "x", "6"}},
    };
    // One form is enough for the whole table, since each row sets the total and the captions again
    // before it calls its handler.
    TestApp app;
    TForm1& f = *app.form1;
    for (const auto& c : cases) {
        f.TotalRamMB = c.total.whole;
        f.TotalRamTenths = c.total.tenths;
        setCaptions(f, c.before);
        // Called directly, a handler lets its exception out to the caller. Catching it here turns
        // an unreadable caption into a failure of this row, and the rows after it still run.
        try {
            (f.*c.handler)();
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.why << ": " << e.what();
        }
        EXPECT_EQ(captions(f), captions(c.after)) << c.why;
    }
    EXPECT_TRUE(app.p.errorBox.boxes.empty());
}

// A caption that does not read stops the handler before it writes anything, also when it is the
// second amount the handler reads.
TEST(SpinHandlers, AnUnreadableCaptionChangesNothingAndIsReportedEveryTime) {
    struct Case {
        const char* why;
        // Points to a member of the form and not to a button: the table is built before the rows
        // create their forms, so there is no button yet to point to.
        TSpinButton* TForm1::*spin;
        bool up;
        Captions before;
        const char* message;
    };
    // In the second row the new target 4.9 is already worked out when "7.5" fails to read, yet the
    // caption must still say 5.0, so the writes have to come after the last read. An empty caption
    // counts as unreadable and not as 0.
    const Case cases[] = {
        {"target whole with a blank behind",
         &TForm1::SpinButton1,
         true,
         {"7 ", "0", "0", "0", "0"},
         "'7 ' is not a valid integer value."},
        {"level tenths read after the target has stepped",
         &TForm1::SpinButton1,
         false,
         {"5", "0", "4", "7.5", "0"},
         "'7.5' is not a valid integer value."},
        {"level whole",
         &TForm1::SpinButton2,
         false,
         {"0", "0", "abc", "0", "0"},
         "'abc' is not a valid integer value."},
        {"target read after the level, before the save",
         &TForm1::SpinButton2,
         true,
         {"5", "", "4", "0", "0"},
         "'' is not a valid integer value."},
        {"timer",
         &TForm1::SpinButton3,
         true,
         {"0", "0", "0", "0", "1x"},
         "'1x' is not a valid integer value."},
    };
    for (const auto& c : cases) {
        // A new app for each row, so that the boxes and the saved profile values of one row are
        // not counted in the next.
        TestApp app;
        TForm1& f = *app.form1;
        f.show();
        setCaptions(f, c.before);
        QToolButton* half = c.up ? (f.*c.spin)->upHalf() : (f.*c.spin)->downHalf();
        // Real clicks and not direct calls: here the exception has to end in an error box. The
        // second click shows that a failure is not remembered and reports the same text again.
        QTest::mouseClick(half, Qt::LeftButton);
        QTest::mouseClick(half, Qt::LeftButton);
        EXPECT_EQ(captions(f), captions(c.before)) << c.why;
        EXPECT_EQ(app.p.errorBox.texts(), QStringList(2, QString::fromUtf8(c.message))) << c.why;
        // A handler that saved before its last read would leave this entry behind even though the
        // captions look untouched.
        EXPECT_TRUE(app.p.profiles
                        .value(QStringLiteral("quorvin.ini"), QStringLiteral("Settings"),
                               QStringLiteral("Target_Free_RAM1"))
                        .isNull())
            << c.why << ": nothing saved";
    }
}

// Repeats come from timers, which fire late on a loaded machine but never early: the tests wait
// for counts and never bound them from above by elapsed time.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    // Counts the waits asked for and not the time passed, so a slow machine gets longer than
    // `timeoutMs` rather than less. A condition that holds at the start costs no wait.
    for (int waited = 0; !done() && waited < timeoutMs; waited += 10)
        QTest::qWait(10);
    // The loop ends on success as well as on timeout, and asking again tells which it was. `done`
    // is therefore called repeatedly and should have no side effects.
    return done();
}

// An unreadable caption gives 0 here without a sign of it, so a test with a bad caption has to
// compare the text itself.
int timerValue(const TForm1& f) {
    return f.Label15->Caption().toInt();
}

TEST(SpinHandlers, HoldingAHalfStepsThroughTheCaptions) {
    TestApp app;
    TForm1& f = *app.form1;
    f.show();
    QToolButton* up = f.SpinButton3->upHalf();

    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(timerValue(f), 1) << "a quick click is one step";

    // Started before the press, which starts the repeat timer: the time measured is never less
    // than the time that timer has run.
    QElapsedTimer sincePress;
    sincePress.start();
    // The press gives no step of its own: the 1 from the click must still stand when the first 300
    // ms are over.
    QTest::mousePress(up, Qt::LeftButton);
    QTest::qWait(300);
    if (sincePress.elapsed() < 400) { // a wait that overran on a loaded machine proves nothing
        EXPECT_EQ(timerValue(f), 1) << "no repeat before 400 ms";
    }
    // Starting from 1, a value of 4 takes three repeats, so this cannot be met by a single late
    // step.
    ASSERT_TRUE(waitFor([&] { return timerValue(f) >= 4; })) << "repeats add up";
    // No events are processed between this read and the release, so no repeat can slip in and held
    // + 1 is exact.
    const int held = timerValue(f);
    QTest::mouseRelease(up, Qt::LeftButton);
    EXPECT_EQ(timerValue(f), held + 1) << "one more step on release over the half";

    QToolButton* down = f.SpinButton3->downHalf();
    QTest::mousePress(down, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return timerValue(f) < held + 1; }));
    const int beforeRelease = timerValue(f);
    // The point lies outside the half, whose own coordinates start at 0, 0. The wait afterwards
    // gives a repeat timer that was left running time to show itself.
    QTest::mouseRelease(down, Qt::LeftButton, {}, QPoint(-20, -20));
    QTest::qWait(300);
    EXPECT_EQ(timerValue(f), beforeRelease) << "released off the half: no step, no more repeats";
}

// The window shown with the timer's up half held down until the repeats have stepped `steps`
// times.
struct HeldTimerUp {
    // The order of the members matters: `f` is bound to the form inside `app`, and `up` is fetched
    // through `f`.
    TestApp app;
    TForm1& f = *app.form1;
    QToolButton* up = f.SpinButton3->upHalf();
    explicit HeldTimerUp(int steps) {
        f.show();
        QTest::mousePress(up, Qt::LeftButton);
        // A constructor cannot use ASSERT_TRUE, which returns a value-less return from a test
        // body, so the outcome is kept for the tests to assert first.
        held = waitFor([&] { return timerValue(f) >= steps; });
    }
    // Member initialisers run before the constructor body, so this false does not overwrite the
    // result stored there.
    bool held = false;
};

// Off the half the repeats pause; back on it they resume at the repeat timer's next firing, not
// after a new first delay.
TEST(SpinHandlers, MovingBackOntoAHeldHalfResumesTheRepeats) {
    HeldTimerUp h(2);
    ASSERT_TRUE(h.held) << "the repeats run";
    TForm1& f = h.f;
    QToolButton* up = h.up;

    QTest::mouseMove(up, QPoint(-20, -20));
    EXPECT_FALSE(up->isDown()) << "off the half it is not shown pressed";
    const int paused = timerValue(f);
    QTest::qWait(250);
    EXPECT_EQ(timerValue(f), paused) << "no repeats while the pointer is off the half";

    // A probe timer tells whether timers run on time here; a late one proves nothing.
    QElapsedTimer sinceBack;
    qint64 probeFiredAt = -1;
    QTimer::singleShot(100, [&] { probeFiredAt = sinceBack.elapsed(); });
    sinceBack.start();
    QTest::mouseMove(up, up->rect().center());
    EXPECT_TRUE(up->isDown());
    ASSERT_TRUE(waitFor([&] { return timerValue(f) > paused; })) << "the repeats resume";
    const qint64 resumedAfter = sinceBack.elapsed();
    // A new first delay would come 400 ms after the move at the earliest: timers are never early.
    if (probeFiredAt >= 0 && probeFiredAt < 200) {
        EXPECT_LT(resumedAfter, 400) << "the next repeat waited for a new 400 ms first delay";
    }
    QTest::mouseRelease(up, Qt::LeftButton);
}

// A box that opens while a half is held (an error from a tick) takes the mouse: the release
// will go to the box, so the half stops repeating behind it instead of stepping on unseen.
TEST(SpinHandlers, ABoxOpeningWhileAHalfIsHeldEndsTheHold) {
    HeldTimerUp h(1);
    ASSERT_TRUE(h.held);
    TForm1& f = h.f;
    QToolButton* up = h.up;

    QMessageBox box(QMessageBox::Critical, QStringLiteral("box"), QStringLiteral("text"),
                    QMessageBox::Ok, &f);
    box.setWindowModality(Qt::ApplicationModal);
    // Both start with values that fail the checks below, so a lambda that did not run cannot pass
    // for a good result.
    int stepsBehindTheBox = -1;
    bool shownPressed = true;
    // exec() blocks, so the checks are queued beforehand and run inside the box's own event loop.
    // Repeat timers fire there as well, which is why a half that kept repeating would be caught by
    // the wait.
    QTimer::singleShot(0, &box, [&] {
        const int atOpen = timerValue(f);
        QTest::qWait(350);
        stepsBehindTheBox = timerValue(f) - atOpen;
        shownPressed = up->isDown();
        // Ends exec(), without which the test would wait for a user.
        box.done(0);
    });
    box.exec();
    EXPECT_EQ(stepsBehindTheBox, 0);
    EXPECT_FALSE(shownPressed);
    const int afterBox = timerValue(f);
    QTest::mouseRelease(up, Qt::LeftButton);
    QTest::qWait(250);
    EXPECT_EQ(timerValue(f), afterBox) << "the release that the box took gives no step";
}

// The error comes from the first repeat. Had the hold gone on, later repeats and the release would
// each report the same caption again, so the list with exactly one text covers both.
TEST(SpinHandlers, AHeldHalfOnABadCaptionGivesOneBox) {
    TestApp app;
    TForm1& f = *app.form1;
    f.show();
    f.Label15->SetCaption(QStringLiteral("abc"));
    QToolButton* up = f.SpinButton3->upHalf();
    QTest::mousePress(up, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !app.p.errorBox.boxes.empty(); }));
    QTest::qWait(500); // several repeat intervals
    EXPECT_FALSE(up->isDown());
    QTest::mouseRelease(up, Qt::LeftButton);
    EXPECT_EQ(app.p.errorBox.texts(), QStringList{"'abc' is not a valid integer value."});
    EXPECT_EQ(f.Label15->Caption(), "abc");
}

// Many clicks worked out at once are those clicks one after the other, for every kind of caption
// a settings file can leave: tenths digits above 9 and below 0, negative wholes, amounts above
// the total and at the floor.
TEST(AmountRules, ManyClicksAtOnceAreThoseClicksOneByOne) {
    const TenthsMB total{2, 5};
    for (std::int64_t whole = -2; whole <= 3; ++whole) {
        for (std::int64_t tenths = -12; tenths <= 14; ++tenths) {
            TenthsMB up{whole, tenths};
            TenthsMB down{whole, tenths};
            for (std::int64_t clicks = 0; clicks <= 40; ++clicks) {
                ASSERT_EQ(stepUpTimes({whole, tenths}, clicks, total), up)
                    << whole << " and " << tenths << " tenths, " << clicks << " up";
                ASSERT_EQ(stepDownTimes({whole, tenths}, clicks), down)
                    << whole << " and " << tenths << " tenths, " << clicks << " down";
                up = holdToTotal(stepUp(up), total);
                down = stepDown(down);
            }
        }
    }
    for (std::int64_t minutes = -5; minutes <= 75; ++minutes) {
        std::int64_t up = minutes;
        std::int64_t down = minutes;
        for (std::int64_t clicks = 0; clicks <= 80; ++clicks) {
            ASSERT_EQ(timerUpTimes(minutes, clicks), up) << minutes << ", " << clicks << " up";
            ASSERT_EQ(timerDownTimes(minutes, clicks), down) << minutes << ", " << clicks;
            up = timerUp(up);
            down = timerDown(down);
        }
    }
    // A gigabyte's worth at once, and no time spent on a caption a file made huge.
    EXPECT_EQ(stepUpTimes({0, 0}, 10240, {8192, 0}), (TenthsMB{1024, 0}));
    EXPECT_EQ(stepDownTimes({2000000000, 0}, 19999999900), (TenthsMB{10, 0}));
}

using Row = TypedAmount::Row;

// The value a row's captions show, in tenths (minutes for the timer).
std::int64_t shown(const TForm1& f, Row row) {
    switch (row) {
    case Row::Target:
        return std::int64_t{StrToInt(f.Label10->Caption())} * 10 + StrToInt(f.Label11->Caption());
    case Row::Level:
        return std::int64_t{StrToInt(f.Label12->Caption())} * 10 + StrToInt(f.Label14->Caption());
    case Row::Timer:
        break;
    }
    return StrToInt(f.Label15->Caption());
}

// A patient user: clicks the row's arrows one at a time until its captions show the value, or a
// click changes nothing (a bound).
void clickTo(TForm1& f, const TypedAmount& a) {
    static const std::map<Row, std::pair<HandlerFn, HandlerFn>> halves = {
        {Row::Target, {kTargetUp, kTargetDown}},
        {Row::Level, {kLevelUp, kLevelDown}},
        {Row::Timer, {kTimerUp, kTimerDown}},
    };
    for (;;) {
        const std::int64_t now = shown(f, a.row);
        if (now == a.value)
            return;
        const auto [up, down] = halves.at(a.row);
        (f.*(now < a.value ? up : down))();
        if (shown(f, a.row) == now)
            return;
    }
}

// The window on a total of 8192.0 MB with the given captions, which the settings file holds too.
struct TypingApp {
    TestApp app{false};
    TForm1& f = *app.form1;
    explicit TypingApp(const Captions& c) {
        app.p.memory.pages = MemoryPages{812'000, 2'097'152, 4096};
        app.start();
        setCaptions(f, c);
        SaveSettings(f);
    }
    QByteArray file() const { return app.p.profiles.text(kSettingsFile); }
};

// An amount typed in ends, captions and settings file alike, as the clicks from the caption to it
// would: the level's rule pushes the other amount, the bounds hold, and the level's up half
// saves the captions as they stand before its last click.
TEST(TypedAmounts, EndAsTheClicksToThemWould) {
    struct Case {
        const char* why;
        Captions before;
        std::vector<TypedAmount> typed;
        bool loaded = true;         // SettingsLoaded
        const char* fileLevel = ""; // a level the file holds apart from the captions
    };
    const Case cases[] = {
        {"a 1 GB target from the first run's 0.0",
         {"0", "0", "0", "0", "0"},
         {{Row::Target, 10240}}},
        {"a target below the level pulls it down",
         {"100", "0", "50", "5", "0"},
         {{Row::Target, 203}}},
        {"a target above the total stops there",
         {"100", "0", "0", "0", "0"},
         {{Row::Target, 90000}}},
        {"a target loaded above the total comes down",
         {"20000", "0", "0", "0", "0"},
         {{Row::Target, 1000}}},
        {"a tenths digit of 12 climbs without carrying",
         {"3", "12", "0", "0", "0"},
         {{Row::Target, 50}}},
        {"a level above the target pushes it up, the file one click behind",
         {"10", "0", "5", "0", "0"},
         {{Row::Level, 150}}},
        {"a level down leaves the target", {"10", "0", "5", "0", "0"}, {{Row::Level, 12}}},
        {"a level at most the total", {"10", "0", "5", "0", "0"}, {{Row::Level, 99999}}},
        {"one tenth up is one click", {"10", "0", "5", "0", "0"}, {{Row::Level, 51}}},
        {"the same value is no click", {"10", "0", "5", "0", "0"}, {{Row::Level, 50}}},
        {"the timer stops at 60", {"0", "0", "0", "0", "0"}, {{Row::Timer, 90}}},
        {"a timer loaded as 75 comes down", {"0", "0", "0", "0", "75"}, {{Row::Timer, 30}}},
        {"a timer loaded as -3 goes up", {"0", "0", "0", "0", "-3"}, {{Row::Timer, 5}}},
        {"target, then level, then timer",
         {"5", "0", "2", "0", "1"},
         {{Row::Target, 300}, {Row::Level, 250}, {Row::Timer, 15}}},
        {"without a completed load the first click reloads the file's level",
         {"10", "0", "5", "0", "0"},
         {{Row::Level, 90}},
         false,
         "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TypingApp typed(c.before);
        TypingApp clicked(c.before);
        for (TypingApp* a : {&typed, &clicked}) {
            if (*c.fileLevel) {
                a->app.p.profiles.set(kSettingsFile, kSettingsSection, kLevelWhole,
                                      QString::fromUtf8(c.fileLevel));
            }
            a->f.SettingsLoaded = c.loaded;
        }
        typed.f.typeAmounts(c.typed);
        for (const TypedAmount& t : c.typed)
            clickTo(clicked.f, t);
        EXPECT_EQ(captions(typed.f), captions(clicked.f));
        EXPECT_EQ(typed.file(), clicked.file());
        EXPECT_EQ(typed.f.SettingsLoaded, clicked.f.SettingsLoaded);
    }
}

TEST(TypedAmounts, AnErrorLeavesEveryCaptionAsItWas) {
    {
        SCOPED_TRACE("a level that does not read, met by the target's way down");
        TypingApp a({"10", "0", "x5", "0", "0"});
        a.f.guard([&] { a.f.typeAmounts({{Row::Target, 20}}); });
        EXPECT_EQ(captions(a.f), captions(Captions{"10", "0", "x5", "0", "0"}));
        EXPECT_EQ(a.app.p.errorBox.texts(), QStringList{"'x5' is not a valid integer value."});
    }
    {
        SCOPED_TRACE("a refused save at the level's last click, a target typed before it");
        TypingApp a({"10", "0", "5", "0", "0"});
        const QByteArray before = a.file();
        a.app.p.profiles.refusedFiles.insert(kSettingsFile);
        a.f.guard([&] { a.f.typeAmounts({{Row::Target, 200}, {Row::Level, 150}}); });
        EXPECT_EQ(captions(a.f), captions(Captions{"10", "0", "5", "0", "0"}));
        EXPECT_EQ(a.file(), before);
        EXPECT_EQ(a.app.p.errorBox.texts(), QStringList{"Unable to write to quorvin.ini."});
    }
}

// The dialog of "Set amounts…", opened over the shown window.
struct AmountsDialogApp : TypingApp {
    QPointer<AmountsDialog> dialog;
    explicit AmountsDialogApp(const Captions& c) : TypingApp(c) {
        f.show();
        openAmountsDialog(f, dialog);
        // Fields commit what was typed when they lose the focus, which needs an active window.
        if (dialog) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        }
    }
    void ok() { dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); }
    // Types a text into a field over what it shows and leaves it with the given key: Tab to the
    // next field, or Enter, which also takes the dialog's OK.
    static void type(QAbstractSpinBox* field, const QString& text, Qt::Key leave = Qt::Key_Tab) {
        field->setFocus();
        field->findChild<QLineEdit*>()->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, leave);
    }
};

TEST(AmountsDialogTest, TypedAndSteppedAmountsReachTheWindowAsTheirClicksWould) {
    AmountsDialogApp a({"0", "0", "0", "0", "0"});
    ASSERT_TRUE(a.dialog);
    EXPECT_TRUE(a.dialog->isModal());
    EXPECT_EQ(a.dialog->parentWidget(), &a.f) << "over the shown window";
    // Typed with a comma as the desktop's language may write it: 1024.5 MB, and a level above it
    // that pushes the target field up as the level's arrow would.
    AmountsDialogApp::type(a.dialog->targetField(), QStringLiteral("1024,5"));
    EXPECT_EQ(a.dialog->targetField()->tenths(), 10245);
    AmountsDialogApp::type(a.dialog->levelField(), QStringLiteral("2000.0"));
    EXPECT_EQ(a.dialog->targetField()->tenths(), 20000) << "the level took the target up";
    // Down one tenth with the keyboard: one click of the level's lower arrow, the target stays.
    QTest::keyClick(a.dialog->levelField(), Qt::Key_Down);
    EXPECT_EQ(a.dialog->levelField()->tenths(), 19999);
    EXPECT_EQ(a.dialog->targetField()->tenths(), 20000);
    EXPECT_EQ(a.dialog->timerField()->maximum(), 60);
    AmountsDialogApp::type(a.dialog->timerField(), QStringLiteral("45"), Qt::Key_Return);
    const std::vector<TypedAmount> entered = a.dialog->entered();
    EXPECT_EQ(
        entered,
        (std::vector<TypedAmount>{
            {Row::Target, 10245}, {Row::Level, 20000}, {Row::Level, 19999}, {Row::Timer, 45}}));
    EXPECT_EQ(a.dialog->result(), QDialog::Accepted) << "Enter in a field is OK";
    EXPECT_TRUE(a.app.p.errorBox.boxes.empty()) << a.app.p.errorBox.texts().join(' ').toStdString();
    TypingApp clicked({"0", "0", "0", "0", "0"});
    for (const TypedAmount& t : entered)
        clickTo(clicked.f, t);
    EXPECT_EQ(captions(a.f), captions(clicked.f));
    EXPECT_EQ(captions(a.f), captions(Captions{"2000", "0", "1999", "9", "45"}));
    EXPECT_EQ(a.file(), clicked.file());
}

TEST(AmountsDialogTest, BoundsCancelAndAnUnreadableCaption) {
    {
        AmountsDialogApp a({"10", "0", "5", "0", "0"});
        EXPECT_EQ(a.dialog->targetField()->maximum(), 8192.0) << "the total";
        AmountsDialogApp::type(a.dialog->targetField(), QStringLiteral("1"));
        EXPECT_EQ(a.dialog->levelField()->tenths(), 10) << "pulled down with the target";
        a.dialog->reject();
        EXPECT_EQ(captions(a.f), captions(Captions{"10", "0", "5", "0", "0"}));
    }
    {
        // As a click on its arrows would, a caption that does not read is reported and nothing
        // opens.
        TypingApp a({"10", "0", "5", "0", "7 "});
        QPointer<AmountsDialog> dialog;
        openAmountsDialog(a.f, dialog);
        EXPECT_FALSE(dialog);
        EXPECT_EQ(a.app.p.errorBox.texts(), QStringList{"'7 ' is not a valid integer value."});
    }
}

} // namespace
