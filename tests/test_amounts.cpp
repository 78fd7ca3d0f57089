#include "settings/amounts.h"
#include "support/test_platform.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace quorvin;
using namespace quorvin::test;

namespace {

TEST(AmountRules, StepsAndHold) {
    struct Case {
        const char* why;
        TenthsMB in, up, down;
    };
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
    for (const auto& c : cases) {
        EXPECT_EQ(stepUp(c.in), c.up) << c.why;
        EXPECT_EQ(stepDown(c.in), c.down) << c.why;
    }

    const TenthsMB total{15, 9};
    EXPECT_EQ(holdToTotal({20, 0}, total), total);
    EXPECT_EQ(holdToTotal({15, 9}, total), (TenthsMB{15, 9})) << "equal to the total stays";
    EXPECT_EQ(holdToTotal({3, 12}, {4, 1}), (TenthsMB{4, 1})) << "3 and 12 tenths is 4.2";
    EXPECT_EQ(holdToTotal({3, 11}, {4, 1}), (TenthsMB{3, 11})) << "compared by value, kept as is";
    EXPECT_EQ(holdToTotal({327670, 0}, {400000, 0}), (TenthsMB{327670, 0}));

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
    const char* l10;
    const char* l11;
    const char* l12;
    const char* l14;
    const char* l15;
};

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

QStringList captions(const Captions& c) {
    return {c.l10, c.l11, c.l12, c.l14, c.l15};
}

using HandlerFn = void (TForm1::*)();
constexpr HandlerFn kTargetUp = &TForm1::SpinButton1UpClick;
constexpr HandlerFn kTargetDown = &TForm1::SpinButton1DownClick;
constexpr HandlerFn kLevelUp = &TForm1::SpinButton2UpClick;
constexpr HandlerFn kLevelDown = &TForm1::SpinButton2DownClick;
constexpr HandlerFn kTimerUp = &TForm1::SpinButton3UpClick;
constexpr HandlerFn kTimerDown = &TForm1::SpinButton3DownClick;

TEST(SpinHandlers, StepBoundAndKeepTheLevelAtOrBelowTheTarget) {
    struct Case {
        const char* why;
        HandlerFn handler;
        TenthsMB total;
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
    TestApp app;
    TForm1& f = *app.form1;
    for (const auto& c : cases) {
        f.TotalRamMB = c.total.whole;
        f.TotalRamTenths = c.total.tenths;
        setCaptions(f, c.before);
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
        TSpinButton* TForm1::*spin;
        bool up;
        Captions before;
        const char* message;
    };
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
        TestApp app;
        TForm1& f = *app.form1;
        f.show();
        setCaptions(f, c.before);
        QToolButton* half = c.up ? (f.*c.spin)->upHalf() : (f.*c.spin)->downHalf();
        QTest::mouseClick(half, Qt::LeftButton);
        QTest::mouseClick(half, Qt::LeftButton);
        EXPECT_EQ(captions(f), captions(c.before)) << c.why;
        EXPECT_EQ(app.p.errorBox.texts(), QStringList(2, QString::fromUtf8(c.message))) << c.why;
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
    for (int waited = 0; !done() && waited < timeoutMs; waited += 10)
        QTest::qWait(10);
    return done();
}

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
    QTest::mousePress(up, Qt::LeftButton);
    QTest::qWait(300);
    if (sincePress.elapsed() < 400) { // a wait that overran on a loaded machine proves nothing
        EXPECT_EQ(timerValue(f), 1) << "no repeat before 400 ms";
    }
    ASSERT_TRUE(waitFor([&] { return timerValue(f) >= 4; })) << "repeats add up";
    const int held = timerValue(f);
    QTest::mouseRelease(up, Qt::LeftButton);
    EXPECT_EQ(timerValue(f), held + 1) << "one more step on release over the half";

    QToolButton* down = f.SpinButton3->downHalf();
    QTest::mousePress(down, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return timerValue(f) < held + 1; }));
    const int beforeRelease = timerValue(f);
    QTest::mouseRelease(down, Qt::LeftButton, {}, QPoint(-20, -20));
    QTest::qWait(300);
    EXPECT_EQ(timerValue(f), beforeRelease) << "released off the half: no step, no more repeats";
}

// The window shown with the timer's up half held down until the repeats have stepped `steps`
// times.
struct HeldTimerUp {
    TestApp app;
    TForm1& f = *app.form1;
    QToolButton* up = f.SpinButton3->upHalf();
    explicit HeldTimerUp(int steps) {
        f.show();
        QTest::mousePress(up, Qt::LeftButton);
        held = waitFor([&] { return timerValue(f) >= steps; });
    }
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
    int stepsBehindTheBox = -1;
    bool shownPressed = true;
    QTimer::singleShot(0, &box, [&] {
        const int atOpen = timerValue(f);
        QTest::qWait(350);
        stepsBehindTheBox = timerValue(f) - atOpen;
        shownPressed = up->isDown();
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

} // namespace
