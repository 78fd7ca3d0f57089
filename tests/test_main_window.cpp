/*
 * Drives the main window, its labels, gauge and spin buttons, mostly through a TestApp whose
 * memory figures, title and error box are reached through app.p. The window tests set state from
 * code or by simulated clicks and read back geometry, focus order and window state. The error
 * tests throw from handlers or from the timer's tick and count the boxes recorded. The label and
 * gauge tests count paints and size requests or compare pixels, so that work saved does not change
 * what is shown. Painting and timers need the Qt event loop, hence the waits before such results
 * are read.
 */
#include "support/test_platform.h"

#include "app/fonts.h"
#include "app/widgets/controls.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <utility>

using namespace quorvin;
using namespace quorvin::test;

namespace {

TEST(MainWindow, ControlsStandWhereTheyBelong) {
    TestApp app;
    TForm1& f = *app.form1;
    EXPECT_EQ(f.windowTitle(), "Velto Quorvin3x 1.0");
    EXPECT_EQ(f.size(), QSize(228, 288));
    struct Place {
        QWidget* w;
        QRect r;
    };
    // Rectangles are x, y, width and height inside the parent. The two panels share the window's
    // height, 261 + 27 = 288, and the gauge ends one pixel above the bottom of Panel1, 237 + 23 =
    // 260.
    const Place places[] = {
        {f.Panel1, {0, 0, 228, 261}},       {f.Panel2, {0, 261, 228, 27}},
        {f.Gauge1, {1, 237, 226, 23}},      {f.Label6, {16, 24, 81, 33}},
        {f.Label4, {16, 56, 81, 33}},       {f.Label8, {16, 88, 81, 28}},
        {f.Label10, {104, 24, 33, 15}},     {f.Label9, {137, 24, 4, 15}},
        {f.Label11, {141, 24, 20, 15}},     {f.SpinButton1, {160, 24, 15, 15}},
        {f.Label12, {104, 56, 33, 15}},     {f.Label14, {141, 56, 20, 15}},
        {f.SpinButton2, {160, 56, 15, 15}}, {f.Label15, {104, 88, 33, 15}},
        {f.Label16, {136, 88, 25, 15}},     {f.SpinButton3, {160, 88, 15, 15}},
        {f.CheckBox1, {16, 120, 169, 17}},  {f.CheckBox2, {16, 144, 105, 17}},
        {f.CheckBox3, {16, 168, 97, 17}},   {f.Button1, {16, 192, 80, 20}},
        {f.Button5, {136, 144, 80, 20}},    {f.Button4, {136, 192, 80, 20}},
    };
    for (const auto& p : places)
        EXPECT_EQ(p.w->geometry(), p.r) << p.w->metaObject()->className();
    EXPECT_EQ(f.Button1->text(), "&Free Now!");
    EXPECT_EQ(f.Button4->text(), "&Minimize");
    EXPECT_EQ(f.Label7->text(), "MIN'S");
    EXPECT_TRUE(f.Button3->isHidden());
    // Hidden, yet enabled at start. A start that minimises the window turns this flag off, which
    // StartMinimizedActsAtTheFirstActivationOnly relies on.
    EXPECT_TRUE(f.Button3->Enabled());
    EXPECT_EQ(f.Label10->font().pixelSize(), 13);
    EXPECT_EQ(f.CheckBox1->font().pixelSize(), 11);
    EXPECT_TRUE(f.Button1->font().bold());
    EXPECT_FALSE(f.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(app.form3->isVisible()) << "the About window is never shown at start-up";
}

TEST(MainWindow, NoLabelClipsItsText) {
    TestApp app;
    app.tick();
    // Five-digit amounts (tens of gigabytes) widen their field leftwards, keeping its right edge.
    app.form1->Label10->SetCaption(QStringLiteral("48204"));
    app.form1->Label12->SetCaption(QStringLiteral("24102"));
    // QRect::right() is x + width - 1, so the resting field, 33 wide from 104, ends at 136, and
    // the widened one must end there too.
    EXPECT_EQ(app.form1->Label10->geometry().right(), 136);
    // Label6, the caption beside it, is 81 wide from x = 16 and ends at 96, so 98 still leaves a
    // gap.
    EXPECT_GE(app.form1->Label10->x(), 98) << "never into the caption column";
    app.form1->Label10->SetCaption(QStringLiteral("0"));
    EXPECT_EQ(app.form1->Label10->geometry(), QRect(104, 24, 33, 15)) << "back to its own size";
    // Widened once more, so that the loop below measures the five-digit state and not the resting
    // one.
    app.form1->Label10->SetCaption(QStringLiteral("48204"));
    for (TLabel* l : app.form1->findChildren<TLabel*>()) {
        // Wrapped text is checked for the height it needs at the label's width, a single line for
        // its width, with one pixel of tolerance.
        if (l->wordWrap())
            EXPECT_LE(l->heightForWidth(l->width()), l->height()) << l->text().toStdString();
        else
            EXPECT_LE(l->sizeHint().width(), l->width() + 1) << l->text().toStdString();
    }
}

TEST(MainWindow, ResizingKeepsPanelsAndGaugeAlongTheEdges) {
    TestApp app;
    app.form1->show();
    app.form1->resize(300, 350);
    QCoreApplication::processEvents();
    // Panel2 keeps its height of 27 and moves to 350 - 27 = 323, and Panel1 takes the rest. The
    // gauge keeps one pixel of margin: its top is 323 - 1 - 23 = 299 and its width 300 - 2 = 298.
    // Button4 is not tied to the edges and stays put.
    EXPECT_EQ(app.form1->Panel2->geometry(), QRect(0, 323, 300, 27));
    EXPECT_EQ(app.form1->Panel1->geometry(), QRect(0, 0, 300, 323));
    EXPECT_EQ(app.form1->Gauge1->geometry(), QRect(1, 299, 298, 23));
    EXPECT_EQ(app.form1->Button4->geometry(), QRect(136, 192, 80, 20));
}

TEST(MainWindow, TabOrderSkipsSpinButtonsAndHiddenButton) {
    TestApp app;
    TForm1& f = *app.form1;
    f.show();
    f.CheckBox1->setFocus();
    std::vector<QWidget*> order;
    QWidget* w = f.CheckBox1;
    for (int i = 0; i < 6; ++i) {
        order.push_back(w);
        w = w->nextInFocusChain();
        // The focus chain also links widgets that Tab passes over, so those are skipped here by
        // the same conditions. The chain is a ring and CheckBox1 itself qualifies, so this loop
        // ends.
        while (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(&f) || !w->isEnabled())
            w = w->nextInFocusChain();
    }
    const std::vector<QWidget*> expected{f.CheckBox1, f.CheckBox2, f.CheckBox3,
                                         f.Button1,   f.Button5,   f.Button4};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(f.SpinButton1->upHalf()->focusPolicy(), Qt::NoFocus);
}

TEST(MainWindow, MinimizeButtonsMinimiseOnce) {
    TestApp app;
    app.form1->show();
    app.form1->Button4->Click();
    EXPECT_TRUE(app.form1->isMinimized());
    // A second click must not toggle the window back or fail.
    app.form1->Button4->Click(); // already minimised: nothing
    EXPECT_TRUE(app.form1->isMinimized());
}

TEST(MainWindow, StartMinimizedActsAtTheFirstActivationOnly) {
    TestApp app;
    TForm1& f = *app.form1;
    f.CheckBox3->setChecked(true);
    f.show();
    // Called directly, so that an activation happens at this very point, whatever the window
    // system sends.
    f.FormActivate();
    EXPECT_TRUE(f.isMinimized());
    EXPECT_FALSE(f.Button3->Enabled());
    f.showNormal();
    // The box is still ticked here, so it is the earlier minimising, not the setting, that keeps
    // the window open.
    f.FormActivate();
    EXPECT_FALSE(f.isMinimized()) << "restoring does not minimise again";
}

TEST(MainWindow, StartMinimizedTickedLaterActsAtTheNextActivation) {
    TestApp app;
    TForm1& f = *app.form1;
    f.show();
    // An activation with the box clear does not use up the one automatic minimising: ticking it
    // afterwards still works at the next activation.
    f.FormActivate();
    EXPECT_FALSE(f.isMinimized());
    f.CheckBox3->setChecked(true);
    EXPECT_FALSE(f.isMinimized()) << "nothing happens until the next activation";
    f.FormActivate();
    EXPECT_TRUE(f.isMinimized());
}

TEST(MainWindow, AlwaysOnTopChangesStackingAndKeepsThePlace) {
    TestApp app;
    TForm1& f = *app.form1;
    f.show();
    f.move(50, 60);
    QCoreApplication::processEvents();
    // Read back after the events have run, since the window system may place the window elsewhere
    // than asked. The later checks compare with the place it really got.
    const QPoint before = f.pos();
    QTest::mouseClick(f.CheckBox2, Qt::LeftButton);
    EXPECT_TRUE(f.StaysOnTop());
    // Qt hides a window whose flags are changed until it is shown again, so switching the stacking
    // could lose the window or its place.
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.pos(), before);
    EXPECT_EQ(f.size(), QSize(228, 288));
    QTest::mouseClick(f.CheckBox2, Qt::LeftButton);
    EXPECT_FALSE(f.StaysOnTop());
    EXPECT_EQ(f.pos(), before);
}

TEST(MainWindow, AlwaysOnTopBeforeTheFirstShowDoesNotShowTheWindow) {
    TestApp app;
    // Bringing the window back after a stacking change is right only if it was visible before.
    // Here it was not, so it must stay hidden.
    app.form1->CheckBox2->SetChecked(true);
    EXPECT_TRUE(app.form1->StaysOnTop());
    EXPECT_FALSE(app.form1->isVisible());
}

TEST(MainWindow, CheckStateFromCodeRunsTheHandlerOnlyOnAChange) {
    TestApp app;
    int runs = 0;
    app.form1->CheckBox3->OnClick = [&] { ++runs; };
    // The box starts clear, so setting it to false changes nothing and the handler must not run.
    app.form1->CheckBox3->SetChecked(false);
    EXPECT_EQ(runs, 0);
    app.form1->CheckBox3->SetChecked(true);
    EXPECT_EQ(runs, 1);
}

TEST(ErrorGuard, ShowsTheMessageWithTheTitleAndCarriesOn) {
    TestApp app;
    app.p.title.value = QString(70, QLatin1Char('x'));
    app.form1->Button1->OnClick = [] { throw OutOfResources(); };
    QTest::mouseClick(app.form1->Button1, Qt::LeftButton);
    ASSERT_EQ(app.p.errorBox.boxes.size(), 1u);
    EXPECT_EQ(app.p.errorBox.boxes[0].text, "Out of system resources.");
    // The title has 70 characters, and the caption of the box keeps the first 63.
    EXPECT_EQ(app.p.errorBox.boxes[0].caption, QString(63, QLatin1Char('x')));
}

TEST(ErrorGuard, AnErrorFromCodeEndsTheOutermostHandler) {
    TestApp app;
    bool after = false;
    app.form1->CheckBox1->OnClick = [] { throw ConvertError("'x' is not a valid integer value"); };
    app.form1->Button1->OnClick = [&] {
        // Setting the box from code runs its OnClick inside Button1's handler. The error must pass
        // through both up to the guard around the click. If the inner handler had a guard of its
        // own that showed the box, after would become true.
        app.form1->CheckBox1->SetChecked(true);
        after = true;
    };
    QTest::mouseClick(app.form1->Button1, Qt::LeftButton);
    EXPECT_FALSE(after);
    // The text is thrown without a full stop and shown with one.
    EXPECT_EQ(app.p.errorBox.texts(), QStringList{"'x' is not a valid integer value."});
}

TEST(ErrorGuard, ARepeatingTickErrorDoesNotPileUpBoxes) {
    TestApp app;
    // Click runs the handler from code, so the error leaves it and is caught by the guard around
    // the call.
    app.form1->Button1->OnClick = [] { throw OutOfResources(); };
    // While the first box is "open", three more ticks fail.
    app.p.errorBox.onShow = [&] {
        app.p.errorBox.onShow = nullptr;
        for (int i = 0; i < 3; ++i)
            app.form1->guard([&] { app.form1->Button1->Click(); });
    };
    app.form1->guard([&] { app.form1->Button1->Click(); });
    // The three failures behind the open box are dropped, not queued: closing it leaves the count
    // at one.
    EXPECT_EQ(app.p.errorBox.boxes.size(), 1u);
    app.form1->guard([&] { app.form1->Button1->Click(); });
    EXPECT_EQ(app.p.errorBox.boxes.size(), 2u) << "once closed, the next error shows again";
}

// Through the timer itself, with a box that runs an event loop of its own while it is open, as a
// modal box does: the figures and the recovery go on behind a tick's box, ticks failing again
// behind it open no second box, and once it is closed the next failure shows again.
TEST(ErrorGuard, TicksGoOnBehindTheBoxOfATickError) {
    TestApp app;
    TForm1& form = *app.form1;
    form.Label10->SetCaption("1");
    form.Label12->SetCaption("999"); // above what is free: every tick reclaims
    form.Label15->SetCaption("x");   // and then fails on the timer's caption
    int reclaims = 0;
    QObject::connect(&form, &TForm1::reclaimed, [&] { ++reclaims; });
    int reclaimsBehind = 0;
    bool figuresFollowed = false;
    bool first = true;
    app.p.errorBox.onShow = [&] {
        // std::exchange hands back the old value and clears the flag, so only the first box waits.
        // The second one, awaited at the end, returns at once.
        if (!std::exchange(first, false))
            return;
        const int before = reclaims;
        // A new figure, so that what was already on display before the box opened cannot satisfy
        // the wait. 2000 KB is 1.95 MB and is shown cut, not rounded, as 1.9 MB.
        app.p.memory.setAvailableKB(2000);
        figuresFollowed = QTest::qWaitFor(
            [&] {
                // Three more reclaims mean that at least three ticks ran behind the box, each
                // failing again on the caption.
                return form.Label1->Caption() == QStringLiteral("Available RAM: 1.9 MB") &&
                       app.p.title.value.endsWith(QStringLiteral("% - 2000KB Free")) &&
                       form.Gauge1->Progress() == 2000 && reclaims >= before + 3;
            },
            5000);
        reclaimsBehind = reclaims - before;
    };
    form.Timer3->setInterval(10);
    form.Timer3->start();
    const auto& boxes = app.p.errorBox.boxes;
    // The handler above waits up to 5 seconds inside the box, so this limit has to be longer.
    // Asking for the box to be closed as well makes sure that figuresFollowed and reclaimsBehind
    // are final.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty() && !app.p.errorBox.isOpen(); }, 10000));
    EXPECT_TRUE(figuresFollowed) << "behind the box: " << form.Label1->Caption().toStdString()
                                 << ", " << reclaimsBehind << " reclaims";
    EXPECT_EQ(boxes.size(), 1u) << "a tick failing behind the box shows nothing more";
    EXPECT_EQ(boxes[0].text, QStringLiteral("'x' is not a valid integer value."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 2; }, 5000));
    // The captions still make each tick fail, so the timer is stopped before the test ends.
    form.Timer3->stop();
}

// The figure that changes every second repaints itself alone, not the panel it sits on.
TEST(MainWindow, ANewFigureRepaintsItsLabelOnly) {
    // Counts events per watched object. The filter returns false, so the events still reach their
    // widgets and these paint and lay out as usual.
    struct PaintCounter : QObject {
        std::map<QObject*, int> paints;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                ++paints[o];
            if (e->type() == QEvent::LayoutRequest)
                ++layouts[o];
            return false;
        }
        std::map<QObject*, int> layouts;
    } counter;
    TestApp app;
    TForm1& form = *app.form1;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    app.tick();
    // Lets the paints and layouts of the first showing run out before the filter starts counting.
    QTest::qWait(50);
    for (QObject* w : {static_cast<QObject*>(form.Panel2), static_cast<QObject*>(form.Label1)})
        w->installEventFilter(&counter);
    // 4800 / 1024 is 4.69, shown with one decimal, so the text keeps its length.
    app.p.memory.setAvailableKB(4800); // another megabyte figure, the same width
    app.tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints[form.Label1] > 0; }, 2000));
    // The label's paint has arrived by now; a paint or layout of the panel that comes a little
    // later would still be counted.
    QTest::qWait(50);
    EXPECT_EQ(counter.paints[form.Panel2], 0);
    EXPECT_EQ(counter.layouts[form.Panel2], 0) << "a figure of the same width needs no layout";
    const int narrow = form.Label1->width();
    app.p.memory.setAvailableKB(48'000'000); // more digits: the label still takes its text's size
    app.tick();
    // Checked right after the tick, without running events: the label must take its new size while
    // the caption is being set.
    EXPECT_GT(form.Label1->width(), narrow);
    EXPECT_EQ(form.Label1->size(), form.Label1->sizeHint());
}

// A moving figure changes only digits; an auto-sized label then keeps its size without measuring
// its text, and any other change is measured as before.
TEST(Label, AFigureWhoseDigitsMoveIsNotMeasuredAgain) {
    // Counts calls of sizeHint, which stand for measuring the text. The counter is mutable because
    // sizeHint is const.
    struct CountingLabel : TLabel {
        using TLabel::TLabel;
        mutable int measured = 0;
        QSize sizeHint() const override {
            ++measured;
            return TLabel::sizeHint();
        }
    };
    QWidget parent;
    CountingLabel label(QStringLiteral("Available RAM: 4.6 MB"), &parent);
    label.setFont(fonts::arial(13));
    label.SetAutoSize(true);
    // Each caption is compared with the one before it, so the order matters. 4.6 to 4.8 and 4.8 to
    // 9.0 move digits only; 9.0 to 19.0 adds one, MB to KB changes a letter, and 1,9.0 adds a
    // comma. The last row moves digits around a comma that stays and is again not measured.
    const struct {
        const char* caption;
        bool measured;
    } cases[] = {
        {"Available RAM: 4.8 MB", false},  {"Available RAM: 9.0 MB", false},
        {"Available RAM: 19.0 MB", true},  {"Available RAM: 19.0 KB", true},
        {"Available RAM: 1,9.0 KB", true}, {"Available RAM: 2,8.1 KB", false},
    };
    for (const auto& c : cases) {
        label.measured = 0;
        label.SetCaption(QString::fromLatin1(c.caption));
        EXPECT_EQ(label.measured > 0, c.measured) << c.caption;
        label.measured = 0;
        // The size kept without measuring must equal what measuring gives, which holds only while
        // the digits are equally wide in this font.
        EXPECT_EQ(label.size(), label.sizeHint()) << c.caption;
    }
}

// A label that draws its own glyphs looks exactly as Qt's label would, also after its digits
// were swapped in place, in each font, size and vertical alignment the windows use.
TEST(Label, DrawsItsGlyphsExactlyAsQtsLabel) {
    const struct {
        int pixels;
        bool bold;
        Qt::Alignment align;
    } looks[] = {
        {13, false, Qt::AlignLeft | Qt::AlignVCenter},
        {13, true, Qt::AlignLeft | Qt::AlignTop},
        {11, false, Qt::AlignLeft | Qt::AlignBottom},
        {17, false, Qt::AlignLeft | Qt::AlignVCenter},
    };
    // The first three differ from each other in digits only and so take the path that swaps them
    // in place. The last has other words and makes the label start afresh.
    const char* captions[] = {"Available RAM: 4,607.9 MB", "Available RAM: 4,608.0 MB",
                              "Available RAM: 3,999.1 MB", "Total Windows RAM: 24099.6 MB"};
    for (const auto& look : looks) {
        QWidget parent;
        TLabel sized(QStringLiteral("x"), &parent);  // takes its text's size
        TLabel placed(QStringLiteral("x"), &parent); // has room around its text
        QLabel qts(&parent);
        for (QLabel* l : {static_cast<QLabel*>(&sized), static_cast<QLabel*>(&placed), &qts}) {
            l->setFont(fonts::arial(look.pixels, look.bold));
            l->setTextFormat(Qt::PlainText);
            l->setAlignment(look.align);
        }
        sized.SetAutoSize(true);
        for (const char* caption : captions) {
            const QString text = QString::fromLatin1(caption);
            sized.SetCaption(text);
            qts.setText(text);
            // Qt's label gets the same rectangle, since images of different sizes never compare
            // equal.
            qts.setGeometry(sized.geometry());
            EXPECT_EQ(sized.grab().toImage(), qts.grab().toImage())
                << caption << " at " << look.pixels << " px, sized";
            placed.SetCaption(text);
            // 7 pixels wider and 5 taller than the text needs: the vertical alignment shows only
            // when there is room to spare.
            placed.setGeometry(sized.geometry().adjusted(0, 0, 7, 5));
            qts.setGeometry(placed.geometry());
            EXPECT_EQ(placed.grab().toImage(), qts.grab().toImage())
                << caption << " at " << look.pixels << " px, placed";
        }
    }
}

// On screen, a label that repainted only its moved digits shows what a whole repaint shows.
TEST(Label, RepaintingTheMovedDigitsOnlyLeavesNoTraceOfTheOldOnes) {
    // Reads the pixels standing on the screen. QWidget::grab would draw the label anew as a whole
    // and so hide any leftovers of a partial repaint.
    auto onScreen = [](QWidget& window) {
        return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
    };
    QWidget window;
    window.resize(260, 30);
    TLabel label(QStringLiteral("Available RAM: 4,607.9 MB"), &window);
    label.setFont(fonts::arial(13));
    label.setTextFormat(Qt::PlainText);
    label.setAutoFillBackground(true);
    label.SetAutoSize(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Each caption differs from the one before it in digits only, from several at once down to the
    // last one alone.
    for (const char* caption : {"Available RAM: 4,618.1 MB", "Available RAM: 9,999.9 MB",
                                "Available RAM: 1,111.1 MB", "Available RAM: 1,111.7 MB"}) {
        int paints = 0;
        QRect repainted;
        struct Spy : QObject {
            std::function<void(QPaintEvent*)> seen;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint)
                    seen(static_cast<QPaintEvent*>(e));
                return false;
            }
        } spy;
        spy.seen = [&](QPaintEvent* e) {
            ++paints;
            // Unites the areas, in case the change arrives as more than one paint.
            repainted |= e->rect();
        };
        label.installEventFilter(&spy);
        label.SetCaption(QString::fromLatin1(caption));
        ASSERT_TRUE(QTest::qWaitFor([&] { return paints > 0; }, 2000)) << caption;
        // Taken off before the full update below, whose paint would otherwise count as part of the
        // digits' area.
        label.removeEventFilter(&spy);
        EXPECT_LT(repainted.width(), label.width() / 2) << caption << ": only the digits";
        const QImage partly = onScreen(window);
        label.update();
        QTest::qWait(20);
        // The partly repainted label must match the same label painted whole; a remnant of an old
        // digit would differ.
        EXPECT_EQ(partly, onScreen(window)) << caption;
    }
}

TEST(Gauge, StoresMaximumUnclampedAndIgnoresProgressOutsideTheRange) {
    QWidget parent;
    TGauge g(&parent);
    g.SetMaxValue(-5);
    EXPECT_EQ(g.MaxValue(), -5);
    g.SetMaxValue(200);
    g.SetProgress(50);
    EXPECT_EQ(g.PercentDone(), 25);
    g.SetProgress(201);
    g.SetProgress(-1);
    // Values outside 0 to 200 are dropped, not clamped: after 201 and -1 the gauge still holds 50,
    // which is 25 percent of 200.
    EXPECT_EQ(g.Progress(), 50);
    g.SetMaxValue(0);
    EXPECT_EQ(g.PercentDone(), 0) << "no division by zero";
}

TEST(Gauge, PaintsFrameFillAndReadableText) {
    QWidget parent;
    TGauge g(&parent);
    g.setGeometry(0, 0, 102, 23);
    g.SetMaxValue(100);
    g.SetProgress(30);
    const QImage img = g.grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 10), QColor(Qt::black)) << "frame";
    EXPECT_EQ(img.pixelColor(5, 3), QColor(Qt::black)) << "filled part";
    // The frame takes one pixel on each side of the 102, leaving columns 1 to 100. 30 percent
    // fills columns 1 to 30, so 31 is the first white one.
    EXPECT_EQ(img.pixelColor(30, 3), QColor(Qt::black)) << "30 of 100 inner pixels";
    EXPECT_EQ(img.pixelColor(31, 3), QColor(Qt::white)) << "unfilled part";
    EXPECT_EQ(img.pixelColor(95, 3), QColor(Qt::white));
}

TEST(Gauge, RepaintsOnlyWhenThePercentageShownChanges) {
    // Counts the paints and passes them on, so the gauge still draws itself.
    struct CountingGauge : TGauge {
        using TGauge::TGauge;
        int paints = 0;
        void paintEvent(QPaintEvent* e) override {
            ++paints;
            TGauge::paintEvent(e);
        }
    };
    QWidget parent;
    CountingGauge g(&parent);
    g.setGeometry(0, 0, 102, 23);
    g.SetMaxValue(1000);
    g.SetProgress(300);
    parent.show();
    QApplication::processEvents();
    const int before = g.paints;
    // The percentage is cut, not rounded: 309 of 1000 is 30.9 and still shows 30, while 310 shows
    // 31.
    for (const std::int64_t kb : {301, 305, 309, 302}) // all 30 %
        g.SetProgress(kb);
    QApplication::processEvents();
    EXPECT_EQ(g.paints, before);
    g.SetProgress(310);
    QApplication::processEvents();
    // Exactly one more paint also shows that the first four values left no repaint pending.
    EXPECT_EQ(g.paints, before + 1);
}

TEST(SpinButton, HalvesClickOnReleaseAndRepeatWhileHeld) {
    QWidget parent;
    int ups = 0, downs = 0;
    // The second argument runs the click handlers. This one simply calls them, so an error would
    // not be caught.
    TSpinButton s(&parent, [](const Handler& h) { h(); });
    s.setGeometry(0, 0, 15, 15);
    s.OnUpClick = [&] { ++ups; };
    s.OnDownClick = [&] { ++downs; };
    parent.show();
    QTest::mouseClick(s.upHalf(), Qt::LeftButton);
    EXPECT_EQ(ups, 1);
    QTest::mouseClick(s.downHalf(), Qt::LeftButton);
    EXPECT_EQ(downs, 1);

    QElapsedTimer sincePress;
    sincePress.start();
    QTest::mousePress(s.upHalf(), Qt::LeftButton);
    QTest::qWait(350);
    if (sincePress.elapsed() < 400) { // a wait that overran on a loaded machine proves nothing
        // The press alone must not count: ups still stands at 1 from the earlier click.
        EXPECT_EQ(ups, 1) << "no repeat before 400 ms";
    }
    // Timers never fire early, only late under load: wait for two repeats rather than timing them.
    for (int i = 0; i < 300 && ups < 3; ++i)
        QTest::qWait(10);
    EXPECT_EQ(ups, 3);
    const int held = ups;
    QTest::mouseRelease(s.upHalf(), Qt::LeftButton);
    // Releasing after repeats still clicks: with 3 counted while held, the release makes 4.
    EXPECT_EQ(ups, held + 1) << "one more click on release over the half";
}

TEST(SpinButton, AnErrorStopsTheRepeat) {
    QWidget parent;
    int calls = 0;
    // Swallows the error as a guard would, so nothing is thrown into Qt's event loop. The repeat
    // therefore has to stop although this function returns normally.
    TSpinButton s(&parent, [](const Handler& h) {
        try {
            h();
        } catch (...) {
        }
    });
    s.setGeometry(0, 0, 15, 15);
    s.OnUpClick = [&] {
        ++calls;
        throw ConvertError("bad");
    };
    parent.show();
    QTest::mousePress(s.upHalf(), Qt::LeftButton);
    for (int i = 0; i < 300 && calls < 1; ++i)
        QTest::qWait(10);
    // Long enough for further repeats to show up if the half were still repeating with the mouse
    // button held.
    QTest::qWait(400);
    EXPECT_EQ(calls, 1) << "the first repeat fails and stops the half";
    // The half also springs back up, although the mouse button has not been released yet.
    EXPECT_FALSE(s.upHalf()->isDown());
    QTest::mouseRelease(s.upHalf(), Qt::LeftButton);
}

} // namespace
