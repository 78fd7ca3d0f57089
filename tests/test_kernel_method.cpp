// The kernel's reclaim as the second way of freeing memory: chosen in the menus, kept in the
// extras section, used by a click and by the automatic recovery, and the ballast wherever the
// session does not offer it.
#include "app/extras.h"
#include "app/reclaim_reporter.h"
#include "memory/kernel_reclaim_run.h"
#include "settings/settings_file_handlers.h"
#include "support/ini_sections.h"
#include "support/test_platform.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

using namespace quorvin;
using namespace quorvin::test;

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

struct MethodApp {
    TestApp app;
    TForm1& form = *app.form1;
    FakeKernelReclaimer& kernel = app.p.kernel;
    RecordingNotifications notifications;
    FakeMonotonicClock steady;
    ReclaimReporter reporter{notifications, steady,
                             [](const QString&, const QString&) { return true; }};
    Extras* extras = new Extras(form, reporter); // owned by the form
    std::vector<ReclaimRecord> records;

    explicit MethodApp(const QByteArray& settings = {}) {
        if (!settings.isEmpty())
            app.p.profiles.setText(kSettingsFile, settings);
        QObject::connect(&form, &TForm1::reclaimed,
                         [this](const ReclaimRecord& r) { records.push_back(r); });
        form.guard([this] { extras->load(); });
        form.Label10->SetCaption("100");
        form.Label11->SetCaption("5");
        form.reclaimPause = {};
        form.reclaimClock = [this] { return steady.ms * 1000; };
    }
    // A click, and the end of the kernel's run that it started.
    void click() {
        form.guard([this] { form.Button1Click(); });
        form.kernelReclaims->wait();
    }
    void tick() {
        app.tick();
        form.kernelReclaims->wait();
    }
    void openMenu() { extras->refreshReclaimBy(); }
};

} // namespace

TEST(KernelMethod, WhereTheSessionOffersNoneTheItemSaysWhyAndTheBallastWorks) {
    // Chosen in an earlier session that offered it.
    MethodApp a("[Extras]\nReclaim by=kernel\n");
    a.kernel.stateValue = {false, "The system runs cgroup v1, which offers no reclaim on request",
                           false};
    a.openMenu();
    EXPECT_FALSE(a.extras->kernelAction()->isEnabled());
    EXPECT_EQ(a.extras->kernelAction()->toolTip(),
              QStringLiteral("The system runs cgroup v1, which offers no reclaim on request"));
    EXPECT_TRUE(a.extras->ballastAction()->isChecked()) << "the method in use";
    EXPECT_FALSE(a.extras->cacheOnlyAction()->isVisible());

    a.click();
    EXPECT_TRUE(a.app.p.errorBox.boxes.empty());
    EXPECT_TRUE(a.kernel.requests.empty());
    EXPECT_EQ(a.app.p.bitmaps.made.size(), 12u) << "the ballast did the work";
    ASSERT_EQ(a.records.size(), 1u);
    EXPECT_EQ(a.records[0].method, ReclaimMethod::Ballast);
    EXPECT_FALSE(a.app.p.profiles.text(kSettingsFile).contains("Reclaim by=ballast"))
        << "the stored choice is kept for a session that offers it";
}

TEST(KernelMethod, ChosenAClickAsksTheKernelForTheTargetAndTheRecordSaysWhatItTook) {
    MethodApp a;
    a.openMenu();
    EXPECT_TRUE(a.extras->ballastAction()->isChecked()) << "the ballast until switched";
    EXPECT_TRUE(a.extras->kernelAction()->isEnabled());
    EXPECT_TRUE(a.extras->cacheOnlyAction()->isVisible());
    EXPECT_FALSE(a.extras->cacheOnlyAction()->isEnabled()) << "only with the kernel chosen";

    const QByteArray before = a.app.p.profiles.text(kSettingsFile);
    a.extras->kernelAction()->trigger();
    EXPECT_TRUE(a.extras->kernelAction()->isChecked());
    EXPECT_TRUE(a.extras->cacheOnlyAction()->isEnabled());
    a.kernel.currentBytes = 900 * MiB;
    a.click();
    ASSERT_EQ(a.kernel.requests.size(), 1u);
    EXPECT_EQ(a.kernel.requests[0].bytes, 1005 * MiB / 10) << "100.5 MB";
    EXPECT_FALSE(a.kernel.requests[0].cacheOnly);
    EXPECT_TRUE(a.app.p.bitmaps.made.empty()) << "no ballast";
    ASSERT_EQ(a.records.size(), 1u);
    const ReclaimRecord& r = a.records[0];
    EXPECT_EQ(r.method, ReclaimMethod::Kernel);
    EXPECT_EQ(r.askedBytes, static_cast<std::int64_t>(1005 * MiB / 10));
    EXPECT_EQ(r.peakBytes, 0);
    EXPECT_EQ(r.cgroupBeforeBytes, static_cast<std::int64_t>(900 * MiB));
    EXPECT_EQ(r.cgroupAfterBytes, static_cast<std::int64_t>(900 * MiB - 1005 * MiB / 10));
    EXPECT_TRUE(r.before && r.after);

    a.extras->cacheOnlyAction()->trigger();
    a.click();
    ASSERT_EQ(a.kernel.requests.size(), 2u);
    EXPECT_TRUE(a.kernel.requests[1].cacheOnly);

    // Kept in the extras section only, and read back by the next run.
    const QByteArray after = a.app.p.profiles.text(kSettingsFile);
    EXPECT_TRUE(after.contains("Reclaim by=kernel")) << after.toStdString();
    EXPECT_TRUE(after.contains("Cache only=1")) << after.toStdString();
    EXPECT_EQ(withoutSection(after, "[Extras]"), withoutSection(before, "[Extras]"));
    MethodApp later(after);
    later.openMenu();
    EXPECT_TRUE(later.extras->kernelAction()->isChecked());
    EXPECT_TRUE(later.extras->cacheOnlyAction()->isChecked());
    later.click();
    ASSERT_EQ(later.kernel.requests.size(), 1u);
    EXPECT_TRUE(later.kernel.requests[0].cacheOnly);

    // Switched back: the ballast again.
    later.extras->ballastAction()->trigger();
    later.click();
    EXPECT_EQ(later.kernel.requests.size(), 1u);
    EXPECT_EQ(later.app.p.bitmaps.made.size(), 12u);
}

TEST(KernelMethod, APartialReclaimIsNoErrorAndSaysSoAndARefusalIsTheErrorBox) {
    MethodApp a("[Extras]\nReclaim by=kernel\n");
    // The kernel found only 10 MiB; a signal cut the request short after 20 MiB.
    const struct {
        std::optional<std::uint64_t> takes, interruptedAfter;
        std::uint64_t taken;
        const char* shortOf;
    } rows[] = {
        {10 * MiB, std::nullopt, 10 * MiB, "the kernel found no more"},
        {std::nullopt, 20 * MiB, 20 * MiB, "interrupted"},
    };
    for (const auto& row : rows) {
        a.kernel.takes = row.takes;
        a.kernel.interruptedAfter = row.interruptedAfter;
        a.records.clear();
        a.click();
        EXPECT_TRUE(a.app.p.errorBox.boxes.empty());
        ASSERT_EQ(a.records.size(), 1u);
        const ReclaimRecord& r = a.records[0];
        EXPECT_EQ(*r.cgroupBeforeBytes - *r.cgroupAfterBytes, static_cast<std::int64_t>(row.taken));
        EXPECT_FALSE(r.complete);
        EXPECT_EQ(r.shortOf, QString::fromLatin1(row.shortOf));
        EXPECT_EQ(exitStatus(r), kExitPart);
        EXPECT_TRUE(reportLine(r).contains(QStringLiteral("(%1)").arg(row.shortOf)));
    }

    a.kernel.interruptedAfter.reset();
    a.kernel.refusal = "Not allowed to reclaim the memory of your session";
    a.click();
    ASSERT_EQ(a.app.p.errorBox.boxes.size(), 1u);
    EXPECT_EQ(a.app.p.errorBox.boxes[0].text,
              QStringLiteral("Not allowed to reclaim the memory of your session."));
    EXPECT_EQ(a.records.size(), 1u) << "no record of a refused run";
}

// Where the kernel refuses "swappiness=0" (6.1), a stored "Cache only" stays, says how it is
// kept, and no request pushes the programs' memory to swap beyond the step that showed it.
TEST(KernelMethod, CacheOnlyIsKeptWhereTheKernelCannotKeepItItself) {
    MethodApp a("[Extras]\nReclaim by=kernel\nCache only=1\n");
    a.kernel.stateValue.cacheOnlyOffered = false;
    a.kernel.fileBytes = 40 * MiB;
    a.kernel.anonBytes = 472 * MiB;
    a.kernel.fileKept = 24 * MiB; // below it the "kernel" takes programs' memory
    a.openMenu();
    EXPECT_TRUE(a.extras->cacheOnlyAction()->isVisible());
    EXPECT_TRUE(a.extras->cacheOnlyAction()->isChecked());
    EXPECT_TRUE(a.extras->cacheOnlyAction()->isEnabled());
    EXPECT_TRUE(a.extras->cacheOnlyAction()->toolTip().contains("cannot keep a reclaim"));

    a.click();
    EXPECT_TRUE(a.app.p.errorBox.boxes.empty());
    ASSERT_GT(a.kernel.requests.size(), 1u);
    EXPECT_EQ(a.kernel.requests[0].bytes, kCacheProbeBytes) << "the first step finds out";
    for (const auto& r : a.kernel.requests)
        EXPECT_LE(r.bytes, kCacheStepBytes);
    EXPECT_LE(a.kernel.swapBytes, kCacheStepBytes);
    EXPECT_GE(a.kernel.fileBytes, 0u);
    ASSERT_EQ(a.records.size(), 1u);
    EXPECT_FALSE(a.records[0].complete);
    EXPECT_EQ(a.records[0].shortOf, QStringLiteral("kept to the page cache"));
    EXPECT_TRUE(a.app.p.profiles.text(kSettingsFile).contains("Cache only=1"));

    // A kernel that takes programs' memory from the first step on: that step is all it asks.
    a.kernel.fileBytes = 40 * MiB;
    a.kernel.fileKept = 40 * MiB;
    a.kernel.swapBytes = 0;
    a.kernel.requests.clear();
    a.click();
    ASSERT_EQ(a.kernel.requests.size(), 1u);
    EXPECT_EQ(a.kernel.swapBytes, kCacheProbeBytes);
    a.kernel.fileKept = 24 * MiB;

    // Page cache mostly in use (a program's mapping): nothing is asked at all.
    a.kernel.fileBytes = 80 * MiB;
    a.kernel.fileInUse = 64 * MiB;
    a.kernel.requests.clear();
    a.click();
    EXPECT_TRUE(a.kernel.requests.empty());
    a.kernel.fileInUse = 0;

    // Where the kernel keeps it itself, one request says so.
    a.kernel.stateValue.cacheOnlyOffered = true;
    a.kernel.requests.clear();
    a.click();
    ASSERT_EQ(a.kernel.requests.size(), 1u);
    EXPECT_TRUE(a.kernel.requests[0].cacheOnly);
    a.openMenu();
    EXPECT_FALSE(a.extras->cacheOnlyAction()->toolTip().contains("cannot keep a reclaim"));
}

// A target beyond what the session can spare would swap the desktop itself out.
TEST(KernelMethod, NoRequestAsksForMoreThanTheSessionCanSpare) {
    MethodApp a("[Extras]\nReclaim by=kernel\n");
    a.kernel.currentBytes = 606 * MiB;
    a.form.Label10->SetCaption("1000");
    a.form.Label11->SetCaption("0");
    a.click();
    ASSERT_EQ(a.kernel.requests.size(), 1u);
    EXPECT_EQ(a.kernel.requests[0].bytes, 303 * MiB) << "half of what the session holds";
    ASSERT_EQ(a.records.size(), 1u);
    EXPECT_FALSE(a.records[0].complete);
    EXPECT_EQ(exitStatus(a.records[0]), kExitPart);

    const struct {
        std::uint64_t asked, session, bound;
    } rows[] = {
        {100 * MiB, 606 * MiB, 100 * MiB},
        {1000 * MiB, 606 * MiB, 303 * MiB},
        {100 * MiB, 100 * MiB, 36 * MiB}, // the floor
        {100 * MiB, 50 * MiB, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(boundedRequest(r.asked, r.session), r.bound) << r.asked << " " << r.session;
}

// Below a level the kernel's reclaim cannot reach, the level trigger does not fire every tick:
// 30 s after a run, then twice as long each time, and at once again after the level was met.
TEST(KernelMethod, BelowALevelItCannotReachTheLevelTriggerHoldsOff) {
    MethodApp a("[Extras]\nReclaim by=kernel\n");
    a.form.Label12->SetCaption("999");
    std::vector<std::int64_t> runsAt; // seconds
    for (int s = 0; s < 600; ++s) {
        const std::size_t before = a.records.size();
        a.tick();
        if (a.records.size() > before)
            runsAt.push_back(s);
        a.steady.ms += 1000;
    }
    EXPECT_EQ(runsAt, (std::vector<std::int64_t>{0, 30, 90, 210, 450}));
    for (std::size_t i = 2; i < runsAt.size(); ++i)
        EXPECT_GE(runsAt[i] - runsAt[i - 2], 60) << "at most two runs a minute";

    // Met once: the next fall below fires at once.
    a.form.Label12->SetCaption("0");
    a.tick();
    a.form.Label12->SetCaption("999");
    const std::size_t before = a.records.size();
    a.tick();
    EXPECT_EQ(a.records.size(), before + 1);

    // The ballast keeps firing every tick, as it always did.
    MethodApp b;
    b.form.Label10->SetCaption("0");
    b.form.Label11->SetCaption("1");
    b.form.Label12->SetCaption("999");
    for (int s = 0; s < 5; ++s)
        b.tick();
    EXPECT_EQ(b.records.size(), 5u);
}

TEST(KernelMethod, TheAutomaticRecoveryUsesTheChosenMethod) {
    MethodApp a("[Extras]\nReclaim by=kernel\n");
    a.form.Label12->SetCaption("999"); // the level is always above what is free
    a.tick();
    EXPECT_TRUE(a.app.p.errorBox.boxes.empty());
    EXPECT_EQ(a.kernel.requests.size(), 1u);
    EXPECT_TRUE(a.app.p.bitmaps.made.empty());
    // Its record, which comes when the run on the worker ends, is the recovery's; a click's is not.
    ASSERT_EQ(a.records.size(), 1u);
    EXPECT_TRUE(a.records[0].automatic);
    a.click();
    ASSERT_EQ(a.records.size(), 2u);
    EXPECT_FALSE(a.records[1].automatic);
}

// Freed pages sit on the processors' own lists for a while, counted neither free nor available:
// the figures after a run are read again until free memory stops rising. Memory pushed to zram
// is the session's given back, not free memory: the record says where it went.
TEST(KernelMethod, TheFiguresAfterSettleAndWhatWentToCompressedSwapIsTold) {
    FakeMemory memory;
    FakeKernelReclaimer kernel;
    kernel.fileKept = kernel.fileBytes; // all it takes goes to swap
    kernel.compressed = true;
    memory.snapshotQueue = {MemorySnapshot{100, 100, 0}, MemorySnapshot{150, 10'000, 0},
                            MemorySnapshot{150, 40'000, 0}, MemorySnapshot{150, 41'000, 0}};
    std::vector<int> pauses;
    const ReclaimRecord r = recordKernelReclaim(
        memory, kernel, [] { return std::int64_t{0}; }, 64 * MiB, false,
        [&pauses](int ms) { pauses.push_back(ms); });
    EXPECT_EQ(pauses, (std::vector<int>{250, 250, 250}));
    ASSERT_TRUE(r.after);
    EXPECT_EQ(r.after->freeKiB, 41'000) << "read once it stopped rising";
    EXPECT_EQ(r.toSwapBytes, static_cast<std::int64_t>(64 * MiB));
    EXPECT_TRUE(r.compressedSwap);
    EXPECT_TRUE(reportLine(r).contains("of it to compressed swap"));

    // At most a second and a half of reading.
    memory.snapshotQueue.clear();
    for (int n = 1; n <= 10; ++n)
        memory.snapshotQueue.push_back(MemorySnapshot{0, n * 100'000, 0});
    pauses.clear();
    recordKernelReclaim(
        memory, kernel, [] { return std::int64_t{0}; }, MiB, false,
        [&pauses](int ms) { pauses.push_back(ms); });
    EXPECT_EQ(pauses.size(), 6u);
}
