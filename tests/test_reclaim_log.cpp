// The reclaim log: its lines (time with offset, trigger, figures, report line) and reading them
// back, the Linux file (folders made, one write per line, rotation, a line cut short by a crash),
// and --history on a fixture log.
#include "app/history_mode.h"
#include "app/reclaim_log.h"
#include "platform/linux/reclaim_log_file.h"
#include "support/fake_reclaim_log.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvin;
using namespace quorvin::test;

namespace {

constexpr std::int64_t GB = 1024 * 1024; // in KiB

ReclaimRecord record(const QString& trigger) {
    ReclaimRecord r;
    r.trigger = trigger;
    r.askedBytes = 64 * 1048576;
    r.peakBytes = 64 * 1048576;
    r.elapsedMicros = 410'000;
    r.before = MemorySnapshot{3 * GB, GB, 0};
    r.after = MemorySnapshot{4 * GB, 2 * GB, 0};
    return r;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ReclaimLogLine, EveryTriggerRoundTripsWithItsTimeOffsetFiguresAndLine) {
    const QDateTime when(QDate(2026, 12, 25), QTime(16, 28, 48), Qt::OffsetFromUTC, 3600);
    for (const char* trigger : {"click", "level", "timer", "bus", "command-line", "lean"}) {
        const ReclaimRecord r = record(QString::fromLatin1(trigger));
        const QByteArray line = reclaimLogLine(r, when);
        EXPECT_FALSE(line.contains('\n')) << trigger;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        EXPECT_EQ(o.value("time").toString(), "2026-12-25T16:28:48+01:00") << trigger;
        EXPECT_EQ(o.value("trigger").toString(), trigger);
        EXPECT_EQ(o.value("method").toString(), "ballast");
        EXPECT_EQ(o.value("askedBytes").toInteger(), 64 * 1048576);
        EXPECT_EQ(o.value("availableAfterKiB").toInteger(), 4 * GB);
        EXPECT_EQ(o.value("line").toString(), reportLine(r));
        const std::optional<LoggedReclaim> back = parseReclaimLogLine(line);
        ASSERT_TRUE(back) << trigger;
        EXPECT_EQ(back->time, when);
        EXPECT_EQ(back->trigger, trigger);
        EXPECT_EQ(back->line,
                  "freed 1.0 GB in 0.41 s: available 3.0 -> 4.0 GB, free 1.0 -> 2.0 GB, swap "
                  "0.0 -> 0.0 GB");
    }
    for (const char* bad : {"", "{", "[]", "not json", R"({"time":"2026-12-25T16:28:48+01:00")",
                            R"({"line":"freed"})", R"({"time":"yesterday","line":"freed"})",
                            R"({"time":"2026-12-25T16:28:48+01:00","line":7})"})
        EXPECT_EQ(parseReclaimLogLine(bad), std::nullopt) << bad;
}

// The log's lines are read by scripts and the bus's figures by other programs: both keep their
// keys, order and number forms.
TEST(ReclaimLogLine, AFullRecordKeepsItsBytesAndTheBusItsFigures) {
    ReclaimRecord r = record("level");
    r.method = ReclaimMethod::Kernel;
    r.cgroupBeforeBytes = 900 << 20;
    r.cgroupAfterBytes = 800 << 20;
    r.pressureSome = 0.12;
    r.pressureFull = 0.0;
    r.complete = false;
    r.shortOf = "the kernel found no more";
    r.toSwapBytes = 4096;
    r.compressedSwap = true;
    const QDateTime when(QDate(2026, 12, 25), QTime(16, 28, 48), Qt::OffsetFromUTC, -5400);
    EXPECT_EQ(reclaimLogLine(r, when).toStdString(),
              R"({"askedBytes":67108864,"availableAfterKiB":4194304,"availableBeforeKiB":3145728,)"
              R"("cgroupAfterBytes":838860800,"cgroupBeforeBytes":943718400,"complete":false,)"
              R"("compressedSwap":true,"elapsedMicros":410000,"freeAfterKiB":2097152,)"
              R"("freeBeforeKiB":1048576,"freedBytes":104857600,"line":"freed 0.1 of 0.1 GB )"
              R"(asked from the session in 0.41 s (the kernel found no more), free memory +1.0 )"
              R"(GB: session 0.9 -> 0.8 GB, available 3.0 -> 4.0 GB, free 1.0 -> 2.0 GB, swap )"
              R"(0.0 -> 0.0 GB; pressure some 0.12% full 0.00%","method":"kernel",)"
              R"("peakBytes":67108864,"pressureFull":0,"pressureSome":0.12,)"
              R"("shortOf":"the kernel found no more","swapUsedAfterKiB":0,)"
              R"("swapUsedBeforeKiB":0,"time":"2026-12-25T16:28:48-01:30",)"
              R"("toSwapBytes":4096,"trigger":"level"})");
    const QVariantMap figures = recordFigures(r);
    EXPECT_EQ(figures.value("freedBytes").toLongLong(), 100 << 20);
    EXPECT_EQ(figures.value("pressureSome").toDouble(), 0.12);
    EXPECT_FALSE(figures.contains("time")) << "the bus's figures have no time or line";
    EXPECT_FALSE(figures.contains("line"));
}

TEST(LinuxReclaimLog, MakesItsFoldersRotatesAtItsLimitAndSkipsALineCutShort) {
    QTemporaryDir dir;
    const std::string folder = (dir.path() + "/state/velto-quorvin").toStdString();
    const QByteArray line = reclaimLogLine(record("click"), QDateTime::currentDateTime());
    LinuxReclaimLogFile log(folder, 3 * (line.size() + 1));
    EXPECT_TRUE(log.lines().isEmpty()) << "no file yet";
    ASSERT_TRUE(log.append(line));
    EXPECT_EQ(QFileInfo(QString::fromStdString(folder)).permissions() & QFile::ReadOther,
              QFile::Permissions());
    const QString path = QString::fromStdString(log.path());
    EXPECT_EQ(readAll(path), line + '\n');

    // Three lines fill it; the fourth moves them aside.
    ASSERT_TRUE(log.append(line));
    ASSERT_TRUE(log.append(line));
    EXPECT_FALSE(QFile::exists(path + ".1"));
    ASSERT_TRUE(log.append("fourth"));
    EXPECT_EQ(readAll(path + ".1"), (line + '\n').repeated(3));
    EXPECT_EQ(readAll(path), "fourth\n");
    EXPECT_EQ(log.lines(), (QList<QByteArray>{line, line, line, "fourth"})) << "oldest first";

    // A crash left half a line: reading passes over it, the next line starts on a line of its
    // own.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(R"({"time":"2026-12-25T16)");
    }
    EXPECT_EQ(log.lines().size(), 4);
    ASSERT_TRUE(log.append("fifth"));
    EXPECT_EQ(readAll(path), "fourth\n{\"time\":\"2026-12-25T16\nfifth\n");
    FakeReclaimLog copy;
    copy.written = log.lines();
    EXPECT_EQ(historyText(copy, true).count('\n'), 3) << "the torn line is not printed";
}

TEST(LinuxReclaimLog, AWriterKilledMidStreamCostsAtMostTheLineItWasWriting) {
    // Room for many more than the 50 lines waited for, so a rotation just before the kill never
    // leaves fewer than those in the two files.
    constexpr std::int64_t kLimit = 4 * 1024 * 1024;
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const QByteArray line = reclaimLogLine(record("timer"), QDateTime::currentDateTime());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LinuxReclaimLogFile log(folder, kLimit);
        for (;;)
            log.append(line);
    }
    LinuxReclaimLogFile log(folder, kLimit);
    while (log.lines().size() < 50)
        ::usleep(1000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The kernel ends a write that a kill interrupts at a page boundary, so the file may end in a
    // piece of a line. Reading passes over it, and the next writer starts on a line of its own.
    const QList<QByteArray> lines = log.lines();
    ASSERT_GE(lines.size(), 50);
    for (const QByteArray& l : lines)
        ASSERT_EQ(l, line);
    ASSERT_TRUE(log.append("after"));
    const QList<QByteArray> next = log.lines();
    ASSERT_TRUE(next.size() == lines.size() + 1 || next.size() == lines.size() + 2);
    EXPECT_EQ(next.last(), "after");
    if (next.size() == lines.size() + 2) {
        // The piece now ends with the healing newline: a start of the line that no reader parses.
        const QByteArray piece = next[next.size() - 2];
        EXPECT_TRUE(line.startsWith(piece));
        EXPECT_TRUE(piece == line || !parseReclaimLogLine(piece));
    }
    EXPECT_TRUE(readAll(QString::fromStdString(log.path())).endsWith("\nafter\n"));
}

TEST(HistoryMode, PrintsTheFixtureLogOldestFirstInLocalTimeOrItsRawLines) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/velto-quorvin";
    QDir().mkpath(folder);
    const QString fixture = QStringLiteral(QUORVIN_TEST_DATA_DIR "/history");
    for (const QString name : {"reclaims.jsonl", "reclaims.jsonl.1"})
        ASSERT_TRUE(QFile::copy(fixture + "/" + name, folder + "/" + name));
    const auto run = [&](const QStringList& args, const QString& stateHome) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_STATE_HOME", stateHome);
        env.insert("TZ", "UTC");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUORVIN_BINARY), args);
        EXPECT_TRUE(p.waitForFinished(30'000));
        EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString();
        return p.readAllStandardOutput();
    };
    EXPECT_EQ(run({"--history"}, dir.path()),
              "2026-12-24 22:00:05  level         freed 0.3 GB in 0.12 s: available 1.0 -> 1.3 "
              "GB, free 0.2 -> 0.5 GB, swap 0.4 -> 0.1 GB\n"
              "2026-12-25 08:15:00  command-line  freed 0.5 GB in 0.20 s: available 2.0 -> 2.5 "
              "GB, free 0.5 -> 1.0 GB, swap 0.0 -> 0.0 GB\n"
              "2026-12-25 15:28:48  bus           freed 1.2 GB in 0.41 s: available 3.1 -> 4.3 "
              "GB, free 0.8 -> 2.0 GB, swap 0.0 -> 0.0 GB\n")
        << "the moved-aside file first, the scribbled and the torn lines left out";
    const QByteArray json = run({"--json", "--history"}, dir.path());
    EXPECT_EQ(json.count('\n'), 3);
    EXPECT_TRUE(json.startsWith(R"({"askedBytes":)")) << json.toStdString();
    EXPECT_EQ(run({"--history"}, dir.path() + "/nothing"), "") << "nothing logged: no output";
}

} // namespace
