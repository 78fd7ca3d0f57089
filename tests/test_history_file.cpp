// The day of history kept on disk: its records, the day it gives back, its rotation and bounds,
// and the files it refuses.
#include "platform/linux/history_file.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvin;

namespace quorvin {
// GoogleTest finds this overload by argument-dependent lookup, so it has to sit in the namespace
// of StoredSample; in the unnamed namespace below it would not be found, and failures would show
// raw bytes.
void PrintTo(const StoredSample& s, std::ostream* os) {
    *os << "{" << s.timeMs << " " << s.availableKiB << " " << s.totalKiB << " " << s.swapUsedKiB
        << " " << s.pressureHundredths << "}";
}
} // namespace quorvin

namespace {

constexpr std::int64_t kNow = 1'767'000'000'000; // a moment in 2025
constexpr std::int64_t kMinute = 60'000;

// A negative minutesAgo gives a time after kNow: sample(-5) lies 300'000 ms ahead of it.
StoredSample sample(std::int64_t minutesAgo, std::int64_t available = 4'000'000) {
    return {kNow - minutesAgo * kMinute, available, 16'000'000, 1024, 250};
}

// A file that cannot be opened reads as an empty string, so a size check against it sees 0 bytes
// rather than an error.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// GoogleTest builds a new fixture for each test, so no test sees history left by another.
class HistoryFileTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared: tmp has to come before folder, and
    // folder before path.
    QTemporaryDir tmp;
    // Neither of the two levels below tmp exists yet, so the first append has to create both.
    std::string folder = tmp.path().toStdString() + "/state/velto-quorvin";
    std::string path = folder + "/history.txt";
};

TEST(HistoryRecords, SixtyFourBytesOfFiveFigures) {
    const StoredSample s{1'767'000'000'000, 4'012'345, 16'303'404, -1, 1234};
    const std::optional<std::string> record = historyRecord(s);
    ASSERT_TRUE(record);
    // The figures and their four spaces take 38 characters; 25 spaces of padding and the newline
    // bring the record to 64.
    EXPECT_EQ(*record, "1767000000000 4012345 16303404 -1 1234" + std::string(25, ' ') + "\n");
    // The parser is given the 63 characters before the newline.
    EXPECT_EQ(parseHistoryRecord(record->substr(0, 63)), s);

    const StoredSample outOfRange[] = {
        {-1, 1, 1, -1, -1}, {0, -5, 1, -1, -1},
        {0, 1, 1, -2, -1},  {0, 1, 1, -1, 10001},
        {0, 1, 1, -1, -2},  {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX, 0}, // no room in a record
    };
    for (const StoredSample& bad : outOfRange)
        EXPECT_EQ(historyRecord(bad), std::nullopt) << ::testing::PrintToString(bad);
    for (const char* line : {"", "1 2 3 4", "1 2 3 4 5 6", "1 2 3 x 5", "1 2 3 -1 10001",
                             "1 2 3 -1 +5", "1 2 3 -1 99999999999", "1 -2 3 -1 5"})
        EXPECT_EQ(parseHistoryRecord(line), std::nullopt) << line;
}

TEST_F(HistoryFileTest, KeepsTheLastDayInItsOwnFolder) {
    LinuxHistoryFile history(folder);
    // A folder that does not exist yet counts as an empty history, not as a failure.
    EXPECT_EQ(history.load(kNow).samples, std::vector<StoredSample>{}) << "nothing written yet";
    EXPECT_EQ(history.load(kNow).error, "");
    // Written oldest first, as the minutes pass; one from a clock that was set back, one older
    // than a day.
    for (const StoredSample& s : {sample(1441), sample(3), sample(2), sample(-5), sample(1)})
        ASSERT_EQ(history.append(s), std::nullopt);
    // A day is 1440 minutes, so sample(1441) is one minute too old and sample(-5) is in the
    // future; load leaves out both.
    EXPECT_EQ(history.load(kNow).samples,
              (std::vector<StoredSample>{sample(3), sample(2), sample(1)}));
    // All five records are still on disk, 320 bytes: the selection happens on reading, not on
    // appending.
    EXPECT_EQ(fileText(path).size(), 5 * kHistoryRecordBytes);

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const std::string& f : {folder, folder.substr(0, folder.rfind('/'))}) {
        ASSERT_EQ(::stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << f;
    }
    EXPECT_EQ(history.append({kNow, 1, 1, -1, 20000}),
              "A memory figure is out of the range the history can store");
}

TEST_F(HistoryFileTest, RotatesAtADayAndReadsNoMoreThanTwo) {
    LinuxHistoryFile history(folder, 10);
    // Minutes 25 to 16 fill the first file, 15 to 6 the second, and 5 to 1 start the third; the
    // second rotation replaces the ten oldest. Passing i as the available figure as well makes
    // each sample distinct.
    for (int i = 25; i > 0; --i)
        ASSERT_EQ(history.append(sample(i, i)), std::nullopt);
    // history.txt.1 holds the ten before the five of history.txt; the oldest ten are gone.
    EXPECT_EQ(fileText(path + ".1").size(), 10 * kHistoryRecordBytes);
    EXPECT_EQ(fileText(path).size(), 5 * kHistoryRecordBytes);
    const std::vector<StoredSample> got = history.load(kNow).samples;
    ASSERT_EQ(got.size(), 15u);
    EXPECT_EQ(got.front(), sample(15, 15));
    EXPECT_EQ(got.back(), sample(1, 1));

    // A file far larger than rotation leaves (copied in by hand) is read only at its end.
    {
        // The inner block closes the stream, so all 64,000 bytes are written out before load runs.
        // All the samples are under 1440 minutes old, so age cannot be what shortens the result.
        std::ofstream big(path, std::ios::trunc);
        for (int i = 1000; i > 0; --i)
            big << *historyRecord(sample(i, i));
    }
    const std::vector<StoredSample> tail = history.load(kNow).samples;
    ASSERT_GE(tail.size(), 10u);
    EXPECT_LE(tail.size(), 10u + 1 + 10) << "its last day's worth, and the file before it";
    EXPECT_EQ(tail.back(), sample(1, 1));
}

TEST_F(HistoryFileTest, AnEndThatIsNoRecordIsEndedAndPaddedFirst) {
    LinuxHistoryFile history(folder);
    ASSERT_EQ(history.append(sample(3)), std::nullopt);
    { std::ofstream(path, std::ios::app) << "1767 torn rec"; }
    // The torn text has 13 bytes and no newline. Unless its slot is filled up to 64 bytes first,
    // this record and those after it would start off the record boundaries.
    ASSERT_EQ(history.append(sample(2)), std::nullopt);
    ASSERT_EQ(history.append(sample(1)), std::nullopt);
    // Three good records and the padded slot make 256 bytes; load skips the slot and still returns
    // its neighbours.
    EXPECT_EQ(fileText(path).size(), 4 * kHistoryRecordBytes);
    EXPECT_EQ(history.load(kNow).samples,
              (std::vector<StoredSample>{sample(3), sample(2), sample(1)}));
}

TEST_F(HistoryFileTest, RefusesLinksAndWhatIsNoRegularFile) {
    LinuxHistoryFile history(folder);
    ASSERT_EQ(history.append(sample(2)), std::nullopt);
    const std::string elsewhere = tmp.path().toStdString() + "/elsewhere";
    { std::ofstream(elsewhere) << "keep me\n"; }

    std::filesystem::remove(path);
    std::filesystem::create_symlink(elsewhere, path);
    EXPECT_EQ(history.append(sample(1)), "The memory history " + path + " is a symbolic link");
    EXPECT_EQ(history.load(kNow).error, "The memory history " + path + " is a symbolic link");
    // The link's target is unchanged, so the refused append did not write through it.
    EXPECT_EQ(fileText(elsewhere), "keep me\n");

    // This removes the link itself, not the file it points to.
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); // would block a reader that opened it blindly
    EXPECT_EQ(history.append(sample(1)), "The memory history " + path + " is not a regular file");
    EXPECT_EQ(history.load(kNow).error, "The memory history " + path + " is not a regular file");
}

TEST_F(HistoryFileTest, RefusesAnotherUsersFileAndFolder) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    LinuxHistoryFile history(folder);
    ASSERT_EQ(history.append(sample(2)), std::nullopt);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    // Root could open this file whatever its mode, so the refusal has to come from comparing
    // owners, not from a failed open.
    EXPECT_EQ(history.append(sample(1)), "The memory history " + path + " belongs to another user");
    const StoredHistory theirs = history.load(kNow);
    EXPECT_EQ(theirs.error, "The memory history " + path + " belongs to another user");
    EXPECT_TRUE(theirs.samples.empty());
    // The file still belongs to the other user too, so the message expected next shows that the
    // folder is checked before it.
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(history.append(sample(1)), "The folder " + folder + " belongs to another user");
}

} // namespace
