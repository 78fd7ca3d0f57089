#include "app/tray_icon.h"
#include "app/window_bus.h"
#include "memory/reclaim.h"
#include "support/fake_session_bus.h"
#include "support/fake_session_pressure.h"
#include "support/test_platform.h"

#include <QSystemTrayIcon>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace quorvin;
using namespace quorvin::test;

namespace {

// The program on a recording bus, as main() puts it together.
struct BusApp {
    FakeSessionBus bus;
    RecordingNotifications notifications;
    FakeMonotonicClock steady;
    TestApp app{Wiring{bus, notifications, steady, {}}};
    TForm1& form = *app.form1;
    void setTarget(const char* whole, const char* tenths) {
        form.Label10->SetCaption(QString::fromLatin1(whole));
        form.Label11->SetCaption(QString::fromLatin1(tenths));
    }
    QVariantMap properties() const { return bus.server->properties(); }
};

TEST(WindowBus, PropertiesAreWhatTheWindowShows) {
    BusApp b;
    b.app.p.memory.setAvailableKB(4000);
    b.app.tick();
    b.setTarget("12", "5");
    b.form.Label12->SetCaption("3");
    b.form.Label14->SetCaption("0");
    b.form.Label15->SetCaption("15");
    const QVariantMap p = b.properties();
    // The fake has 4096 pages of 4 KiB: 16,384 KB in all.
    EXPECT_EQ(b.app.p.title.value, "24% - 4000KB Free");
    EXPECT_EQ(p.value("AvailableKiB"), QVariant(qlonglong{4000}));
    EXPECT_EQ(p.value("TotalKiB"), QVariant(qlonglong{16384}));
    EXPECT_EQ(p.value("Percent"), QVariant(24));
    EXPECT_EQ(p.value("TargetFreeRam"), QVariant("12.5"));
    EXPECT_EQ(p.value("AutoRecoverLevel"), QVariant("3.0"));
    EXPECT_EQ(p.value("AutoRecoverTimer"), QVariant("15"));
}

TEST(WindowBus, ChangesAreAnnouncedOnlyWhenAValueChanged) {
    BusApp b;
    b.app.tick();
    b.bus.changes.clear();

    // Ticks that find the same figures, and handlers that change nothing, say nothing.
    b.app.tick();
    b.app.tick();
    b.form.guard([&] { b.form.Button4Click(); });
    EXPECT_TRUE(b.bus.changes.empty());

    // Only what changed, with its new value.
    b.app.p.memory.setAvailableKB(4000);
    b.app.tick();
    ASSERT_EQ(b.bus.changes.size(), 1u);
    EXPECT_EQ(b.bus.changes[0], (QVariantMap{{"AvailableKiB", qlonglong{4000}}, {"Percent", 24}}));
    // The available figure alone, which moves nearly every second, is read when wanted and
    // announced along with the next other change.
    b.app.p.memory.setAvailableKB(4004);
    b.app.tick();
    EXPECT_EQ(b.bus.changes.size(), 1u);
    EXPECT_EQ(b.properties().value("AvailableKiB"), QVariant(qlonglong{4004}));
    // A new percentage within five seconds of the last one announced waits for a later tick
    // (one at a boundary would flip every second), which announces the figures of its time.
    b.app.p.memory.setAvailableKB(8192);
    b.app.tick();
    EXPECT_EQ(b.bus.changes.size(), 1u);
    EXPECT_EQ(b.properties().value("Percent"), QVariant(50)) << "read, it is current";
    b.steady.ms += WindowBus::kFiguresEveryMs;
    b.app.p.memory.setAvailableKB(8196);
    b.app.tick();
    ASSERT_EQ(b.bus.changes.size(), 2u);
    EXPECT_EQ(b.bus.changes[1], (QVariantMap{{"AvailableKiB", qlonglong{8196}}, {"Percent", 50}}));

    // A spin-button click is a handler like any other, announced at once with the figures
    // that were waiting; a failed one announces what it changed before it failed.
    b.app.p.memory.setAvailableKB(4000);
    b.app.tick();
    EXPECT_EQ(b.bus.changes.size(), 2u);
    b.form.guard([&] { b.form.SpinButton3UpClick(); });
    ASSERT_EQ(b.bus.changes.size(), 3u);
    EXPECT_EQ(b.bus.changes[2].keys(),
              (QStringList{"AutoRecoverTimer", "AvailableKiB", "Percent"}));
    b.form.guard([&] {
        b.form.Label15->SetCaption("30");
        throw OutOfResources();
    });
    ASSERT_EQ(b.bus.changes.size(), 4u);
    EXPECT_EQ(b.bus.changes[3], (QVariantMap{{"AutoRecoverTimer", "30"}}));
}

TEST(WindowBus, FreeNowIsAClickOnTheButton) {
    BusApp b;
    b.setTarget("2", "3");
    std::vector<ReclaimRecord> announced;
    QObject::connect(&b.form, &TForm1::reclaimed,
                     [&](const ReclaimRecord& r) { announced.push_back(r); });

    const std::vector<BusOutcome> replies = b.bus.callFreeNow();

    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].status, BusOutcome::Status::Ok);
    // The line of the record the click announced (none, where a click announces nothing).
    EXPECT_EQ(replies[0].text, announced.empty() ? QString() : reportLine(announced.back()));
    const auto plan = reclaimPlan(2, 3, 8);
    EXPECT_EQ(b.app.p.bitmaps.peakBytes, plan->heldBytes());
    EXPECT_EQ(b.app.p.bitmaps.heldBytes, 0);
    EXPECT_TRUE(b.app.p.errorBox.boxes.empty());
}

TEST(WindowBus, AFailedFreeNowRepliesBeforeTheBoxOpens) {
    BusApp b;
    b.setTarget("2", "3");
    b.app.p.bitmaps.fitsAnswer = false;
    std::vector<BusOutcome> replies;
    std::size_t repliesWhileBoxOpen = 0;
    b.app.p.errorBox.onShow = [&] { repliesWhileBoxOpen = replies.size(); };

    b.bus.server->freeNow(std::nullopt, [&](const BusOutcome& o) { replies.push_back(o); });

    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].status, BusOutcome::Status::Failed);
    EXPECT_EQ(replies[0].text, "Out of system resources");
    EXPECT_EQ(repliesWhileBoxOpen, 1u);
    EXPECT_EQ(b.app.p.errorBox.texts(), QStringList{"Out of system resources."});
    EXPECT_TRUE(b.app.p.bitmaps.made.empty());

    // A malformed target in the window fails the same way.
    b.setTarget("2x", "3");
    replies = b.bus.callFreeNow();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].text, "'2x' is not a valid integer value");
}

TEST(WindowBus, AnAmountOfItsOwnLeavesTheWindowsAmountsAlone) {
    BusApp b;
    b.setTarget("2", "3");
    b.form.guard([] {}); // announces the target
    b.bus.changes.clear();

    const std::vector<BusOutcome> replies = b.bus.callFreeNow(QStringLiteral("3.5"));

    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].status, BusOutcome::Status::Ok);
    EXPECT_EQ(b.app.p.bitmaps.peakBytes, reclaimPlan(3, 5, 8)->heldBytes());
    EXPECT_EQ(b.form.Label10->Caption(), "2");
    EXPECT_EQ(b.form.Label11->Caption(), "3");
    EXPECT_TRUE(b.bus.changes.empty());
    // It is a reclaim like any other: announced with its record, whose line is the reply.
    ASSERT_EQ(b.bus.reclaims.size(), 1u);
    EXPECT_EQ(b.bus.reclaims[0].line, replies[0].text);
    EXPECT_TRUE(replies[0].text.startsWith("freed ")) << replies[0].text.toStdString();
    EXPECT_EQ(b.bus.reclaims[0].record.value("askedBytes"), QVariant(qlonglong{3'670'016}));
    EXPECT_EQ(b.bus.reclaims[0].record.value("peakBytes"),
              QVariant(qlonglong{reclaimPlan(3, 5, 8)->heldBytes()}));

    // A malformed amount is refused before anything runs, and opens no box.
    b.app.p.bitmaps.clearRecords();
    for (const char* bad : {"3.55", "-1", "", " 3", "3,5"}) {
        const std::vector<BusOutcome> r = b.bus.callFreeNow(QString::fromLatin1(bad));
        ASSERT_EQ(r.size(), 1u) << bad;
        EXPECT_EQ(r[0].status, BusOutcome::Status::Invalid) << bad;
    }
    EXPECT_TRUE(b.app.p.bitmaps.made.empty());
    EXPECT_TRUE(b.app.p.errorBox.boxes.empty());
}

TEST(WindowBus, EveryReclaimIsAnnouncedWithItsFigures) {
    BusApp b;
    ReclaimRecord r;
    r.askedBytes = 100;
    r.peakBytes = 120;
    r.elapsedMicros = 410'000;
    r.before = MemorySnapshot{3'250'586, 838'860, 0};
    r.after = MemorySnapshot{4'508'876, 2'097'152, 10};
    r.cgroupBeforeBytes = 7;
    emit b.form.reclaimed(r);

    ASSERT_EQ(b.bus.reclaims.size(), 1u);
    EXPECT_EQ(b.bus.reclaims[0].line, reportLine(r));
    const QVariantMap expected{
        {"method", "ballast"},
        {"askedBytes", qlonglong{100}},
        {"peakBytes", qlonglong{120}},
        {"elapsedMicros", qlonglong{410'000}},
        {"availableBeforeKiB", qlonglong{3'250'586}},
        {"freeBeforeKiB", qlonglong{838'860}},
        {"swapUsedBeforeKiB", qlonglong{0}},
        {"availableAfterKiB", qlonglong{4'508'876}},
        {"freeAfterKiB", qlonglong{2'097'152}},
        {"swapUsedAfterKiB", qlonglong{10}},
        {"cgroupBeforeBytes", qlonglong{7}},
        {"complete", true},
    };
    EXPECT_EQ(b.bus.reclaims[0].record, expected);
}

TEST(WindowBus, TheSessionsPressureGoesWithEveryReclaimAndIsAbsentWithoutPsi) {
    BusApp b;
    FakeSessionPressure pressure;
    b.form.platform.pressure = &pressure;
    TrayIcon tray(b.form);
    ReclaimRecord r;
    r.before = MemorySnapshot{1024, 1024, 0};
    r.after = MemorySnapshot{2048, 2048, 0};

    b.form.announceReclaim(r);
    ASSERT_EQ(b.bus.reclaims.size(), 1u);
    EXPECT_FALSE(b.bus.reclaims[0].record.contains("pressureSome"));
    EXPECT_FALSE(b.bus.reclaims[0].line.contains("pressure"));
    EXPECT_FALSE(b.properties().contains("PressureSome")) << "absent, never 0";
    tray.refresh();
    EXPECT_FALSE(tray.tray()->toolTip().contains("pressure"));

    pressure.pressureValue = {0.12, 0.0, 1000, 10};
    b.form.announceReclaim(r);
    ASSERT_EQ(b.bus.reclaims.size(), 2u);
    EXPECT_EQ(b.bus.reclaims[1].record.value("pressureSome"), QVariant(0.12));
    EXPECT_EQ(b.bus.reclaims[1].record.value("pressureFull"), QVariant(0.0));
    EXPECT_TRUE(b.bus.reclaims[1].line.endsWith("; pressure some 0.12% full 0.00%"))
        << b.bus.reclaims[1].line.toStdString();
    EXPECT_EQ(b.properties().value("PressureSome"), QVariant(0.12));
    EXPECT_EQ(b.properties().value("PressureFull"), QVariant(0.0));
    tray.refresh();
    EXPECT_TRUE(tray.tray()->toolTip().endsWith("\nMemory pressure: some 0.12%, full 0.00%"))
        << tray.tray()->toolTip().toStdString();
}

// The kernel's reclaim blocks in the kernel for seconds; it runs beside the window, which goes on
// ticking and answering the bus. Whatever asks while it runs joins it: one request reaches the
// kernel, and every caller hears that run's outcome when it ends (a failure before its box).
TEST(WindowBus, AKernelReclaimRunsBesideTheWindowAndEveryoneAskingMeanwhileJoinsIt) {
    BusApp b;
    b.form.reclaimMethod = ReclaimMethod::Kernel;
    b.form.reclaimPause = {};
    b.setTarget("100", "0");
    FakeKernelReclaimer& kernel = b.app.p.kernel;
    for (const bool refused : {false, true}) {
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> entered{false};
        kernel.during = [&] {
            entered = true;
            released.wait();
        };
        kernel.refusal = refused
                             ? std::optional<std::string>("The kernel refused the reclaim request")
                             : std::nullopt;
        kernel.requests.clear();
        b.bus.reclaims.clear();
        std::vector<BusOutcome> replies;
        std::size_t repliesWhileBoxOpen = 0;
        b.app.p.errorBox.onShow = [&] { repliesWhileBoxOpen = replies.size(); };
        const auto collect = [&replies](const BusOutcome& o) { replies.push_back(o); };

        b.bus.server->freeNow(std::nullopt, collect);
        while (!entered)
            std::this_thread::yield();
        // Held in the kernel: the call waits, the window does not.
        EXPECT_TRUE(replies.empty());
        b.app.p.memory.setAvailableKB(refused ? 5000 : 4000);
        b.app.tick();
        EXPECT_EQ(b.properties().value("AvailableKiB"), QVariant(qlonglong{refused ? 5000 : 4000}));
        b.form.guard([&] { b.form.Button1Click(); });
        b.bus.server->freeNow(QStringLiteral("5"), collect);
        EXPECT_TRUE(replies.empty());

        release.set_value();
        b.form.kernelReclaims->wait();
        kernel.during = {};
        ASSERT_EQ(replies.size(), 2u);
        if (refused) {
            EXPECT_TRUE(kernel.requests.empty());
            for (const BusOutcome& o : replies) {
                EXPECT_EQ(o.status, BusOutcome::Status::Failed);
                EXPECT_EQ(o.text, "The kernel refused the reclaim request");
            }
            EXPECT_EQ(repliesWhileBoxOpen, 2u) << "the replies go before the box";
            EXPECT_EQ(b.app.p.errorBox.boxes.size(), 1u) << "one run, one box";
        } else {
            EXPECT_EQ(kernel.requests.size(), 1u) << "no second run";
            ASSERT_EQ(b.bus.reclaims.size(), 1u);
            for (const BusOutcome& o : replies) {
                EXPECT_EQ(o.status, BusOutcome::Status::Ok);
                EXPECT_EQ(o.text, b.bus.reclaims[0].line);
            }
        }
    }
}

// An amount of its own on the bus (and so `--free-now=N` to a running program) takes the chosen
// method too; a run that gave back a part, or nothing, says so in its reply's status.
TEST(WindowBus, AnAmountUsesTheChosenMethodAndTheReplyTellsAPartFromAll) {
    BusApp b;
    b.form.reclaimMethod = ReclaimMethod::Kernel;
    b.form.reclaimPause = {};
    FakeKernelReclaimer& kernel = b.app.p.kernel;
    const struct {
        std::optional<std::uint64_t> takes;
        BusOutcome::Status status;
    } rows[] = {
        {std::nullopt, BusOutcome::Status::Ok},
        {1 << 20, BusOutcome::Status::Partial},
        {0, BusOutcome::Status::Nothing},
    };
    for (const auto& row : rows) {
        kernel.takes = row.takes;
        kernel.requests.clear();
        std::vector<BusOutcome> replies;
        b.bus.server->freeNow(QStringLiteral("8"),
                              [&replies](const BusOutcome& o) { replies.push_back(o); });
        b.form.kernelReclaims->wait();
        ASSERT_EQ(kernel.requests.size(), 1u);
        EXPECT_EQ(kernel.requests[0].bytes, 8u << 20);
        EXPECT_TRUE(b.app.p.bitmaps.made.empty()) << "no ballast";
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].status, row.status) << replies[0].text.toStdString();
        EXPECT_TRUE(replies[0].text.startsWith("freed ")) << replies[0].text.toStdString();
    }
}

TEST(WindowBus, ShowRestoresAMinimisedWindow) {
    BusApp b;
    b.form.show();
    b.form.showMinimized();
    ASSERT_TRUE(b.form.isMinimized());
    b.bus.server->show();
    EXPECT_FALSE(b.form.isMinimized());
    EXPECT_TRUE(b.form.isVisible());
}

TEST(WindowBus, TheFiguresAreThereBeforeTheFirstTick) {
    BusApp b;
    b.app.p.memory.setAvailableKB(4000);
    const QVariantMap p = b.properties();
    EXPECT_EQ(p.value("AvailableKiB"), QVariant(qlonglong{4000}));
    EXPECT_EQ(p.value("TotalKiB"), QVariant(qlonglong{16384}));
    EXPECT_EQ(p.value("Percent"), QVariant(24));
}

TEST(WindowBus, NothingRunIsNoSuccess) {
    // Before the About window exists (an error box from start-up is open) there is no ballast.
    BusApp b;
    b.setTarget("2", "3");
    TForm3* about = b.form.Form3;
    b.form.Form3 = nullptr;
    for (const std::optional<QString>& amount :
         {std::optional<QString>(), std::optional<QString>("1.5")}) {
        const std::vector<BusOutcome> r = b.bus.callFreeNow(amount);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].status, BusOutcome::Status::Failed);
        EXPECT_EQ(r[0].text, "Velto Quorvin is still starting: nothing was reclaimed");
    }
    b.form.Form3 = about;
    EXPECT_TRUE(b.app.p.bitmaps.made.empty());
}

TEST(WindowBus, AnInvalidAmountIsNotSentBackWhole) {
    BusApp b;
    const std::vector<BusOutcome> r = b.bus.callFreeNow(QString(1 << 20, QLatin1Char('9')) + "x");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].status, BusOutcome::Status::Invalid);
    EXPECT_LT(r[0].text.size(), 120) << r[0].text.left(200).toStdString();
    EXPECT_TRUE(r[0].text.startsWith("'9999")) << r[0].text.left(200).toStdString();
}

TEST(WindowBus, AClosingWindowIsNotShownAgain) {
    BusApp b;
    b.form.show();
    EXPECT_EQ(b.bus.server->show().status, BusOutcome::Status::Ok);
    b.form.close();
    const BusOutcome shown = b.bus.server->show();
    EXPECT_EQ(shown.status, BusOutcome::Status::Failed);
    EXPECT_FALSE(b.form.isVisible());
}

} // namespace
