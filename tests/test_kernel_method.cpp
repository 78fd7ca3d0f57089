// The kernel's reclaim as the second way of freeing memory: chosen in the menus, kept in the
// extras section, used by a click and by the automatic recovery, and the ballast wherever the
// session does not offer it.
#include "app/extras.h"
#include "app/reclaim_reporter.h"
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
    ReclaimReporter reporter{notifications, steady, [](const QString&, const QString&) {}};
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
    }
    void click() {
        form.guard([this] { form.Button1Click(); });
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

TEST(KernelMethod, APartialReclaimIsNoErrorAndARefusalIsTheErrorBox) {
    MethodApp a("[Extras]\nReclaim by=kernel\nCache only=1\n");
    a.kernel.stateValue.cacheOnlyOffered = false; // 6.1: "Cache only" is not asked for there
    a.kernel.takes = 10 * MiB;
    a.click();
    EXPECT_TRUE(a.app.p.errorBox.boxes.empty());
    ASSERT_EQ(a.kernel.requests.size(), 1u);
    EXPECT_FALSE(a.kernel.requests[0].cacheOnly);
    ASSERT_EQ(a.records.size(), 1u);
    EXPECT_EQ(*a.records[0].cgroupBeforeBytes - *a.records[0].cgroupAfterBytes,
              static_cast<std::int64_t>(10 * MiB));

    a.kernel.refusal = "Not allowed to reclaim the memory of your session";
    a.click();
    ASSERT_EQ(a.app.p.errorBox.boxes.size(), 1u);
    EXPECT_EQ(a.app.p.errorBox.boxes[0].text,
              QStringLiteral("Not allowed to reclaim the memory of your session."));
    EXPECT_EQ(a.records.size(), 1u) << "no record of a refused run";
}

TEST(KernelMethod, TheAutomaticRecoveryUsesTheChosenMethod) {
    MethodApp a("[Extras]\nReclaim by=kernel\n");
    a.form.Label12->SetCaption("999"); // the level is always above what is free
    a.app.tick();
    EXPECT_TRUE(a.app.p.errorBox.boxes.empty());
    EXPECT_EQ(a.kernel.requests.size(), 1u);
    EXPECT_TRUE(a.app.p.bitmaps.made.empty());
}
