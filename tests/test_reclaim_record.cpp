// The one-line report of a reclaim, and several reclaims told as one.
#include "memory/reclaim_record.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>
#include <limits>

using namespace quorvin;

namespace {

// Builds reclaim records by hand and checks the exact text, freed amounts and exit codes that are
// made from them. Most records come from record(), and a test turns one into a kernel run by
// setting its method and cgroup figures. The tally tests pass records to add() one after another,
// and that order matters, since the figures told span from the first to the last and triggers are
// named as met. Snapshots are in KiB but askedBytes and the cgroup figures are in bytes, so a
// factor of 1024 lies between them.
constexpr std::int64_t GB = 1024 * 1024; // in KiB

// A run of the ballast that asked for 8 GB.
ReclaimRecord record(MemorySnapshot before, MemorySnapshot after, std::int64_t micros) {
    // Fields not set here keep their defaults, so a record has no trigger, pressure or cgroup
    // figures until a test adds them.
    ReclaimRecord r;
    // GB counts KiB, so the further 1024 turns 8 GB into bytes.
    r.askedBytes = 8 * GB * 1024;
    r.before = before;
    r.after = after;
    r.elapsedMicros = micros;
    return r;
}

// The freed figure follows the rise in free memory, not in available memory, and stops at zero. On
// the large machine available rises by 1536 GB and free by 1500 GB, and the line says 1500.0. Each
// figure is rounded by itself: 0.94 and 0.96 GB print as 0.9 and 1.0, yet freed stays 0.0 because
// free memory did not move.
TEST(ReportLine, Figures) {
    const struct {
        const char* why;
        // Held by value, since the rows are filled from temporaries that record() returns.
        ReclaimRecord record;
        // The whole expected text. In the half tenth row GB / 20 + 1 is 52429 KiB, just over 0.05
        // GB, so it prints 0.1, while 4'999 microseconds stay under half a hundredth and print
        // 0.00. In the extreme row the lowest 64-bit KiB count divided by 2^20 gives
        // -8796093022208.0, and a swap of -1 KiB rounds to 0.0 with no minus sign.
        const char* line;
    } rows[] = {
        {"a typical run",
         record({31 * GB / 10, 8 * GB / 10, 0}, {43 * GB / 10, 2 * GB, 0}, 410'000),
         "freed 1.2 GB in 0.41 s: available 3.1 -> 4.3 GB, free 0.8 -> 2.0 GB, swap 0.0 -> 0.0 GB"},
        {"figures go to the nearest tenth: 0.96 GB is 1.0, 0.94 GB is 0.9",
         record({94 * GB / 100, 0, 0}, {96 * GB / 100 + 1, 0, 0}, 0),
         "freed 0.0 GB in 0.00 s: available 0.9 -> 1.0 GB, free 0.0 -> 0.0 GB, swap 0.0 -> 0.0 GB"},
        {"available fell: nothing was freed, and no minus sign",
         record({5 * GB, GB, 0}, {4 * GB, GB, GB / 2}, 1'234'567),
         "freed 0.0 GB in 1.23 s: available 5.0 -> 4.0 GB, free 1.0 -> 1.0 GB, swap 0.0 -> 0.5 GB"},
        {"a half tenth rounds up; seconds round to hundredths",
         record({0, 0, 0}, {GB / 20 + 1, GB / 20 + 1, 0}, 4'999),
         "freed 0.1 GB in 0.00 s: available 0.0 -> 0.1 GB, free 0.0 -> 0.1 GB, swap 0.0 -> 0.0 GB"},
        {"page cache dropped: available holds still, free memory rises by what was freed",
         record({229 * GB / 10, 38 * GB / 10, 0}, {227 * GB / 10, 121 * GB / 10, 0}, 3'820'000),
         "freed 8.3 GB in 3.82 s: available 22.9 -> 22.7 GB, free 3.8 -> 12.1 GB, "
         "swap 0.0 -> 0.0 GB"},
        {"a large machine; a long run",
         record({0, 0, 0}, {1536 * GB, 1500 * GB, 64 * GB}, 75'005'000),
         "freed 1500.0 GB in 75.01 s: available 0.0 -> 1536.0 GB, free 0.0 -> 1500.0 GB, "
         "swap 0.0 -> 64.0 GB"},
        {"figures past any real machine neither overflow nor wrap",
         record({0, std::numeric_limits<std::int64_t>::max(), -1},
                {std::numeric_limits<std::int64_t>::min(), -GB, 0}, -5),
         "freed 0.0 GB in 0.00 s: available 0.0 -> -8796093022208.0 GB, "
         "free 8796093022208.0 -> -1.0 GB, swap 0.0 -> 0.0 GB; nothing had to be dropped: the "
         "8192.0 MB asked for were free already"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(reportLine(row.record), QString::fromUtf8(row.line)) << row.why;

    // The kernel's reclaim frees page cache, which counted as available already: the session's
    // own figure says what it took, of what was asked, and apart from it what free memory did.
    const auto kernel = [](std::int64_t askedMiB, std::int64_t beforeMiB, std::int64_t afterMiB,
                           std::int64_t freeAfterKiB) {
        // Available stays at 3 GB and free memory starts at 1 GB in every kernel record, so only
        // the session's figures and the final free memory vary.
        ReclaimRecord r = record({3 * GB, GB, 0}, {3 * GB, freeAfterKiB, 0}, 150'000);
        r.method = ReclaimMethod::Kernel;
        // Shifting by 20 turns MiB into bytes, the unit of all three session figures.
        r.askedBytes = askedMiB << 20;
        r.cgroupBeforeBytes = beforeMiB << 20;
        r.cgroupAfterBytes = afterMiB << 20;
        return r;
    };
    // 200 MiB is 0.195 GB and prints as 0.2; 1400 and 1200 MiB print as 1.4 and 1.2. All that was
    // asked for came back, hence exit status 0.
    ReclaimRecord all = kernel(200, 1400, 1200, 12 * GB / 10);
    // 100 MiB of the 1024 asked for came back: short of the target but not empty, which is exit
    // status 3.
    ReclaimRecord part = kernel(1024, 1400, 1300, GB + GB / 10);
    part.complete = false;
    part.shortOf = QStringLiteral("the kernel found no more");
    // The session's figure is the same before and after, so nothing was freed and the exit status
    // is 1, although the reason text is the same as for the partial run.
    ReclaimRecord none = kernel(1024, 1400, 1400, GB);
    none.complete = false;
    none.shortOf = QStringLiteral("the kernel found no more");
    // Moved to zram: the session gave it back, yet free memory fell.
    ReclaimRecord zram = kernel(256, 600, 400, GB - 80 * 1024);
    // The whole 200 MiB went to swap, which the line tells apart from the freed total. The 256 MiB
    // asked for is exactly 0.25 GB and rounds up to 0.3, while free memory drops by 80 MiB and
    // prints as -0.1.
    zram.toSwapBytes = std::int64_t{200} << 20;
    zram.compressedSwap = true;
    ReclaimRecord cut = kernel(1024, 1400, 1300, GB);
    cut.complete = false;
    // The reason is printed in brackets as given. An interrupted run that freed something exits
    // with 3, just like one where the kernel ran out.
    cut.shortOf = QStringLiteral("interrupted");
    const struct {
        // A reference, so the records have to be named locals that outlive the table.
        const ReclaimRecord& record;
        const char* line;
        int exit;
    } kernelRows[] = {
        {all,
         "freed 0.2 of 0.2 GB asked from the session in 0.15 s, free memory +0.2 GB: session "
         "1.4 -> 1.2 GB, available 3.0 -> 3.0 GB, free 1.0 -> 1.2 GB, swap 0.0 -> 0.0 GB",
         0},
        {part,
         "freed 0.1 of 1.0 GB asked from the session in 0.15 s (the kernel found no more), free "
         "memory +0.1 GB: session 1.4 -> 1.3 GB, available 3.0 -> 3.0 GB, free 1.0 -> 1.1 GB, "
         "swap 0.0 -> 0.0 GB",
         3},
        {none,
         "freed 0.0 of 1.0 GB asked from the session in 0.15 s (the kernel found no more), free "
         "memory 0.0 GB: session 1.4 -> 1.4 GB, available 3.0 -> 3.0 GB, free 1.0 -> 1.0 GB, "
         "swap 0.0 -> 0.0 GB",
         1},
        {zram,
         "freed 0.2 of 0.3 GB asked from the session in 0.15 s, 0.2 GB of it to compressed swap, "
         "free memory -0.1 GB: session 0.6 -> 0.4 GB, available 3.0 -> 3.0 GB, free 1.0 -> "
         "0.9 GB, swap 0.0 -> 0.0 GB",
         0},
        {cut,
         "freed 0.1 of 1.0 GB asked from the session in 0.15 s (interrupted), free memory "
         "0.0 GB: session 1.4 -> 1.3 GB, available 3.0 -> 3.0 GB, free 1.0 -> 1.0 GB, swap "
         "0.0 -> 0.0 GB",
         3},
    };
    // Text and exit status are checked on the same record, so a change to one cannot slip past the
    // other.
    for (const auto& row : kernelRows) {
        EXPECT_EQ(reportLine(row.record), QString::fromUtf8(row.line));
        EXPECT_EQ(exitStatus(row.record), row.exit) << row.line;
    }
    // Free memory rose by 209715 KiB here, but the session shrank by 204800 KiB. The exact count
    // shows that the session's figure is the one used for a kernel run.
    EXPECT_EQ(freedKiB(all), 200 * 1024) << "what the session gave back";
    // Free memory fell by 80 MiB in this record, so a count based on it could not give 200 MiB.
    EXPECT_EQ(freedKiB(zram), 200 * 1024) << "what the session gave back";
    // A ballast run is not judged by what it freed: with every figure at zero it still exits with
    // 0, where the kernel run that freed nothing exits with 1.
    EXPECT_EQ(exitStatus(record({0, 0, 0}, {0, 0, 0}, 0)), 0) << "the ballast holds it all";

    ReclaimRecord unread;
    unread.askedBytes = GB * 1024;
    unread.elapsedMicros = 250'000;
    // Only the snapshot before is set. Without the one after there is no difference to tell, so
    // the line keeps the time and drops every figure, even the one that is known.
    unread.before = MemorySnapshot{GB, GB, 0};
    EXPECT_EQ(reportLine(unread),
              QStringLiteral("reclaimed in 0.25 s; the memory figures could not be read"));
}

// A run that freed nothing says why, where its figures tell, after them and before the pressure:
// nothing was asked, or what was asked was free memory already.
TEST(ReportLine, SaysWhyNothingWasFreed) {
    // Free memory is 2 GB both before and after. The other records are copied from this one, so
    // each differs only in what is set on it below.
    ReclaimRecord zero = record({3 * GB, 2 * GB, 0}, {3 * GB, 2 * GB, 0}, 1'000);
    zero.askedBytes = 0;
    ReclaimRecord free = zero;
    // 64 MiB fits easily in the 2 GB that is free.
    free.askedBytes = std::int64_t{64} << 20;
    free.pressureSome = 0.12;
    // A pressure of 0.0 that has been set is still printed, as 0.00%; the records where none is
    // set end without a pressure part.
    free.pressureFull = 0.0;
    ReclaimRecord dropped = free; // fit in free memory, yet the kernel dropped some cache
    // A rise of 209715 KiB prints as 0.2 GB. As something was freed, no reason is given, though
    // the 64 MiB would have fit in free memory.
    dropped.after->freeKiB += GB / 5;
    ReclaimRecord tight = zero; // all of free memory and a KiB more
    // The sum is in bytes: 2147483649 asked for against 2147483648 free. That is enough for the
    // line to stop claiming that the amount was free already.
    tight.askedBytes = 2 * GB * 1024 + 1;
    ReclaimRecord kernel = zero;
    kernel.method = ReclaimMethod::Kernel;
    // Equal figures mean the session gave nothing back. The amount asked for is still the 0 copied
    // from zero, so a kernel run gets the same reason as a ballast run.
    kernel.cgroupBeforeBytes = kernel.cgroupAfterBytes = std::int64_t{800} << 20;
    const struct {
        const char* why;
        const ReclaimRecord& record;
        const char* line;
    } rows[] = {
        {"a target of 0.0", zero,
         "freed 0.0 GB in 0.00 s: available 3.0 -> 3.0 GB, free 2.0 -> 2.0 GB, swap 0.0 -> 0.0 "
         "GB; nothing was asked: the amount was 0.0 MB (Free Now! frees the Target Free RAM set "
         "in the main window)"},
        {"64 MB out of 2 GB free", free,
         "freed 0.0 GB in 0.00 s: available 3.0 -> 3.0 GB, free 2.0 -> 2.0 GB, swap 0.0 -> 0.0 "
         "GB; nothing had to be dropped: the 64.0 MB asked for were free already; pressure some "
         "0.12% full 0.00%"},
        {"free memory rose: something was dropped", dropped,
         "freed 0.2 GB in 0.00 s: available 3.0 -> 3.0 GB, free 2.0 -> 2.2 GB, swap 0.0 -> 0.0 "
         "GB; pressure some 0.12% full 0.00%"},
        {"more than was free", tight,
         "freed 0.0 GB in 0.00 s: available 3.0 -> 3.0 GB, free 2.0 -> 2.0 GB, swap 0.0 -> 0.0 "
         "GB"},
        {"the kernel asked for nothing", kernel,
         "freed 0.0 of 0.0 GB asked from the session in 0.00 s, free memory 0.0 GB: session 0.8 "
         "-> 0.8 GB, available 3.0 -> 3.0 GB, free 2.0 -> 2.0 GB, swap 0.0 -> 0.0 GB; nothing "
         "was asked: the amount was 0.0 MB (Free Now! frees the Target Free RAM set in the main "
         "window)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(reportLine(row.record), QString::fromUtf8(row.line)) << row.why;

    // The summary says it too, where every reclaim told has the same reason.
    const auto summary = [](std::initializer_list<ReclaimRecord> records) {
        // Takes its records by copy because the trigger is set on each before it is added. The
        // trigger is the same for all, so the summary names it once.
        ReclaimTally t;
        for (ReclaimRecord r : records) {
            r.trigger = QStringLiteral("click");
            t.add(r);
        }
        return tallySummary(t);
    };
    EXPECT_EQ(summary({zero}), QStringLiteral("Freed 0.0 GB (click): nothing was asked"));
    // Both records have the same reason, so it can stand for the pair.
    EXPECT_EQ(summary({free, free}),
              QStringLiteral("Freed 0.0 GB in 2 reclaims (click): it was free already"));
    // One asked for nothing and the other found its amount free already. No single reason fits
    // both, so none is given.
    EXPECT_EQ(summary({zero, free}), QStringLiteral("Freed 0.0 GB in 2 reclaims (click)"));
    EXPECT_EQ(summary({dropped}), QStringLiteral("Freed 0.2 GB (click)"));
}

TEST(ReclaimTally, OneReclaimReadsAsItsOwnReportAndSeveralAddUp) {
    ReclaimTally one;
    // Free memory goes from 0.5 to 1.5 GB, which is the 1.0 GB in the summary.
    const ReclaimRecord first = record({GB, GB / 2, 0}, {2 * GB, GB + GB / 2, 0}, 300'000);
    one.add(first);
    EXPECT_EQ(tallySummary(one), QStringLiteral("Freed 1.0 GB"));
    EXPECT_EQ(tallyLine(one), reportLine(first));

    // What each run freed is added up, even where another program took memory in between; the
    // figures span from before the first to after the last.
    ReclaimTally many = one;
    // Starts at 0.5 GB free although the first run ended at 1.5 GB, as if another program had
    // taken 1 GB. This run still adds its own 0.5 GB.
    many.add(record({GB + GB / 2, GB / 2, 0}, {2 * GB, GB, 0}, 200'000));
    many.add(record({3 * GB, GB, 0}, {2 * GB, GB, GB}, 100'000)); // frees nothing
    EXPECT_EQ(many.count, 3);
    // 1.0 + 0.5 + 0 GB. Taking the last free figure from the first would give only 0.5 GB.
    EXPECT_EQ(many.totalFreedKiB, GB + GB / 2);
    EXPECT_EQ(tallySummary(many), QStringLiteral("Freed 1.5 GB in 3 reclaims"));
    // The times are summed as well: 0.3 + 0.2 + 0.1 s.
    EXPECT_EQ(tallyLine(many),
              QStringLiteral("3 reclaims freed 1.5 GB in 0.60 s: available 1.0 -> 2.0 GB, "
                             "free 0.5 -> 1.0 GB, swap 0.0 -> 1.0 GB"));

    ReclaimTally unread;
    ReclaimRecord noFigures;
    // Neither snapshot is set, so what was freed is unknown, and the summary gives no amount.
    noFigures.askedBytes = GB * 1024;
    unread.add(noFigures);
    EXPECT_EQ(tallySummary(unread), QStringLiteral("Memory reclaimed"));
    unread.add(noFigures);
    // With no snapshot in the tally, the part with the before and after figures is left out.
    EXPECT_EQ(tallyLine(unread), QStringLiteral("2 reclaims freed 0.0 GB in 0.00 s"));
}

TEST(ReclaimTally, TheSummaryNamesEachTriggerOnceInTheOrderMet) {
    const auto triggered = [](const char* trigger) {
        // Each record frees 0.5 GB, so five of them make the 2.5 GB expected below.
        ReclaimRecord r = record({GB, GB / 2, 0}, {GB, GB, 0}, 100'000);
        r.trigger = QString::fromLatin1(trigger);
        return r;
    };
    ReclaimTally t;
    t.add(triggered("level"));
    EXPECT_EQ(tallySummary(t), QStringLiteral("Freed 0.5 GB (level)"));
    // The second "level" is not named again, and the empty trigger adds no name, yet both still
    // count as reclaims and add to the total.
    for (const char* trigger : {"timer", "level", "", "bus"})
        t.add(triggered(trigger));
    EXPECT_EQ(tallySummary(t), QStringLiteral("Freed 2.5 GB in 5 reclaims (level, timer, bus)"));
    EXPECT_TRUE(tallyLine(t).startsWith(QStringLiteral("5 reclaims freed 2.5 GB"))) << "no trigger";
}

} // namespace

TEST(ReclaimMethodName, StoredNamesReadBackAndNothingElseIsAMethod) {
    // A method added to the enum has to be added to this list too, or its name goes unchecked.
    for (const ReclaimMethod m : {ReclaimMethod::Ballast, ReclaimMethod::Kernel})
        EXPECT_EQ(parseReclaimMethod(methodName(m)), m) << methodName(m).toStdString();
    EXPECT_EQ(methodName(ReclaimMethod::Kernel), QStringLiteral("kernel"));
    EXPECT_EQ(methodName(ReclaimMethod::Ballast), QStringLiteral("ballast"));
    // Matching is exact: a capital letter, a trailing space, an empty string or an unknown name
    // gives no method instead of a default.
    for (const char* other : {"", "Kernel", "kernel ", "drop_caches"})
        EXPECT_EQ(parseReclaimMethod(QString::fromLatin1(other)), std::nullopt) << other;
}
