// The kernel memory summary parser and the memory manager built on it.
#include "platform/linux/linux_memory.h"
#include "platform/linux/meminfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quorvin;

namespace {

std::string fixturePath(const char* name) {
    return std::string(QUORVIN_TEST_DATA_DIR) + "/meminfo/" + name;
}

// EXPECT is used because a function returning a value cannot hold an ASSERT. A fixture that does
// not open fails the test by name and yields empty text. The file is opened without text mode, so
// tabs and CRLF endings reach the parser as stored.
std::string fixture(const char* name) {
    QFile file(QString::fromStdString(fixturePath(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().toStdString();
}

using Field = std::optional<std::int64_t>;

} // namespace

TEST(MeminfoParser, ReadsEveryFieldFromItsOwnLine) {
    // Every field carries a distinct value, so a field read from the wrong line shows.
    const MeminfoKiB info = parseMeminfo(fixture("distinct.txt"));
    EXPECT_EQ(info.memTotal, Field(16315392));
    EXPECT_EQ(info.memFree, Field(1234567));
    EXPECT_EQ(info.memAvailable, Field(9876543));
    EXPECT_EQ(info.buffers, Field(111111));
    EXPECT_EQ(info.cached, Field(5555555)); // not SwapCached, which comes after it
    EXPECT_EQ(info.shmem, Field(444444));
    EXPECT_EQ(info.swapTotal, Field(2097148));
    EXPECT_EQ(info.swapFree, Field(2000000));
    // The reported figure wins over the estimate. Free plus buffers plus cached less shared memory
    // would give 6456789 here, so taking the wrong path shows.
    EXPECT_EQ(availableKiB(info), Field(9876543));
}

// A bad line costs its own field and no other. The field is then absent rather than 0, so a caller
// can tell an unreadable figure from an empty one.
TEST(MeminfoParser, SkipsDamagedLinesAndKeepsTheReadableOnes) {
    const MeminfoKiB info = parseMeminfo(fixture("junk.txt"));
    EXPECT_EQ(info.memTotal, Field(2048000)) << "a bad line before a good one";
    EXPECT_EQ(info.memFree, std::nullopt) << "overflowing and empty values";
    EXPECT_EQ(info.memAvailable, Field(640000)) << "text after the unit; tab and CRLF";
    EXPECT_EQ(info.buffers, std::nullopt) << "a negative value";
    EXPECT_EQ(info.cached, std::nullopt) << "no colon";
    EXPECT_EQ(info.shmem, std::nullopt) << "a unit other than kB";
}

TEST(MeminfoParser, EdgeTexts) {
    EXPECT_EQ(parseMeminfo("").memTotal, std::nullopt);
    EXPECT_EQ(parseMeminfo("MemTotal: 7 kB").memTotal, Field(7)) << "no final newline";
    // The largest value that fits in 64 bits is kept. One more gives no value, neither wrapped to
    // a negative nor held at the maximum.
    EXPECT_EQ(parseMeminfo("MemTotal: 9223372036854775807 kB\n").memTotal, Field(INT64_MAX));
    EXPECT_EQ(parseMeminfo("MemTotal: 9223372036854775808 kB\n").memTotal, std::nullopt);
    EXPECT_EQ(parseMeminfo("memtotal: 7 kB\n").memTotal, std::nullopt) << "names are exact";
    // The whole name up to the colon must match; a known name as a prefix is not enough.
    EXPECT_EQ(parseMeminfo("MemTotalX: 7 kB\n").memTotal, std::nullopt);
}

TEST(MeminfoParser, AvailableFallsBackWhereTheKernelHasNoMemAvailable) {
    // 100000 + 20000 + 300000 - 50000
    EXPECT_EQ(availableKiB(parseMeminfo(fixture("no_available.txt"))), Field(370000));

    MeminfoKiB onlyFree;
    // Buffers, cache and shared memory are absent and count as 0 in the estimate, leaving 42.
    onlyFree.memFree = 42;
    EXPECT_EQ(availableKiB(onlyFree), Field(42));
    // The plain sum would be 42 - 100 = -58.
    onlyFree.shmem = 100; // more shared memory than cache: never below MemFree
    EXPECT_EQ(availableKiB(onlyFree), Field(42));
    // Without MemAvailable and MemFree there is nothing to estimate from, so the result is absent
    // and not 0.
    EXPECT_EQ(availableKiB(MeminfoKiB{}), std::nullopt);
}

TEST(LinuxMemoryManager, CountsKiBInPagesOfTheSystemPageSize) {
    const std::int64_t pageSize = ::sysconf(_SC_PAGESIZE);
    // With 4096-byte pages this is 4, so 9876543 KiB become 2469135 pages and the last 3 KiB are
    // dropped. The expected values divide the same way, which keeps the test valid on systems with
    // larger pages.
    const std::int64_t kibPerPage = pageSize / 1024;

    LinuxMemoryManager manager(fixturePath("distinct.txt"));
    const std::optional<MemoryPages> pages = manager.memManInfo();
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->pageSize, pageSize);
    EXPECT_EQ(pages->totalPages, 16315392 / kibPerPage);
    EXPECT_EQ(pages->availablePages, 9876543 / kibPerPage);

    // The estimate feeds the page figures too: 370000 KiB are 92500 pages of 4 KiB.
    LinuxMemoryManager older(fixturePath("no_available.txt"));
    ASSERT_TRUE(older.memManInfo());
    EXPECT_EQ(older.memManInfo()->availablePages, 370000 / kibPerPage);
}

TEST(LinuxMemoryManager, GivesNothingWhenTheFiguresCannotBeRead) {
    EXPECT_EQ(LinuxMemoryManager(fixturePath("missing.txt")).memManInfo(), std::nullopt);
    // A folder opens but does not read.
    EXPECT_EQ(LinuxMemoryManager(std::string(QUORVIN_TEST_DATA_DIR)).memManInfo(), std::nullopt);
    // Page figures need the total. The same file still gives a full snapshot further down, because
    // a snapshot does not carry one.
    EXPECT_EQ(LinuxMemoryManager(fixturePath("no_total.txt")).memManInfo(), std::nullopt);
}

TEST(LinuxMemoryManager, EachReadSeesTheSummaryAsItIsNowAlsoWhenItShrinks) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("meminfo"));
    const auto write = [&](const char* text) {
        // The file closes when the lambda returns, so the text is flushed before the manager reads
        // it. A failed ASSERT leaves only the lambda, not the test.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    write("MemTotal:       16000000 kB\nMemFree:   100 kB\nMemAvailable:   12000000 kB\n"
          "SwapTotal: 0 kB\nSwapFree: 0 kB\n");
    LinuxMemoryManager manager(path.toStdString());
    ASSERT_TRUE(manager.snapshot());
    EXPECT_EQ(manager.snapshot()->availableKiB, 12000000);
    // The new text is shorter than the first, so a manager that kept its old buffer or read
    // position would give stale or missing figures.
    write("MemTotal: 16000000 kB\nMemFree: 1 kB\nMemAvailable: 8 kB\n");
    ASSERT_TRUE(manager.snapshot());
    EXPECT_EQ(manager.snapshot()->availableKiB, 8)
        << "read again from the start, nothing left over";
    // The second text has no swap lines, and absent swap figures count as no swap in use.
    EXPECT_EQ(manager.snapshot()->swapUsedKiB, 0);
}

TEST(LinuxMemoryManager, RealFiguresAreSane) {
    LinuxMemoryManager manager;
    const std::optional<MemoryPages> pages = manager.memManInfo();
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->pageSize, ::sysconf(_SC_PAGESIZE));
    EXPECT_GT(pages->totalPages, 0);
    EXPECT_GT(pages->availablePages, 0);
    EXPECT_LE(pages->availablePages, pages->totalPages);
    const std::int64_t totalBytes = pages->totalPages * pages->pageSize;
    const std::int64_t physicalBytes =
        static_cast<std::int64_t>(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE);
    // Both sides are in bytes. The one percent leaves room for a small difference between the two
    // sources, about 164 MiB on a machine with 16 GiB.
    EXPECT_NEAR(static_cast<double>(totalBytes), static_cast<double>(physicalBytes),
                0.01 * static_cast<double>(physicalBytes));
}

TEST(LinuxMemoryManager, SnapshotTakesAvailableFreeAndSwapInUse) {
    using Snap = std::optional<MemorySnapshot>;
    // An expected nullopt means no snapshot at all, never a partly filled one. junk.txt has a
    // readable MemAvailable of 640000, yet its unreadable MemFree is enough to withhold
    // everything. For distinct.txt the swap in use comes to 97148 KiB.
    const struct {
        const char* why;
        const char* file;
        Snap expected;
    } rows[] = {
        {"every field on its own line; swap in use is total - free", "distinct.txt",
         MemorySnapshot{9876543, 1234567, 2097148 - 2000000}},
        {"an older kernel: the estimate stands in for MemAvailable", "no_available.txt",
         MemorySnapshot{370000, 100000, 0}},
        {"no total and no swap lines: nothing it needs is missing", "no_total.txt",
         MemorySnapshot{200000, 100000, 0}},
        {"no readable MemFree", "junk.txt", std::nullopt},
        {"no file", "missing.txt", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(LinuxMemoryManager(fixturePath(row.file)).snapshot(), row.expected) << row.why;

    const Snap real = LinuxMemoryManager().snapshot();
    ASSERT_TRUE(real);
    EXPECT_GT(real->availableKiB, 0);
    EXPECT_GE(real->availableKiB, real->freeKiB);
    EXPECT_GE(real->swapUsedKiB, 0);
}
