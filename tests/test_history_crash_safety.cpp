// A writer of the stored history killed at any moment leaves every record it wrote whole and in
// order, loses none but those rotation drops, and never leaves part of one.
#include "platform/linux/history_file.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvin;

namespace {

constexpr std::size_t kRecordsPerFile = 50;
constexpr std::int64_t kBase = 1'767'000'000'000;

// Appends the samples numbered first, first + 1, ... until killed.
[[noreturn]] void writeForever(const std::string& folder, std::int64_t first) {
    LinuxHistoryFile history(folder, kRecordsPerFile);
    for (std::int64_t n = first;; ++n)
        if (history.append({kBase + n, n, 16'000'000, -1, -1}))
            ::_exit(2);
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(HistoryCrashSafety, KilledWriterLeavesWholeRecordsInOrder) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string folder = tmp.path().toStdString();
    const std::string path = folder + "/history.txt";

    std::mt19937 rng(20251229);
    std::uniform_int_distribution<int> pauseMicros(0, 15000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::int64_t last = 0; // the newest number on disk so far
    int rounds = 0, roundsWithWrites = 0;
    for (; rounds < 300 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            writeForever(folder, last + 1);
        ::usleep(pauseMicros(rng));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself in round " << rounds;

        const std::string older = fileText(path + ".1");
        const std::string newer = fileText(path);
        ASSERT_EQ(older.size() % kHistoryRecordBytes, 0u) << "part of a record, round " << rounds;
        ASSERT_EQ(newer.size() % kHistoryRecordBytes, 0u) << "part of a record, round " << rounds;
        // Every record is whole; together they number first .. newest without a gap.
        std::vector<std::int64_t> numbers;
        const std::string all = older + newer;
        for (std::size_t at = 0; at < all.size(); at += kHistoryRecordBytes) {
            const std::optional<StoredSample> s =
                parseHistoryRecord(std::string_view(all).substr(at, kHistoryRecordBytes - 1));
            ASSERT_TRUE(s && all[at + kHistoryRecordBytes - 1] == '\n')
                << "a damaged record at " << at << " in round " << rounds;
            ASSERT_EQ(s->timeMs, kBase + s->availableKiB);
            numbers.push_back(s->availableKiB);
        }
        for (std::size_t i = 1; i < numbers.size(); ++i)
            ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "out of order in round " << rounds;
        const std::int64_t newest = numbers.empty() ? 0 : numbers.back();
        ASSERT_GE(newest, last) << "a record was lost in round " << rounds;
        // Rotation drops whole days only: the one before the current is kept whole.
        ASSERT_GE(numbers.size(),
                  std::min<std::size_t>(static_cast<std::size_t>(newest), kRecordsPerFile))
            << "round " << rounds;
        roundsWithWrites += newest > last;
        last = newest;
    }
    EXPECT_GT(roundsWithWrites, rounds / 4) << "the writer hardly ever got to write";
    EXPECT_GT(last, static_cast<std::int64_t>(2 * kRecordsPerFile)) << "rotation was never reached";
    std::cout << rounds << " kills, " << roundsWithWrites << " after at least one record, " << last
              << " records\n";
}

} // namespace
