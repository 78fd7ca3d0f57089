// A writer killed at any moment leaves the profile file as it was before one of its writes or after
// it: never torn, never short of an entry, never with a later write applied before an earlier one.
#include "platform/linux/ini_profiles.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quorvin;

namespace {

constexpr int kEntries = 10;

QByteArray fileText(const std::array<long long, kEntries>& values) {
    QByteArray text = "; keep me\n[Other]\nx=y\n\n[Settings]\n";
    for (int i = 0; i < kEntries; ++i)
        text += "Entry " + QByteArray::number(i) + "=" + QByteArray::number(values[i]) + "\n";
    return text + "\n[Tail]\nz=1\n";
}

// The entry values, or nothing when the file is not exactly the expected layout.
std::optional<std::array<long long, kEntries>> parse(const QByteArray& text) {
    QString pattern = "; keep me\\n\\[Other\\]\\nx=y\\n\\n\\[Settings\\]\\n";
    for (int i = 0; i < kEntries; ++i)
        pattern += QString("Entry %1=(\\d+)\\n").arg(i);
    pattern += "\\n\\[Tail\\]\\nz=1\\n";
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    const auto m = re.match(QString::fromLatin1(text));
    if (!m.hasMatch())
        return std::nullopt;
    std::array<long long, kEntries> values{};
    for (int i = 0; i < kEntries; ++i)
        values[i] = m.captured(i + 1).toLongLong();
    return values;
}

// Writes entry c % 10 with value c for c = first, first + 1, ... until killed, once it has said
// on `ready` that it is about to start.
[[noreturn]] void writeForever(IniProfileService& service, long long first, int ready) {
    try {
        if (::write(ready, "r", 1) != 1)
            ::_exit(3);
        for (long long c = first;; ++c)
            service.open("quorvin.ini")
                ->WriteString("Settings", QString("Entry %1").arg(c % kEntries),
                              QString::number(c));
    } catch (...) {
    }
    ::_exit(2);
}

TEST(IniCrashSafety, KilledWriterLeavesTheOldOrTheNewFile) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    IniProfileService service(tmp.path());
    const QString path = tmp.path() + "/quorvin.ini";
    std::array<long long, kEntries> values{};
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(fileText(values));
    }

    // The kills fall within the first few saves of each writer, from its start on: the pauses span
    // three of this machine's saves as timed here (15 ms at least), so that a loaded machine, whose
    // saves and forks are slower, makes the rounds fewer but no emptier.
    std::vector<long long> saveMicros;
    for (int i = 1; i <= 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        service.open("quorvin.ini")->WriteString("Settings", "Entry 0", QString::number(i));
        values[0] = i;
        saveMicros.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - t0)
                                 .count());
    }
    std::sort(saveMicros.begin(), saveMicros.end());
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<long long> pauseMicros(0, std::max(15000LL, 3 * saveMicros[2]));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    int rounds = 0;
    int roundsWithWrites = 0;
    for (; rounds < 300 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        const long long first = (rounds + 1) * 1000000LL;
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            writeForever(service, first, ready[1]);
        char started = 0;
        ASSERT_EQ(::read(ready[0], &started, 1), 1)
            << "the writer did not start in round " << rounds;
        ::usleep(static_cast<useconds_t>(pauseMicros(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself in round " << rounds;

        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "round " << rounds;
        const auto now = parse(f.readAll());
        ASSERT_TRUE(now) << "torn or changed layout after round " << rounds;

        // The writes that landed are exactly first .. last, in that order.
        long long last = first - 1;
        for (long long v : *now)
            if (v >= first)
                last = std::max(last, v);
        for (int i = 0; i < kEntries; ++i) {
            long long expected = values[i];
            for (long long c = last; c >= first && c > last - kEntries; --c)
                if (c % kEntries == i)
                    expected = c;
            EXPECT_EQ((*now)[i], expected) << "entry " << i << " after round " << rounds;
        }
        roundsWithWrites += last >= first;
        values = *now;
    }
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_GT(roundsWithWrites, rounds / 4) << "the writer hardly ever got to write";
    std::cout << rounds << " kills, " << roundsWithWrites
              << " after at least one write; a save took " << saveMicros[2] << " us\n";
}

} // namespace
