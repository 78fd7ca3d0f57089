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
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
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

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// What a file at the log's path is made to be, in a folder of the test's own.
enum class AtPath { LinkToFile, DanglingLink, LinkToZero, Fifo, Folder, OthersFile };

void makeAtPath(AtPath what, const std::string& path, const std::string& outside) {
    switch (what) {
    case AtPath::LinkToFile:
        ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
        break;
    case AtPath::DanglingLink:
        ASSERT_EQ(::symlink((outside + ".none").c_str(), path.c_str()), 0);
        break;
    case AtPath::LinkToZero:
        ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
        break;
    case AtPath::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    case AtPath::Folder:
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        break;
    case AtPath::OthersFile:
        writeFile(QString::fromStdString(path), "{}\n");
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0) << "needs root, as the tests run";
        break;
    }
}

// A read that may hang (a FIFO opened for reading waits for a writer): given up after ten
// seconds, the FIFO then opened for writing so that the reader comes back.
LogLines readWithin10s(const LinuxReclaimLogFile& log) {
    auto reading = std::async(std::launch::async, [&log] { return log.read(); });
    if (reading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "the read hung";
        const int fd = ::open(log.path().c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    return reading.get();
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
    EXPECT_TRUE(log.read().lines.isEmpty()) << "no file yet";
    ASSERT_EQ(log.append(line), std::nullopt);
    EXPECT_EQ(QFileInfo(QString::fromStdString(folder)).permissions() & QFile::ReadOther,
              QFile::Permissions());
    const QString path = QString::fromStdString(log.path());
    EXPECT_EQ(readAll(path), line + '\n');

    // Three lines fill it; the fourth moves them aside.
    ASSERT_EQ(log.append(line), std::nullopt);
    ASSERT_EQ(log.append(line), std::nullopt);
    EXPECT_FALSE(QFile::exists(path + ".1"));
    ASSERT_EQ(log.append("fourth"), std::nullopt);
    EXPECT_EQ(readAll(path + ".1"), (line + '\n').repeated(3));
    EXPECT_EQ(readAll(path), "fourth\n");
    EXPECT_EQ(log.read().lines, (QList<QByteArray>{line, line, line, "fourth"})) << "oldest first";

    // A crash left half a line: reading passes over it, the next line starts on a line of its
    // own.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(R"({"time":"2026-12-25T16)");
    }
    EXPECT_EQ(log.read().lines.size(), 4);
    ASSERT_EQ(log.append("fifth"), std::nullopt);
    EXPECT_EQ(readAll(path), "fourth\n{\"time\":\"2026-12-25T16\nfifth\n");
    FakeReclaimLog copy;
    copy.written = log.read().lines;
    EXPECT_EQ(historyOutput(copy, true).text.count('\n'), 3) << "the torn line is not printed";
}

// A link at the log's path is never followed: neither its target nor a dangling link's is
// written or made. Nor is anything but a regular file of the user's written to or read.
TEST(LinuxReclaimLog, WritesAndReadsOnlyARegularFileAtItsPathAndWritesOnlyTheUsers) {
    struct Case {
        AtPath what;
        const char* writeReason;
        const char* readReason; // nothing: read as it is
    } const cases[] = {
        {AtPath::LinkToFile, "it is a symbolic link", "it is a symbolic link"},
        {AtPath::DanglingLink, "it is a symbolic link", "it is a symbolic link"},
        {AtPath::LinkToZero, "it is a symbolic link", "it is a symbolic link"},
        {AtPath::Fifo, "it is not a regular file", "it is not a regular file"},
        {AtPath::Folder, "it is not a regular file", "it is not a regular file"},
        {AtPath::OthersFile, "it belongs to another user", nullptr},
    };
    for (const Case& c : cases) {
        const std::string why = std::to_string(static_cast<int>(c.what));
        QTemporaryDir dir;
        const std::string folder = (dir.path() + "/log").toStdString();
        const QString outside = dir.path() + "/elsewhere";
        writeFile(outside, "kept\n");
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        LinuxReclaimLogFile log(folder);
        makeAtPath(c.what, log.path(), outside.toStdString());

        const std::optional<LogProblem> wrote = log.append("line");
        ASSERT_TRUE(wrote) << why;
        EXPECT_EQ(wrote->text().toStdString(), log.path() + ": " + c.writeReason) << why;
        EXPECT_EQ(readAll(outside), "kept\n") << why;
        EXPECT_FALSE(QFile::exists(outside + ".none")) << why << ": a dangling link's target";
        EXPECT_EQ(logWriteError(*wrote).toStdString(),
                  "the reclaim log could not be written: " + log.path() + ": " + c.writeReason);

        const LogLines read = readWithin10s(log);
        if (c.readReason) {
            EXPECT_TRUE(read.lines.isEmpty()) << why;
            ASSERT_EQ(read.unread.size(), 1u) << why;
            EXPECT_EQ(read.unread[0].text().toStdString(), log.path() + ": " + c.readReason) << why;
        } else {
            EXPECT_EQ(read.lines, QList<QByteArray>{"{}"}) << why;
            EXPECT_TRUE(read.unread.empty()) << why;
        }
    }
}

// A log copied by hand can be of any length: a read takes the newest lines that fit the bound
// (what rotation can leave) and says that it did.
TEST(LinuxReclaimLog, AReadTakesNoMoreThanRotationLeavesAndKeepsTheNewestWholeLines) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    LinuxReclaimLogFile log(folder);
    const std::int64_t bound = log.readBound();
    EXPECT_EQ(bound, 1024 * 1024 + 64 * 1024);
    const QString path = QString::fromStdString(log.path());
    const QByteArray line = QByteArray(63, 'x') + '\n'; // 64 bytes: the bound is whole lines
    struct Case {
        const char* why;
        qsizetype lines;
        QByteArray tail; // after the lines
        qsizetype read;  // lines read
        QByteArray last;
    } const cases[] = {
        {"within the bound", bound / 64, "", bound / 64, QByteArray(63, 'x')},
        {"the part read starts on a whole line", bound / 64 + 1, "", bound / 64,
         QByteArray(63, 'x')},
        {"the part read starts within a line: that line is left out", bound / 64, "newest\n",
         bound / 64, "newest"},
        {"a 100 MB copy", 100 * 1024 * 1024 / 64, "newest\n", bound / 64, "newest"},
    };
    for (const Case& c : cases) {
        writeFile(path, line.repeated(c.lines) + c.tail);
        const qint64 size = QFileInfo(path).size();
        const LogLines read = log.read();
        ASSERT_EQ(read.lines.size(), c.read) << c.why;
        EXPECT_EQ(read.lines.last(), c.last) << c.why;
        EXPECT_TRUE(read.unread.empty()) << c.why;
        if (size > bound) {
            ASSERT_EQ(read.cut.size(), 1u) << c.why;
            EXPECT_EQ(read.cut[0].text(),
                      QStringLiteral("%1: only its last %2 bytes of %3 were read")
                          .arg(path)
                          .arg(bound)
                          .arg(size))
                << c.why;
        } else {
            EXPECT_TRUE(read.cut.empty()) << c.why;
        }
    }
    // The moved-aside file is held to the same bound, and read first.
    writeFile(path + ".1", line.repeated(3 * bound / 64) + "older\n");
    const LogLines both = log.read();
    EXPECT_EQ(both.lines.size(), 2 * bound / 64);
    EXPECT_EQ(both.lines[bound / 64 - 1], "older");
    EXPECT_EQ(both.cut.size(), 2u);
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
    while (log.read().lines.size() < 50)
        ::usleep(1000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The kernel ends a write that a kill interrupts at a page boundary, so the file may end in a
    // piece of a line. Reading passes over it, and the next writer starts on a line of its own.
    const QList<QByteArray> lines = log.read().lines;
    ASSERT_GE(lines.size(), 50);
    for (const QByteArray& l : lines)
        ASSERT_EQ(l, line);
    ASSERT_EQ(log.append("after"), std::nullopt);
    const QList<QByteArray> next = log.read().lines;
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

// What historyMode writes, and its status.
struct ModeRun {
    int status = 0;
    QByteArray out, err;
};
ModeRun runMode(const ReclaimLogFile& log, bool json) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ModeRun r;
    r.status = historyMode(log, json, out, err);
    for (auto [file, bytes] : {std::pair{out, &r.out}, std::pair{err, &r.err}}) {
        std::fflush(file);
        std::rewind(file);
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
            bytes->append(static_cast<char>(c));
        std::fclose(file);
    }
    return r;
}

// A line's text fields come from a file anybody can write: printed, they must neither stop the
// output (a NUL) nor reach the terminal as commands (escapes, carriage returns, C1 controls).
TEST(HistoryMode, PrintsEveryLineWholeWithItsControlCharactersWrittenOut) {
    const QByteArray time = R"("time":"2026-12-25T16:28:48+00:00")";
    struct Case {
        const char* why;
        QByteArray logged; // the "line" and "trigger" members as the log holds them
        const char* text;  // what --history prints after the time
        QByteArray json;   // what --history --json prints; empty: the logged line as it is
    } const cases[] = {
        {"a NUL hides nothing after it", R"("line":"freed\u0000 hidden","trigger":"bus")",
         R"(bus           freed\u0000 hidden)", ""},
        {"a window title", R"("line":"\u001b]0;owned\u0007freed","trigger":"level")",
         R"(level         \u001b]0;owned\u0007freed)", ""},
        {"a screen clear and a return", R"("line":"\u001b[2J\rfreed\tnow\n","trigger":"x")",
         R"(x             \u001b[2J\rfreed\tnow\n)", ""},
        {"a trigger in colour", R"("line":"freed","trigger":"\u001b[31mred")",
         R"(\u001b[31mred  freed)", ""},
        {"C1 and DEL raw, as JSON allows",
         "\"line\":\"\xc2\x9b"
         "2J\x7f\",\"trigger\":\"bus\"",
         R"(bus           \u009b2J\u007f)", R"("line":"\u009b2J\u007f","trigger":"bus")"},
        {"a backslash stays told apart", R"("line":"a\\u0000b","trigger":"bus")",
         R"(bus           a\\u0000b)", ""},
    };
    for (const Case& c : cases) {
        FakeReclaimLog log;
        const QByteArray line = "{" + c.logged + "," + time + "}";
        const QByteArray next = R"({"line":"freed later",)" + time + "}";
        // A raw control byte is no JSON: that line is left out, the others printed.
        log.written = {line, "{\"line\":\"raw \x1b[2J\"," + time + "}", next};
        qputenv("TZ", "UTC");
        const ModeRun text = runMode(log, false);
        EXPECT_EQ(text.status, 0) << c.why;
        EXPECT_EQ(text.out.toStdString(), std::string("2026-12-25 16:28:48  ") + c.text +
                                              "\n2026-12-25 16:28:48  -             freed later\n")
            << c.why;
        const ModeRun json = runMode(log, true);
        const QByteArray jsonLine = c.json.isEmpty() ? line : "{" + c.json + "," + time + "}";
        EXPECT_EQ(json.out.toStdString(), (jsonLine + "\n" + next + "\n").toStdString()) << c.why;
        for (const QByteArray& out : {text.out, json.out})
            for (const char ch : out.chopped(1))
                ASSERT_TRUE(static_cast<uchar>(ch) >= 0x20 || ch == '\n') << c.why;
        EXPECT_EQ(text.err, "") << c.why;
    }
}

// A log that is there and cannot be read is said so, with the file and why, and ends with 1;
// what could be read is printed. One longer than the log keeps is read in part, and said.
TEST(HistoryMode, AnUnreadableLogIsAnErrorAndALongOneIsReadInPart) {
    QTemporaryDir dir;
    const LinuxReclaimLogFile log(dir.path().toStdString());
    const QByteArray line = reclaimLogLine(record("click"), QDateTime::currentDateTime());
    writeFile(QString::fromStdString(log.path()), line + "\n");
    ASSERT_EQ(::mkfifo((log.path() + ".1").c_str(), 0600), 0);
    const ModeRun r = runMode(log, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, line + "\n");
    EXPECT_EQ(r.err.toStdString(), "quorvin: cannot read the reclaim log: " + log.path() +
                                       ".1: it is not a regular file\n");

    ::unlink((log.path() + ".1").c_str());
    writeFile(QString::fromStdString(log.path()),
              (line + "\n").repeated(2 * log.readBound() / line.size()));
    const ModeRun cut = runMode(log, false);
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.out.count('\n'), log.readBound() / (line.size() + 1));
    EXPECT_TRUE(cut.err.startsWith(("quorvin: " + log.path() + ": only its last ").c_str()))
        << cut.err.toStdString();
}

TEST(HistoryMode, PrintsTheFixtureLogOldestFirstInLocalTimeOrItsRawLines) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/velto-quorvin";
    QDir().mkpath(folder);
    const QString fixture = QStringLiteral(QUORVIN_TEST_DATA_DIR "/history");
    for (const QString name : {"reclaims.jsonl", "reclaims.jsonl.1"})
        ASSERT_TRUE(QFile::copy(fixture + "/" + name, folder + "/" + name));
    const auto run = [&](const QStringList& args, const QString& stateHome, int status = 0) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_STATE_HOME", stateHome);
        env.insert("TZ", "UTC");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUORVIN_BINARY), args);
        EXPECT_TRUE(p.waitForFinished(30'000));
        EXPECT_EQ(p.exitCode(), status) << args.join(' ').toStdString();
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
    QDir().mkpath(dir.path() + "/folder/velto-quorvin/reclaims.jsonl");
    EXPECT_EQ(run({"--history"}, dir.path() + "/folder", 1), "") << "a log that is a folder";
}

} // namespace
