/*
 * Checks how page counts become the figures on the main window, first in the pure functions and
 * then in a running TestApp. The total is read once at start and sets the label and the gauge
 * maximum; each tick reads the available memory and updates label, window title and gauge. The
 * tests steer both reads through the fake in app.p.memory, so a failure must be set before the
 * start or tick it is meant to hit. Unless a test changes it, the fake reports 16384 KB in total
 * and 5000 KB available.
 */
#include "memory/monitor.h"
#include "support/test_platform.h"

#include <gtest/gtest.h>

using namespace quorvin;
using namespace quorvin::test;

namespace {

struct TotalCase {
    const char* why;
    // Listed as available pages, total pages and page size in bytes.
    MemoryPages pages;
    // Tenths are cut off, not rounded. 3000 pages of 8192 bytes are 24000 KB, which is 23 MB and
    // 448 KB; 448 * 10 / 1024 gives 4.
    std::int64_t mb, tenths, maxKB;
    const char* text;
};

TEST(TotalFigures, Table) {
    const TotalCase cases[] = {
        {"16 MB in 4 KiB pages", {1250, 4096, 4096}, 16, 0, 16384, "Total Windows RAM: 16.0 MB"},
        {"8 MB", {0, 2048, 4096}, 8, 0, 8192, "Total Windows RAM: 8.0 MB"},
        {"15.97 MB shows as 15.9, truncated",
         {0, 16353, 1024},
         15,
         9,
         16353,
         "Total Windows RAM: 15.9 MB"},
        {"another page size enters every product",
         {0, 3000, 8192},
         23,
         4,
         24000,
         "Total Windows RAM: 23.4 MB"},
        {"24 GiB passes the old 16- and 32-bit ranges",
         {0, 6291456, 4096},
         24576,
         0,
         25165824,
         "Total Windows RAM: 24576.0 MB"},
        {"64 GiB less a little",
         {0, 16777215, 4096},
         65535,
         9,
         67108860,
         "Total Windows RAM: 65535.9 MB"},
        {"nothing readable", {0, 0, 0}, 0, 0, 0, "Total Windows RAM: 0.0 MB"},
    };
    for (const auto& c : cases) {
        const TotalFigures t = totalFigures(c.pages);
        EXPECT_EQ(t.wholeMB, c.mb) << c.why;
        EXPECT_EQ(t.tenths, c.tenths) << c.why;
        EXPECT_EQ(t.totalKB, c.maxKB) << c.why;
        EXPECT_EQ(t.text, QString::fromLatin1(c.text)) << c.why;
    }
}

struct AvailableCase {
    const char* why;
    // The label needs only the first figure, the title both. For 5000 of 16384 KB the label cuts
    // 4.88 to 4.8 and the title cuts 30.5 to 30. In the row with tens of GiB, KB times 100 is
    // 2,353,260,000, past a signed 32-bit integer.
    std::int64_t availableKB, maxKB;
    const char* label;
    const char* title;
};

TEST(DisplayStep, Texts) {
    const AvailableCase cases[] = {
        {"worked example", 5000, 16384, "Available RAM: 4.8 MB", "30% - 5000KB Free"},
        {"nothing free", 0, 16384, "Available RAM: 0.0 MB", "0% - 0KB Free"},
        {"1,023 KB truncates to 0.9", 1023, 16384, "Available RAM: 0.9 MB", "6% - 1023KB Free"},
        {"1,024 KB is 1.0", 1024, 16384, "Available RAM: 1.0 MB", "6% - 1024KB Free"},
        {"all free", 16384, 16384, "Available RAM: 16.0 MB", "100% - 16384KB Free"},
        {"above the maximum the percentage passes 100", 20000, 16384, "Available RAM: 19.5 MB",
         "122% - 20000KB Free"},
        {"tens of GiB, no grouping and no overflow", 23532600, 24680648,
         "Available RAM: 22981.0 MB", "95% - 23532600KB Free"},
        {"unknown total: no division by zero", 5000, 0, "Available RAM: 4.8 MB",
         "0% - 5000KB Free"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(availableText(c.availableKB), QString::fromLatin1(c.label)) << c.why;
        EXPECT_EQ(titleText(c.availableKB, c.maxKB), QString::fromLatin1(c.title)) << c.why;
    }
}

TEST(DisplayStep, TickShowsTheFiguresThreeWays) {
    // Built without an argument, TestApp has already run its start, so the total is in place
    // before any tick.
    TestApp app;
    EXPECT_EQ(app.form1->Label3->Caption(), "Total Windows RAM: 16.0 MB");
    EXPECT_EQ(app.form1->Gauge1->MaxValue(), 16384);
    EXPECT_EQ(app.form1->TotalRamMB, 16);
    EXPECT_EQ(app.form1->Label1->Caption(), "1") << "design text until the first tick";
    EXPECT_EQ(app.p.title.value, "Velto Quorvin 3.x");

    app.tick();
    EXPECT_EQ(app.form1->Label1->Caption(), "Available RAM: 4.8 MB");
    EXPECT_EQ(app.p.title.value, "30% - 5000KB Free");
    EXPECT_EQ(app.form1->Gauge1->Progress(), 5000);
    EXPECT_EQ(app.form1->Gauge1->PercentDone(), 30);
    EXPECT_TRUE(app.p.errorBox.boxes.empty());
}

TEST(DisplayStep, GaugeKeepsItsValueWhenAvailableExceedsTheMaximum) {
    TestApp app;
    // This first tick gives the gauge a valid 5000 to keep. The later 20000 is ignored, not
    // clamped to 16384, while title and label show it in full.
    app.tick();
    app.p.memory.pages.availablePages = 5000; // 20,000 KB of a 16,384 KB maximum
    app.tick();
    EXPECT_EQ(app.p.title.value, "122% - 20000KB Free");
    EXPECT_EQ(app.form1->Label1->Caption(), "Available RAM: 19.5 MB");
    EXPECT_EQ(app.form1->Gauge1->Progress(), 5000);
}

TEST(DisplayStep, UnreadableFiguresKeepTheLastOnes) {
    TestApp app;
    app.tick();
    // A failed read changes nothing on screen and opens no error box.
    app.p.memory.fail = true;
    app.tick();
    EXPECT_EQ(app.p.title.value, "30% - 5000KB Free");
    EXPECT_EQ(app.form1->Label1->Caption(), "Available RAM: 4.8 MB");
    EXPECT_TRUE(app.p.errorBox.boxes.empty());
}

TEST(DisplayStep, UnreadableTotalAtStartLeavesZeroMaximumAndNoCrash) {
    // The start is held back so that the failure is in place when the total is read.
    TestApp app(false);
    app.p.memory.fail = true;
    app.start();
    EXPECT_EQ(app.form1->Gauge1->MaxValue(), 0);
    app.p.memory.fail = false;
    app.tick();
    // A tick does not read the total again, so the maximum stays 0 and the percentage stays 0
    // although 5000 KB are free.
    EXPECT_EQ(app.p.title.value, "0% - 5000KB Free");
    EXPECT_EQ(app.form1->Gauge1->PercentDone(), 0);
}

} // namespace
