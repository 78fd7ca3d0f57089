// The opt-in extras: the report of each reclaim, the menus that switch the extras, and where
// their state is kept.
#include "app/amounts_dialog.h"
#include "app/extras.h"
#include "app/lean_mode.h"
#include "app/reclaim_reporter.h"
#include "app/tray_icon.h"
#include "settings/settings_file_handlers.h"
#include "support/fake_session_bus.h"
#include "support/fake_session_pressure.h"
#include "support/ini_sections.h"
#include "support/test_platform.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using namespace quorvin;
using namespace quorvin::test;

namespace {

// One GB in the unit the snapshots count in. Fractions are integer divisions: GB / 10 is 104857, a
// hair under 0.1 GB, which still prints as 0.1.
constexpr std::int64_t GB = 1024 * 1024; // in KiB

// The program as main() puts it together, on doubles.
struct ExtrasApp {
    // The doubles stand before app because its Wiring takes them, and the lambda reaches balloons
    // and trayShows through this. Members are built in this order and destroyed in reverse, so app
    // is gone before anything it uses.
    RecordingNotifications notifications;
    FakeMonotonicClock steady;
    FakeSessionBus bus;
    std::vector<RecordingNotifications::Shown> balloons;
    bool trayShows = true; // whether the desktop has a tray for the balloons
    TestApp app{
        Wiring{bus, notifications, steady, [this](const QString& summary, const QString& body) {
                   // trayShows is read at each call, so a test can take the tray away halfway. The
                   // returned value tells the caller whether the balloon was shown.
                   if (trayShows)
                       balloons.push_back({summary, body});
                   return trayShows;
               }}};
    TForm1& form = *app.form1;
    ReclaimReporter& reporter = *app.windows.reporter;
    Extras* extras = app.windows.extras;
    // Every reclaim from now on frees 0.1 GB: 1.0 -> 1.1 GB available.
    void queueReclaims(int n) {
        for (int i = 0; i < n; ++i) {
            // A reclaim takes two snapshots, one before and one after, so n reclaims need 2 * n
            // entries in this order. The fields are available, free and swap: 1048576 -> 1153433
            // KiB available is the 0.1 GB freed.
            app.p.memory.snapshotQueue.push_back(MemorySnapshot{GB, GB / 2, 0});
            app.p.memory.snapshotQueue.push_back(MemorySnapshot{GB + GB / 10, GB / 2 + GB / 10, 0});
        }
    }
    QByteArray settingsFile() const { return app.p.profiles.text(kSettingsFile); }
};

QStringList texts(const QMenu& menu) {
    QStringList l;
    for (const QAction* a : menu.actions())
        l << (a->isSeparator() ? QStringLiteral("--") : a->text());
    return l;
}

TEST(ReclaimReport, LevelReclaimsEverySecondGiveOneNotificationPerQuietTimeCarryingTheSum) {
    ExtrasApp a;
    a.extras->reportEachReclaimAction()->trigger();
    ASSERT_TRUE(a.reporter.enabled());
    a.form.Label10->SetCaption("1");
    a.form.Label12->SetCaption("999"); // the level is always above what is free: fires each tick
    // Ten for the loop and one for the tick after the second notification.
    a.queueReclaims(11);

    const std::int64_t start = a.steady.ms;
    // The clock moves after the tick, so the reclaims fall at start, start + 1000 and so on to
    // start + 9000.
    for (int second = 0; second < 10; ++second) {
        a.app.tick();
        a.steady.ms += 1000;
    }
    ASSERT_TRUE(a.app.p.errorBox.boxes.empty());
    ASSERT_EQ(a.notifications.shown.size(), 1u) << "the first at once, the other nine wait";
    EXPECT_EQ(a.notifications.shown[0].summary, QStringLiteral("Freed 0.1 GB (level)"));
    EXPECT_TRUE(a.notifications.shown[0].body.startsWith(QStringLiteral("freed 0.1 GB in ")));
    EXPECT_EQ(a.reporter.waiting(), 9);
    EXPECT_TRUE(a.reporter.flushTimer().isActive());
    EXPECT_EQ(a.reporter.flushTimer().interval(), 9000) << "armed for the end of the quiet time";

    // flushDue() is called directly in place of the timer's signal. One millisecond before the end
    // nothing may be shown and the timer must be armed again, or the nine would wait with nothing
    // left to tell them.
    a.steady.ms = start + ReclaimReporter::kQuietMs - 1;
    a.reporter.flushDue();
    EXPECT_EQ(a.notifications.shown.size(), 1u);
    EXPECT_TRUE(a.reporter.flushTimer().isActive()) << "a timer that fired early waits again";

    a.steady.ms = start + ReclaimReporter::kQuietMs;
    a.reporter.flushDue();
    ASSERT_EQ(a.notifications.shown.size(), 2u);
    EXPECT_EQ(a.notifications.shown[1].summary,
              QStringLiteral("Freed 0.9 GB in 9 reclaims (level)"));
    EXPECT_TRUE(a.notifications.shown[1].body.startsWith(QStringLiteral("9 reclaims freed 0.9 GB")))
        << a.notifications.shown[1].body.toStdString();
    // The queued pairs are all alike, so the levels read 1.0 -> 1.1 for nine reclaims as for one.
    // The freed amount is what adds up: 9 * 104857 = 943713 KiB, printed as 0.9 GB.
    EXPECT_TRUE(a.notifications.shown[1].body.endsWith(
        QStringLiteral(": available 1.0 -> 1.1 GB, free 0.5 -> 0.6 GB, swap 0.0 -> 0.0 GB")));
    EXPECT_EQ(a.reporter.waiting(), 0);

    // The quiet time starts again from that notification.
    a.app.tick();
    // The clock has not moved since the second notification, so this eleventh reclaim has the
    // whole quiet time before it. Had the time still been counted from the first, it would have
    // been told at once.
    EXPECT_EQ(a.notifications.shown.size(), 2u);
    EXPECT_EQ(a.reporter.waiting(), 1);
}

// A click (or a request on the bus, the same reclaim) is told at once, on its own, also within
// the quiet time of the automatic ones; those go on waiting and are told once it is over,
// counted from the click's report.
TEST(ReclaimReport, AClickIsToldAtOnceWhileAutomaticOnesWait) {
    ExtrasApp a;
    a.extras->reportEachReclaimAction()->trigger();
    a.form.Label10->SetCaption("1");
    a.form.Label12->SetCaption("999");
    a.queueReclaims(5);
    a.app.tick();
    a.steady.ms += 1000;
    a.app.tick();
    ASSERT_EQ(a.notifications.shown.size(), 1u);
    ASSERT_EQ(a.reporter.waiting(), 1);

    a.steady.ms += 1000;
    QTest::mouseClick(a.form.Button1, Qt::LeftButton);
    ASSERT_EQ(a.notifications.shown.size(), 2u) << "the click waited for the quiet time";
    EXPECT_EQ(a.notifications.shown[1].summary, QStringLiteral("Freed 0.1 GB (click)"));
    EXPECT_EQ(a.reporter.waiting(), 1) << "the automatic one is not told with it";
    // Off and on again: the first trigger drops the waiting reclaim, the second leaves the extra
    // on for the rest of the test. The quiet time begun by the click outlasts this, as the next
    // tick still has to wait.
    a.extras->reportEachReclaimAction()->trigger();
    a.extras->reportEachReclaimAction()->trigger();
    EXPECT_EQ(a.reporter.waiting(), 0) << "switching it off forgets what waits";

    a.app.tick();
    // The clock is still at the moment of the click's report, 2000 ms after the first one. Counted
    // from the first, the quiet time would be 1999 ms past its end here and the flush would show
    // something.
    a.steady.ms += ReclaimReporter::kQuietMs - 1;
    a.reporter.flushDue();
    EXPECT_EQ(a.notifications.shown.size(), 2u);
    a.steady.ms += 1;
    a.reporter.flushDue();
    ASSERT_EQ(a.notifications.shown.size(), 3u);
    EXPECT_EQ(a.notifications.shown[2].summary, QStringLiteral("Freed 0.1 GB (level)"));
}

// The first run's Target Free RAM is 0.0: a click frees nothing, and the report says that nothing
// was asked and where the target is set, as the button's tooltip does beforehand.
TEST(ReclaimReport, AClickOnATargetOfZeroSaysNothingWasAskedAndWhereToSetIt) {
    ExtrasApp a;
    a.extras->reportEachReclaimAction()->trigger();
    ASSERT_EQ(a.form.Label10->Caption(), "0");
    ASSERT_EQ(a.form.Label11->Caption(), "0");
    // Both snapshots are the same, so the figures alone could not tell a reclaim that found
    // nothing to free from one that was never asked for anything.
    a.app.p.memory.snapshotQueue.push_back(MemorySnapshot{GB, GB / 2, 0});
    a.app.p.memory.snapshotQueue.push_back(MemorySnapshot{GB, GB / 2, 0});
    QTest::mouseClick(a.form.Button1, Qt::LeftButton);
    ASSERT_EQ(a.notifications.shown.size(), 1u);
    EXPECT_EQ(a.notifications.shown[0].summary,
              QStringLiteral("Freed 0.0 GB (click): nothing was asked"));
    const QString body = a.notifications.shown[0].body;
    EXPECT_TRUE(body.startsWith(QStringLiteral("freed 0.0 GB in ")) &&
                body.endsWith(QStringLiteral(" s: available 1.0 -> 1.0 GB, free 0.5 -> 0.5 GB, "
                                             "swap 0.0 -> 0.0 GB; nothing was asked: the amount "
                                             "was 0.0 MB (Free Now! frees the Target Free RAM set "
                                             "in the main window)")))
        << body.toStdString();
    const QString tip = a.form.Button1->toolTip();
    EXPECT_TRUE(tip.contains(QStringLiteral("Target Free RAM")) &&
                tip.contains(QStringLiteral("Set amounts\u2026")) &&
                tip.contains(QStringLiteral("at 0.0 MB nothing is freed")))
        << tip.toStdString();
}

TEST(ReclaimReport, OffByDefault) {
    ExtrasApp a;
    // With a target set and a pair of snapshots queued the click does reclaim, so the empty list
    // comes from the extra being off and not from there being nothing to tell.
    a.form.Label10->SetCaption("1");
    a.queueReclaims(1);
    a.form.Button1->Click();
    EXPECT_TRUE(a.notifications.shown.empty());
    EXPECT_FALSE(a.extras->reportEachReclaimAction()->isChecked());
}

// Without a notification service the tray's balloon tells it; with no tray either, the item
// says that its reports reach nobody here, and stays switched on for a desktop that has either.
TEST(ReclaimReport, WithoutANotificationServiceTheTrayBalloonTellsItOrTheItemSaysWhyNot) {
    ExtrasApp a;
    a.notifications.serviceAnswers = false;
    a.extras->reportEachReclaimAction()->trigger();
    a.form.Label10->SetCaption("1");
    a.queueReclaims(3);
    a.form.Button1->Click();
    ASSERT_EQ(a.balloons.size(), 1u);
    EXPECT_EQ(a.balloons[0].summary, QStringLiteral("Freed 0.1 GB (click)"));
    EXPECT_TRUE(a.balloons[0].body.startsWith(QStringLiteral("freed 0.1 GB in ")));
    // Qt falls back to an action's text when it has no tooltip, so this equals the plain name as
    // long as no warning is set.
    EXPECT_EQ(a.extras->reportEachReclaimAction()->toolTip(), QStringLiteral("Report each reclaim"))
        << "no more than its name";

    a.trayShows = false;
    a.form.Button1->Click();
    EXPECT_EQ(a.balloons.size(), 1u);
    EXPECT_EQ(a.extras->reportEachReclaimAction()->toolTip(),
              QStringLiteral("No notification service answered and there is no system tray: "
                             "reports cannot be shown"));
    EXPECT_TRUE(a.extras->reportEachReclaimAction()->isChecked());
    // A QMenu hides its actions' tooltips unless told otherwise, so without this the reason would
    // be set but never seen.
    EXPECT_TRUE(a.extras->panelMenu()->toolTipsVisible());

    // The service is tried again at the next report, so one that comes back takes over and the
    // warning goes, with no need to switch the extra off and on.
    a.notifications.serviceAnswers = true;
    a.form.Button1->Click();
    EXPECT_EQ(a.notifications.shown.size(), 1u);
    EXPECT_EQ(a.extras->reportEachReclaimAction()->toolTip(), QStringLiteral("Report each reclaim"))
        << "no more than its name";
}

TEST(Extras, KeptInASectionOfTheirOwnThatTheSettingsNeverTouch) {
    QByteArray off;
    {
        ExtrasApp a;
        a.form.guard([&] { a.form.FormClose(); });
        off = a.settingsFile();
    }
    ASSERT_FALSE(off.isEmpty());
    // Brackets are counted as section headers and equals signs as entries, which holds as long as
    // no name or value contains either.
    EXPECT_EQ(off.count('['), 1) << "the Settings section alone:\n" << off.toStdString();
    EXPECT_EQ(off.count('='), 10) << off.toStdString();

    QByteArray on;
    {
        ExtrasApp a;
        a.extras->reportEachReclaimAction()->trigger();
        a.form.guard([&] { a.form.FormClose(); });
        on = a.settingsFile();
        int extrasWrites = 0;
        for (const ProfileCall& c : a.app.p.profiles.calls)
            if (c.kind == ProfileCall::Kind::Write && c.section == kExtrasSection)
                ++extrasWrites;
        EXPECT_EQ(extrasWrites, 1) << "written when switched, never by the settings' save";
    }
    EXPECT_TRUE(on.contains("[Extras]\nReport each reclaim=1\n")) << on.toStdString();
    EXPECT_EQ(withoutSection(on, "[Extras]"), withoutSection(off, "[Extras]"))
        << "the ten entries are the same bytes\n"
        << on.toStdString() << "\nagainst\n"
        << off.toStdString();

    // A later run starts with the extra on; loading the settings reads nothing of it.
    ExtrasApp later;
    // The file is put in place after the app is built, so load() is called by hand. Clearing calls
    // first limits the count below to the two loads.
    later.app.p.profiles.setText(kSettingsFile, on);
    later.app.p.profiles.calls.clear();
    later.form.guard([&] { later.extras->load(); });
    // Comes after load(), so that the checks below would also catch the settings' load switching
    // the extra back off.
    later.form.guard([&] { LoadSettings(later.form); });
    EXPECT_TRUE(later.extras->reportEachReclaimAction()->isChecked());
    EXPECT_TRUE(later.reporter.enabled());
    int extrasReads = 0;
    for (const ProfileCall& c : later.app.p.profiles.calls)
        if (c.section == kExtrasSection)
            ++extrasReads;
    EXPECT_EQ(extrasReads, 5)
        << "each extra read once: the report, the method, cache only, lean, the log";
    EXPECT_EQ(later.app.p.profiles.writesSeen, 0) << "loading writes nothing";
}

TEST(Extras, TrayMenuAndPanelMenuCarryTheSameItemsInStep) {
    ExtrasApp a;
    TrayIcon& tray = *a.app.windows.tray;
    const QString report = QStringLiteral("Report each reclaim");
    const QString about = QStringLiteral("About Velto Quorvin\u2026");
    const QString by = QStringLiteral("Reclaim by");
    const QString lean = QStringLiteral("Keep the session lean");
    const QString log = QStringLiteral("Keep a reclaim log");
    const QString history = QStringLiteral("History\u2026");
    const QString amounts = QStringLiteral("Set amounts\u2026");
    // Both menus hold the extras in the same order; the tray's stand three places further on,
    // behind two items and a separator. The positions used below rest on this: the report is 4 in
    // the tray and 1 in the panel.
    EXPECT_EQ(texts(*tray.menu()), (QStringList{"&Free Now!", "&Restore", "--", amounts, report,
                                                log, history, by, lean, about, "--", "&Quit"}));
    EXPECT_EQ(texts(*a.extras->panelMenu()),
              (QStringList{amounts, report, log, history, by, lean, about, "--"}));

    tray.menu()->actions()[4]->trigger();
    EXPECT_TRUE(a.extras->panelMenu()->actions()[1]->isChecked());
    a.extras->panelMenu()->actions()[1]->trigger();
    EXPECT_FALSE(tray.menu()->actions()[4]->isChecked());

    // Either menu's "Set amounts…" opens the one dialog.
    tray.menu()->actions()[3]->trigger();
    AmountsDialog* dialog = a.extras->amountsDialog();
    ASSERT_NE(dialog, nullptr);
    a.extras->panelMenu()->actions()[0]->trigger();
    EXPECT_EQ(a.extras->amountsDialog(), dialog);
    dialog->reject();

    // A right click anywhere on either panel, also on a control in it, opens the panel menu.
    a.form.show();
    for (QWidget* w : {static_cast<QWidget*>(a.form.Panel1), static_cast<QWidget*>(a.form.Panel2),
                       static_cast<QWidget*>(a.form.Label6)}) {
        // Sent straight to the widget. Qt passes a context menu event that a widget ignores on to
        // its parent, which is how a label inside a panel can reach the panel's menu.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                w->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(w, &event);
        EXPECT_TRUE(a.extras->panelMenu()->isVisible()) << w->objectName().toStdString();
        // Closed each time, or the next widget would pass on the menu left open by the one before.
        a.extras->panelMenu()->hide();
    }

    // The About window, which nothing else shows, above the others.
    ASSERT_FALSE(a.app.form3->isVisible());
    a.extras->aboutAction()->trigger();
    EXPECT_TRUE(a.app.form3->isVisible());
    EXPECT_TRUE(a.app.form3->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST(Extras, KeepTheSessionLeanRunsTheSessionsLoopWhileOnAndIsStored) {
    FakeSessionLock lock;
    int started = 0;
    // The leaner and its lock stand outside the blocks because they outlive several apps, which
    // are given the leaner as a plain pointer.
    SessionLeaner leaner(
        [&](std::string&) -> std::optional<LeanServices> {
            ++started;
            return LeanServices{
                std::make_unique<FakeKernelReclaimer>(), std::make_unique<FakeSessionPressure>(),
                std::make_unique<FakePressureWatch>(), std::make_unique<FakeMonotonicClock>()};
        },
        lock);
    QByteArray stored;
    {
        ExtrasApp a;
        a.extras->setLeaner(&leaner);
        QAction* lean = a.extras->leanAction();
        EXPECT_FALSE(lean->isChecked()) << "off by default";
        EXPECT_TRUE(lean->isEnabled());
        lean->trigger();
        EXPECT_TRUE(leaner.running());
        EXPECT_TRUE(a.settingsFile().contains("[Extras]\nKeep the session lean=1\n"))
            << a.settingsFile().toStdString();
        lean->trigger();
        EXPECT_FALSE(leaner.running());
        EXPECT_FALSE(lock.held);
        // On again, so that stored holds the switched-on state and the loop is running when the
        // app goes out of scope.
        lean->trigger();
        stored = a.settingsFile();
    }
    EXPECT_FALSE(leaner.running()) << "the loop ends with the window";

    // Stored on: a later run starts the loop, unless another program holds the session's.
    lock.heldElsewhere = true;
    {
        ExtrasApp later;
        // Set before load(), so that the stored value finds a loop to start.
        later.extras->setLeaner(&leaner);
        later.app.p.profiles.setText(kSettingsFile, stored);
        later.form.guard([&] { later.extras->load(); });
        // A refused start leaves the choice on: the tick shows what the user wants, the tooltip
        // why the loop does not run.
        EXPECT_TRUE(later.extras->leanAction()->isChecked());
        EXPECT_FALSE(leaner.running());
        EXPECT_EQ(later.extras->leanAction()->toolTip(),
                  QStringLiteral("Another program keeps this session lean"));
        lock.heldElsewhere = false; // the other program ends; switching again takes over
        // Qt signals a toggle only when the state changes, so setting an item that is already on
        // would start nothing; it has to go off first.
        later.extras->leanAction()->setChecked(false);
        later.extras->leanAction()->setChecked(true);
        EXPECT_TRUE(leaner.running());
    }

    // Where the kernel offers no reclaim, the item is off with the reason.
    ExtrasApp v1;
    // The kernel's answer is changed after the app is built, so refreshReclaimBy() is needed to
    // bring the item up to date. The text given here becomes its tooltip unchanged.
    v1.app.p.kernel.stateValue = {false, "The system runs cgroup v1, which offers no reclaim",
                                  false};
    v1.extras->setLeaner(&leaner);
    v1.extras->refreshReclaimBy();
    EXPECT_FALSE(v1.extras->leanAction()->isEnabled());
    EXPECT_EQ(v1.extras->leanAction()->toolTip(),
              QStringLiteral("The system runs cgroup v1, which offers no reclaim"));
}

} // namespace
