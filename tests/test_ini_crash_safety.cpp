// A writer killed at any moment leaves the profile file as it was before one of its writes or after
// it: never torn, never short of an entry, never with a later write applied before an earlier one.
#include "platform/linux/ini_profiles.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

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

// Writes entry c % 10 with value c for c = first, first + 1, ... until killed.
[[noreturn]] void writeForever(IniProfileService& service, long long first) {
    try {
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

    std::mt19937 rng(20261222);
    std::uniform_int_distribution<int> pauseMicros(0, 15000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    int rounds = 0;
    int roundsWithWrites = 0;
    for (; rounds < 300 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        const long long first = (rounds + 1) * 1000000LL;
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            writeForever(service, first);
        ::usleep(pauseMicros(rng));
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
    EXPECT_GT(roundsWithWrites, rounds / 4) << "the writer hardly ever got to write";
    std::cout << rounds << " kills, " << roundsWithWrites << " after at least one write\n";
}

} // namespace
