/*
 * Checks how the main window's settings travel between its controls and the profile file, and what
 * happens when a read value is odd or a write is refused. SettingsApp builds the form on test
 * doubles and puts a spy in front of the profile calls, so tests can compare the order of opens,
 * reads, writes and closes as well as the stored values. FormCreate loads; FormClose and
 * FormDestroy save; toggling "Always on Top" or raising the level saves and then reloads.
 * SettingsLoaded links the two directions: after a load that failed, saves are held back until a
 * load completes. The last test closes the window by a signal and expects the same save.
 */
#include "app/session_end.h"
#include "settings/settings_file_handlers.h"
#include "support/profile_spy.h"
#include "support/test_platform.h"

#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using namespace quorvin;
using namespace quorvin::test;

namespace {

const QString kFile = QStringLiteral("quorvin.ini");

// The main window on doubles, with every profile call going through a spy. FormCreate is run by
// create(), so that a test can prepare the file and the handlers first.
struct SettingsApp {
    // The order of the members matters: the spy wraps p.profiles, the platform refers to p and the
    // spy, and the form uses the platform. Each is built after what it needs and destroyed before
    // it.
    TestPlatform p;
    ProfileSpy spy{p.profiles};
    Platform platform{p.memory, p.clock,    p.display, p.bitmaps, spy,
                      p.shell,  p.errorBox, p.title,   p.program, p.kernel};
    std::unique_ptr<TForm1> form;

    SettingsApp() {
        form = std::make_unique<TForm1>(platform);
        // Some tests run the event loop; a stopped timer cannot act in the middle of them.
        form->Timer3->stop();
        // The start-up entry is another concern; here its handler only counts.
        form->CheckBox1->OnClick = [this] { ++checkBox1Clicks; };
    }
    int checkBox1Clicks = 0;

    void create() {
        // Run under guard, so that an error thrown by the load ends up in the error box double,
        // where tests look for it, instead of leaving the test.
        form->guard([this] { form->FormCreate(); });
    }
    // Writes to the store behind the spy, so preparing a file leaves no trace in the log and is
    // not subject to refused writes.
    void store(const char* ident, const char* value) {
        p.profiles.set(kFile, kSettingsSection, QString::fromUtf8(ident), QString::fromUtf8(value));
    }
    QString stored(const char* ident) const {
        return p.profiles.value(kFile, kSettingsSection, QString::fromUtf8(ident));
    }
};

// The order in which a save writes, which differs from the order in which a load reads. The
// refusal test depends on it, as it tells by position which entries were reached.
const QStringList kEntryOrder = {
    "Target_Free_RAM1",
    "Target_Free_RAM2",
    "Auto Recover Level1",
    "Auto Recover Level2",
    "Auto Recover Timer",
    "Run at windows Startup",
    "Always on Top",
    "Start Minimized",
    "Top",
    "Left",
};

QStringList entryNames(const QStringList& writes) {
    QStringList names;
    // Skips the six characters of "write " and cuts at the equals sign; the names contain spaces
    // but no equals sign.
    for (const QString& w : writes)
        names << w.mid(6).section(QLatin1Char('='), 0, 0);
    return names;
}

TEST(SettingsFile, FirstRunCentresAndTheCloseWritesEveryEntryInOrder) {
    SettingsApp app;
    app.create();
    TForm1& f = *app.form;
    EXPECT_EQ(f.Left(), 202);
    EXPECT_EQ(f.Top(), 82);
    EXPECT_EQ(f.Label10->Caption(), "0");
    EXPECT_EQ(f.Label15->Caption(), "0");
    EXPECT_FALSE(f.CheckBox1->Checked() || f.CheckBox2->Checked() || f.CheckBox3->Checked());
    EXPECT_EQ(app.checkBox1Clicks, 0);
    EXPECT_TRUE(f.SettingsLoaded);
    // "Always on Top" is read after everything else, because ticking its box runs a handler that
    // saves all controls. Read any earlier, it would store controls that are not loaded yet.
    EXPECT_EQ(
        app.spy.log,
        QStringList({"open quorvin.ini", "read Run at windows Startup", "read Start Minimized",
                     "read Target_Free_RAM1", "read Target_Free_RAM2", "read Auto Recover Level1",
                     "read Auto Recover Level2", "read Auto Recover Timer", "read Top", "read Left",
                     "read Always on Top", "close quorvin.ini"}));

    app.spy.log.clear();
    f.Label10->SetCaption(QStringLiteral("12"));
    f.Label11->SetCaption(QStringLiteral("7"));
    f.CheckBox3->SetChecked(true);
    f.FormClose();
    const QStringList first = app.spy.writes();
    EXPECT_EQ(entryNames(first), kEntryOrder);
    EXPECT_EQ(first, QStringList({"write Target_Free_RAM1=12", "write Target_Free_RAM2=7",
                                  "write Auto Recover Level1=0", "write Auto Recover Level2=0",
                                  "write Auto Recover Timer=0", "write Run at windows Startup=0",
                                  "write Always on Top=0", "write Start Minimized=1",
                                  "write Top=82", "write Left=202"}));
    EXPECT_EQ(app.spy.log.first(), "open quorvin.ini");
    EXPECT_EQ(app.spy.log.last(), "close quorvin.ini");

    app.spy.log.clear();
    // Closing and destroying both save, so the second save has to be harmless.
    f.FormDestroy();
    EXPECT_EQ(app.spy.writes(), first) << "a second save with unchanged controls writes the same";
}

// The expected centres fit a window of 236 by 315: (1024 - 236) / 2 is 394 and (768 - 315) / 2 is
// 226 with the fraction cut. On a screen 314 high, -1 / 2 is cut towards zero and gives 0, not -1.
// Top and Left are judged separately, so one can be centred while the other is kept. A missing
// entry is treated like an unreadable one.
TEST(SettingsFile, PlacementFromTheFile) {
    struct Case {
        const char* why;
        QSize screen;
        QRect desktop; // empty: the primary screen alone
        const char* top;
        const char* left; // nullptr: no entry
        int expectTop, expectLeft;
    };
    // The 16-bit rows can be worked out by hand: 65586 - 65536 is 50, -65526 + 65536 is 10, and
    // the low half of $FFFFFFD8 is $FFD8, which is -40 as a signed number. The cut comes before
    // the range check, so 65586 is kept as 50 rather than centred as too large.
    const Case cases[] = {
        {"a window one pixel taller than the screen gets Top 0",
         {640, 314},
         {},
         nullptr,
         nullptr,
         0,
         202},
        {"Top beyond the screen is centred, Left kept", {1024, 768}, {}, "900", "10", 226, 10},
        {"Left beyond the screen is centred, Top kept", {1024, 768}, {}, "10", "1100", 10, 394},
        {"a corner on the far edges is kept", {1024, 768}, {}, "768", "1024", 768, 1024},
        {"negative corners are kept", {1024, 768}, {}, "-40", "-5", -40, -5},
        {"the low 16 bits count", {1024, 768}, {}, "65586", "-65526", 50, 10},
        {"a 32-bit pattern cut to 16 bits may turn negative",
         {1024, 768},
         {},
         "$FFFFFFD8",
         "32768",
         -40,
         -32768},
        {"hexadecimal forms", {1024, 768}, {}, "0x10", "$1F", 16, 31},
        {"an unreadable value gives the centre", {1024, 768}, {}, "abc", "12 ", 226, 394},
        {"a monitor right of the primary keeps its windows",
         {1024, 768},
         {0, 0, 2944, 1080},
         "900",
         "2000",
         900,
         2000},
        {"beyond the whole desktop is centred on the primary",
         {1024, 768},
         {0, 0, 2944, 1080},
         "1100",
         "3000",
         226,
         394},
        {"a monitor left of the primary",
         {1024, 768},
         {-1920, 0, 2944, 1080},
         "100",
         "-1000",
         100,
         -1000},
    };
    for (const auto& c : cases) {
        SettingsApp app;
        app.p.display.size = c.screen;
        app.p.display.desktop = c.desktop;
        // A null pointer leaves the entry out of the file altogether, which is not the same as
        // storing an empty value.
        if (c.top)
            app.store("Top", c.top);
        if (c.left)
            app.store("Left", c.left);
        app.create();
        EXPECT_EQ(app.form->Top(), c.expectTop) << c.why;
        EXPECT_EQ(app.form->Left(), c.expectLeft) << c.why;
    }
}

// The centred place is on the primary screen itself, not at the desktop's origin.
TEST(SettingsFile, CentresOnThePrimaryScreenWhereverItSits) {
    struct Case {
        const char* why;
        QPoint primaryAt;
        QRect desktop;
        const char* top; // nullptr: no entry
        int expectTop, expectLeft;
    };
    // The centre is the primary's corner plus the offset inside it: 1920 + 394 = 2314, 1080 + 226
    // = 1306, -1024 + 394 = -630, 312 + 226 = 538.
    const Case cases[] = {
        {"primary right of another monitor", {1920, 0}, {0, 0, 2944, 1080}, nullptr, 226, 2314},
        {"primary below another monitor", {0, 1080}, {0, 0, 1920, 1848}, nullptr, 1306, 394},
        {"primary left of the origin", {-1024, 0}, {-1024, 0, 2944, 1080}, nullptr, 226, -630},
        {"a Top beyond the desktop comes back to the primary's centre",
         {1920, 312},
         {0, 0, 2944, 1080},
         "2000",
         538,
         2314},
    };
    for (const auto& c : cases) {
        SettingsApp app;
        app.p.display.size = {1024, 768};
        app.p.display.at = c.primaryAt;
        app.p.display.desktop = c.desktop;
        if (c.top)
            app.store("Top", c.top);
        app.create();
        EXPECT_EQ(app.form->Top(), c.expectTop) << c.why;
        EXPECT_EQ(app.form->Left(), c.expectLeft) << c.why;
    }
}

TEST(SettingsFile, FlagsAndCaptionsFromTheFile) {
    struct Case {
        const char* value; // nullptr: no entry
        bool on;
    };
    // Any number other than zero switches a flag on, including negative and hexadecimal ones. Text
    // that is no number counts as off, like a missing entry.
    const Case flags[] = {{"yes", false},   {"2", true},  {"0x1", true},
                          {nullptr, false}, {"0", false}, {"-1", true}};
    for (const auto& c : flags) {
        SettingsApp app;
        if (c.value) {
            app.store("Start Minimized", c.value);
            app.store("Run at windows Startup", c.value);
        }
        app.create();
        const char* shown = c.value ? c.value : "(missing)";
        EXPECT_EQ(app.form->CheckBox3->Checked(), c.on) << shown;
        EXPECT_EQ(app.form->CheckBox1->Checked(), c.on) << shown;
        // A new box is off, so loading "off" changes nothing and the handler stays silent; loading
        // "on" runs it once.
        EXPECT_EQ(app.checkBox1Clicks, c.on ? 1 : 0) << shown << ": handler runs only on a change";
    }

    SettingsApp app;
    app.store("Target_Free_RAM1", "abc");
    app.store("Target_Free_RAM2", " 7 ");
    app.store("Auto Recover Timer", "75");
    app.create();
    EXPECT_EQ(app.form->Label10->Caption(), "abc") << "captions are copied unchecked";
    EXPECT_EQ(app.form->Label11->Caption(), " 7 ");
    EXPECT_EQ(app.form->Label15->Caption(), "75");
    EXPECT_EQ(app.form->Label12->Caption(), "0");
}

TEST(SettingsFile, AlwaysOnTopIsAppliedLastThroughItsHandler) {
    SettingsApp app;
    TForm1& f = *app.form;
    app.p.display.size = {1024, 768};
    app.store("Always on Top", "1");
    app.store("Top", "900"); // corrected by this load, and saved corrected
    app.store("Left", "10");
    app.store("Auto Recover Level1", "3");
    int handlerRuns = 0;
    // Keeps the form's own handler, so that the wrapper can count the run and look at
    // SettingsLoaded before passing the call on.
    const Handler original = f.CheckBox2->OnClick;
    f.CheckBox2->OnClick = [&] {
        ++handlerRuns;
        // The flag is still false here, yet the save goes ahead: a load in progress may save, and
        // by now the other controls hold their loaded values.
        EXPECT_FALSE(f.SettingsLoaded) << "runs inside the load";
        original();
    };
    app.create();
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_TRUE(f.StaysOnTop());
    EXPECT_TRUE(f.SettingsLoaded);
    EXPECT_TRUE(app.p.errorBox.boxes.empty());
    EXPECT_EQ(app.spy.opens(), 3) << "the load, the save inside it, the nested load";
    // 900 is below the bottom of a screen 768 high, so Top was centred to 226, and the nested save
    // stored the corrected value.
    EXPECT_EQ(app.stored("Top"), "226");
    EXPECT_EQ(app.stored("Left"), "10");
    EXPECT_EQ(app.stored("Auto Recover Level1"), "3");
    EXPECT_EQ(app.stored("Target_Free_RAM1"), "0") << "a default of this load is saved";
    EXPECT_EQ(app.stored("Always on Top"), "1");
    // The save comes after every other setting is in the controls, and the nested load reads
    // the boxes in their stored states, so nothing nests further.
    const QStringList& log = app.spy.log;
    const auto save = log.indexOf("write Target_Free_RAM1=0");
    ASSERT_GT(save, log.indexOf("read Left"));
    // The two log lines right before the first write: the outer load has just read its last entry,
    // and the next thing is the save opening the file.
    EXPECT_EQ(log.mid(save - 2, 2), QStringList({"read Always on Top", "open quorvin.ini"}));
    EXPECT_EQ(log.count("read Always on Top"), 2);
    EXPECT_EQ(log.count("close quorvin.ini"), 3);
    EXPECT_EQ(log.last(), "close quorvin.ini");
}

TEST(SettingsFile, TogglingAlwaysOnTopSavesAndReloadsKeepingEverything) {
    SettingsApp app;
    app.create();
    TForm1& f = *app.form;
    f.show();
    f.move(40, 50);
    f.Label12->SetCaption(QStringLiteral("4"));
    app.spy.log.clear();
    QTest::mouseClick(f.CheckBox2, Qt::LeftButton);
    EXPECT_TRUE(f.StaysOnTop());
    EXPECT_EQ(app.stored("Always on Top"), "1");
    EXPECT_EQ(app.stored("Auto Recover Level1"), "4");
    EXPECT_EQ(app.spy.log.first(), "open quorvin.ini");
    // The order protects what the user has changed. A reload without the save would put the file's
    // values back, losing the level of 4 and the new position.
    EXPECT_EQ(app.spy.log.at(1), "write Target_Free_RAM1=0") << "saves first";
    EXPECT_EQ(app.spy.log.last(), "close quorvin.ini");
    EXPECT_EQ(app.spy.log.count("read Always on Top"), 1) << "then loads once";
    EXPECT_EQ(f.Label12->Caption(), "4");
    EXPECT_EQ(f.pos(), QPoint(40, 50));
    EXPECT_TRUE(f.SettingsLoaded);
}

TEST(SettingsFile, ARefusedWriteStopsTheSaveAtThatEntry) {
    // The refusal hits the first entry, one in the middle and the last. With 4, the entries at
    // index 0 to 2 are new and those from 3 on keep "old".
    for (const int refused : {1, 4, 10}) {
        SettingsApp app;
        // "old" is no number, so the load leaves the boxes off and centres the window. "Always on
        // Top" thus stays off and triggers no save during create, and every entry still reads
        // "old" when the refused save begins.
        for (const QString& e : kEntryOrder)
            app.store(e.toUtf8().constData(), "old");
        app.create();
        TForm1& f = *app.form;
        for (TLabel* l : {f.Label10, f.Label11, f.Label12, f.Label14, f.Label15})
            l->SetCaption(QStringLiteral("5"));
        app.spy.refuseWritesFrom(refused);
        f.guard([&] { f.FormClose(); });
        EXPECT_EQ(app.p.errorBox.texts(), QStringList{"Unable to write to quorvin.ini."});
        for (int i = 0; i < kEntryOrder.size(); ++i) {
            const QString v = app.stored(kEntryOrder[i].toUtf8().constData());
            // Writes are numbered from 1 and entries from 0, hence the - 1.
            if (i < refused - 1)
                EXPECT_NE(v, "old") << refused << ": entry " << i << " written before the refusal";
            else
                EXPECT_EQ(v, "old") << refused << ": entry " << i << " not written";
        }
    }
}

// A refused save at the close is shown once, while the window is still there; the save after the
// event loop tries again, and reports only a failure the user has not been shown.
TEST(SettingsFile, ARefusedSaveWhileClosingIsReportedOnceWithTheWindowStillShown) {
    struct Case {
        const char* why;
        bool refuseClose;
        bool fixedWhileTheBoxIsOpen; // the user makes the file writable before pressing OK
        bool refuseDestroy;
        int boxes;
        const char* storedTimer; // after both saves
    };
    const Case cases[] = {
        {"refused twice: one box", true, false, true, 1, "old"},
        {"fixed while the box is open: the second save writes", true, true, false, 1, "9"},
        {"only the second save refused: its own box", false, false, true, 1, "9"},
        {"both saves written: no box", false, false, false, 0, "9"},
    };
    for (const auto& c : cases) {
        SettingsApp app;
        app.store("Auto Recover Timer", "old");
        app.create();
        TForm1& f = *app.form;
        f.show();
        f.Label15->SetCaption(QStringLiteral("9"));
        std::vector<bool> windowShownAtBox;
        // Runs at the moment the box appears, which is the only time to see whether the window is
        // still visible and to play the user who repairs the file.
        app.p.errorBox.onShow = [&] {
            windowShownAtBox.push_back(f.isVisible());
            // Zero switches the refusal off again.
            if (c.fixedWhileTheBoxIsOpen)
                app.spy.refuseWritesFrom(0);
        };
        if (c.refuseClose)
            app.spy.refuseWritesFrom(1);
        f.close();
        EXPECT_TRUE(f.closing()) << c.why << ": the close is not held up";
        EXPECT_FALSE(f.isVisible()) << c.why;
        if (c.refuseDestroy)
            app.spy.refuseWritesFrom(1);
        // Stands for the end of the run after the event loop and leads to the second save.
        f.endRun();
        EXPECT_EQ(app.p.errorBox.boxes.size(), std::size_t(c.boxes)) << c.why;
        for (const auto& b : app.p.errorBox.boxes)
            EXPECT_EQ(b.text, "Unable to write to quorvin.ini.") << c.why;
        // Looked at only when the close itself was refused. A box from the second save comes after
        // the window has been hidden.
        if (c.refuseClose) {
            EXPECT_EQ(windowShownAtBox, std::vector<bool>{true}) << c.why;
        }
        EXPECT_EQ(app.stored("Auto Recover Timer"), c.storedTimer) << c.why;
    }
}

TEST(SettingsFile, RaisingTheLevelSavesTheOldLevelAndReloads) {
    SettingsApp app;
    app.create();
    TForm1& f = *app.form;
    f.Label10->SetCaption(QStringLiteral("6"));
    f.Label12->SetCaption(QStringLiteral("3"));
    app.spy.log.clear();
    f.SpinButton2UpClick();
    EXPECT_EQ(app.stored("Auto Recover Level1"), "3");
    EXPECT_EQ(app.stored("Auto Recover Level2"), "0") << "the file holds 3.0 until the next save";
    EXPECT_EQ(f.Label14->Caption(), "1");
    // Index 3 because the log holds the open and the two Target_Free_RAM writes before it. The
    // reload overwrites the captions from the file, so the old level must be stored first; the
    // raised one is put into the caption afterwards.
    EXPECT_EQ(app.spy.log.indexOf("write Auto Recover Level1=3"), 3) << "saved before the reload";
    EXPECT_EQ(app.spy.log.count("read Always on Top"), 1);
    f.FormClose();
    EXPECT_EQ(app.stored("Auto Recover Level2"), "1");

    // A refused save ends the click before any caption is written.
    app.spy.refuseWritesFrom(1);
    f.guard([&] { f.SpinButton2UpClick(); });
    EXPECT_EQ(app.p.errorBox.texts(), QStringList{"Unable to write to quorvin.ini."});
    // A completed click would have made it 2.
    EXPECT_EQ(f.Label14->Caption(), "1");
}

// A load that an error ended leaves controls that were never loaded; no save may put them into
// the file until a load completes, except the save of a load still running.
TEST(SettingsFile, AfterAFailedLoadOnlyACompletedLoadMakesSavesWriteAgain) {
    SettingsApp app;
    TForm1& f = *app.form;
    app.store("Run at windows Startup", "1");
    app.store("Target_Free_RAM1", "12");
    app.store("Auto Recover Level1", "7");
    // "Run at windows Startup" is the first entry read, so ticking the box throws right at the
    // start and the rest of the load is skipped.
    f.CheckBox1->OnClick = [] { throw ProfileWriteError("win.ini"); };
    app.create();
    ASSERT_EQ(app.p.errorBox.texts(), QStringList{"Unable to write to win.ini."});
    EXPECT_FALSE(f.SettingsLoaded);
    EXPECT_EQ(f.Label10->Caption(), "0") << "the load stopped before the captions";

    app.spy.log.clear();
    f.FormClose();
    f.FormDestroy();
    f.SpinButton2DownClick(); // edits a caption only
    // Writing now would replace the stored 12 and 7 by the zeros of controls that were not loaded.
    EXPECT_TRUE(app.spy.writes().isEmpty());
    EXPECT_EQ(app.stored("Target_Free_RAM1"), "12");

    // The raise skips its save but reloads; the load completes now that CheckBox1 is ticked.
    f.Label10->SetCaption(QStringLiteral("5")); // above the raised level: not written back
    // The box kept its tick when its handler threw, so this reload sees no change there, the
    // handler does not run and nothing throws.
    f.SpinButton2UpClick();
    EXPECT_TRUE(app.spy.writes().isEmpty());
    EXPECT_TRUE(f.SettingsLoaded);
    EXPECT_EQ(f.Label10->Caption(), "12");
    // The raise starts from 0.0, the captions as they were before the reload, and not from the 7
    // in the file.
    EXPECT_EQ(f.Label14->Caption(), "1") << "the raised level from the captions read before";
    f.FormClose();
    EXPECT_EQ(app.stored("Auto Recover Level2"), "1");
}

TEST(SettingsFile, AUsersAlwaysOnTopAfterAFailedLoadDoesNotSaveButTheReloadsOwnSaveDoes) {
    SettingsApp app;
    TForm1& f = *app.form;
    app.store("Run at windows Startup", "1");
    app.store("Target_Free_RAM1", "12");
    f.CheckBox1->OnClick = [] { throw ProfileWriteError("win.ini"); };
    app.create();
    ASSERT_FALSE(f.SettingsLoaded);
    f.show();
    app.spy.log.clear();

    QTest::mouseClick(f.CheckBox2, Qt::LeftButton);
    // No save before the reload; the reload finds "Always on Top" off in the file, so its
    // handler runs inside the load and saves what the load has put into the controls.
    const QStringList writes = app.spy.writes();
    // Ten writes are exactly one full save. The next check places it after the read of "Always on
    // Top", so it belongs to the reload and not to the click.
    ASSERT_EQ(writes.size(), 10);
    EXPECT_GT(app.spy.log.indexOf(writes.first()), app.spy.log.indexOf("read Always on Top"));
    EXPECT_EQ(app.stored("Target_Free_RAM1"), "12");
    EXPECT_EQ(app.stored("Always on Top"), "0");
    // The click is undone: the file has no "Always on Top" entry, and the reload took that as off.
    EXPECT_FALSE(f.CheckBox2->Checked());
    EXPECT_FALSE(f.StaysOnTop());
    EXPECT_TRUE(f.SettingsLoaded);
    EXPECT_EQ(app.p.errorBox.boxes.size(), 1u);
}

TEST(SessionEnd, TerminationSignalsCloseTheWindowAsTheUserDoes) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SettingsApp app;
        app.create();
        TForm1& f = *app.form;
        f.show();
        f.Label15->SetCaption(QStringLiteral("9"));
        {
            // Lives only inside this block, so it is gone before the form it refers to. The
            // signals may be raised only while it exists, as their default action would end the
            // test process.
            const SessionEnd sessionEnd(f);
            ASSERT_EQ(::raise(signal), 0);
            // The close does not have to happen inside raise, so the event loop is run in steps of
            // 10 ms until the form reports it, for about five seconds at most.
            for (int i = 0; i < 500 && !f.closing(); ++i)
                QTest::qWait(10);
            EXPECT_TRUE(f.closing()) << signal;
            EXPECT_FALSE(f.isVisible()) << signal;
            EXPECT_EQ(app.stored("Auto Recover Timer"), "9") << signal << ": FormClose saved";
            // Emptied after the first save, so any entry that appears from here on would come from
            // the second signal.
            app.spy.log.clear();
            ASSERT_EQ(::raise(signal), 0);
            QTest::qWait(50);
            EXPECT_TRUE(app.spy.log.isEmpty()) << signal << ": a second signal closes nothing";
        }
    }
}

} // namespace
