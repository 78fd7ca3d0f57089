/*
 * Checks how the start-up list, the value "load" in section "windows" of "win.ini", is carried
 * over to a folder of desktop entries: reading collects the programs of the entries, while writing
 * adds or removes the program's own entry and leaves the others alone. The Autostart fixture
 * drives the service on a temporary copy of prepared entries and compares snapshots of the folder
 * to show what changed. One test hands the written entry to systemd's generator and to gio and
 * looks at the program they would run or do run. StartupWindow puts the main form's check box on
 * top, over a recording double or over the real service, with a router sending "win.ini" there.
 */
#include "platform/errors.h"
#include "platform/linux/autostart_profile.h"
#include "platform/linux/linux_program.h"
#include "platform/routed_profiles.h"
#include "support/test_platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace quorvin;
using namespace quorvin::test;

namespace {

const QString kWindows = QStringLiteral("windows");
const QString kLoad = QStringLiteral("load");
// What the prepared entries read as without our own. The second path has a blank in it, so items
// are told apart by the comma and not by blanks.
const QString kOthers = QStringLiteral("/usr/bin/editor, /opt/My Tools/sync");

// Tests change `path` while a service is already using the object, to act as the same program in
// another place.
class FixedProgram : public ProgramInfo {
public:
    explicit FixedProgram(QString programPath_) : path(std::move(programPath_)) {}
    QString programPath() override { return path; }
    QString path;
};

using Snapshot = QMap<QString, QByteArray>;

// Maps file names to contents, so two snapshots are equal when no file was added, removed or
// altered. A missing folder gives an empty map.
Snapshot snapshot(const QString& dir) {
    Snapshot files;
    // Hidden names count, so a temporary file left behind would show up. Folders are not listed,
    // and a test that puts one here has to check it separately.
    for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile f(info.filePath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        files.insert(info.fileName(), f.readAll());
    }
    return files;
}

class Autostart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        const QDir fixtures(QStringLiteral(QUORVIN_TEST_DATA_DIR "/autostart"));
        ASSERT_TRUE(QDir().mkpath(dir));
        for (const QString& name : fixtures.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(fixtures.filePath(name), dir + u'/' + name));
        // Taken after the copying, so it holds the prepared entries without an entry of our own.
        before = snapshot(dir);
    }

    // Opens a new profile on each call, so a value read back has gone through the service again
    // and does not come from the object that wrote it.
    std::unique_ptr<Profile> open() { return service.open(QStringLiteral("win.ini")); }
    QString own() const { return dir + QStringLiteral("/velto-quorvin.desktop"); }
    // Leaves our own entry out, which makes the result comparable with `before` while that entry
    // exists.
    Snapshot othersNow() {
        Snapshot now = snapshot(dir);
        now.remove(QStringLiteral("velto-quorvin.desktop"));
        return now;
    }

    // The members are built in this order: `dir` needs `tmp`, and `service` needs `program` and
    // `dir`. Destruction runs the other way, so the folder outlives the service that works in it.
    QTemporaryDir tmp;
    QString dir = tmp.path() + QStringLiteral("/config/autostart");
    FixedProgram program{QStringLiteral("/opt/velto/quorvin")};
    AutostartProfileService service{program, dir};
    Snapshot before;
};

TEST_F(Autostart, ReadsTheProgramsTheDesktopWouldStart) {
    // Neither a pipe under an entry's name (reading it would hang) nor another suffix counts.
    ASSERT_EQ(::mkfifo(QFile::encodeName(own()).constData(), 0600), 0);
    QFile upper(dir + QStringLiteral("/UPPER.DESKTOP"));
    ASSERT_TRUE(upper.open(QIODevice::WriteOnly));
    upper.write("[Desktop Entry]\nExec=/usr/bin/upper\n");
    upper.close();
    EXPECT_EQ(open()->ReadString(kWindows, kLoad, QStringLiteral("def")), kOthers);
    // Section and entry names are matched without regard to case.
    EXPECT_EQ(open()->ReadString(QStringLiteral("Windows"), QStringLiteral("LOAD"), {}), kOthers);
    // Other entries and sections are unknown here and give back the caller's default.
    EXPECT_EQ(open()->ReadString(kWindows, QStringLiteral("run"), QStringLiteral("def")), "def");
    EXPECT_EQ(open()->ReadString(QStringLiteral("Settings"), kLoad, QStringLiteral("d")), "d");

    // A missing folder reads as an empty list and not as the default "d": "load" counts as present
    // even if no program is in it.
    AutostartProfileService nowhere{program, tmp.path() + QStringLiteral("/missing")};
    EXPECT_EQ(nowhere.open(QStringLiteral("win.ini"))->ReadString(kWindows, kLoad, "d"), "");
}

TEST_F(Autostart, WritingTheProgramInMakesOnlyItsOwnEntry) {
    // The caller hands over the full list, as it would for a real "win.ini". The other items must
    // leave no trace in the folder.
    open()->WriteString(kWindows, kLoad, kOthers + QStringLiteral(", /opt/velto/quorvin"));

    QFile f(own());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte for byte. A plain path like this one stands in Exec without quotes.
    EXPECT_EQ(f.readAll(), "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Velto Quorvin 3.x\n"
                           "Comment=Watch free memory and free more of it on demand\n"
                           "Exec=/opt/velto/quorvin\n"
                           "Icon=velto-quorvin\n");
    EXPECT_EQ(othersNow(), before);
    // Ours comes first, so the length limit of a value can never hide it.
    EXPECT_EQ(open()->ReadString(kWindows, kLoad, {}), "/opt/velto/quorvin, " + kOthers);
}

TEST_F(Autostart, WritingTheProgramOutRemovesOnlyItsOwnEntry) {
    open()->WriteString(kWindows, kLoad, QStringLiteral("/opt/velto/quorvin"));
    ASSERT_TRUE(QFileInfo::exists(own()));
    // A list without our path is the request to remove our entry; there is no separate call for
    // it.
    open()->WriteString(kWindows, kLoad, kOthers);
    EXPECT_FALSE(QFileInfo::exists(own()));
    EXPECT_EQ(snapshot(dir), before);
    // Removing what is not there, with the folder itself missing, is no error.
    QDir(dir).removeRecursively();
    // A null string is a list without our path as well. The check after it shows that a removal
    // does not create the folder first.
    open()->WriteString(kWindows, kLoad, QString());
    EXPECT_FALSE(QFileInfo::exists(dir));
}

TEST_F(Autostart, OnlyTheWholePathCountsAsTheProgram) {
    // A longer name, an added argument, another case and a prefix: a match on part of an item or
    // without regard to case would take one of these for the program.
    for (const char* list : {"/opt/velto/quorvin-helper", "/opt/velto/quorvin --x",
                             "/OPT/VELTO/QUORVIN", "x/opt/velto/quorvin"}) {
        open()->WriteString(kWindows, kLoad, QString::fromUtf8(list));
        EXPECT_FALSE(QFileInfo::exists(own())) << list;
    }
    // Blanks around an item do not count, so the middle item is exactly our path.
    open()->WriteString(kWindows, kLoad, QStringLiteral("a,  /opt/velto/quorvin  ,b"));
    EXPECT_TRUE(QFileInfo::exists(own()));
}

TEST_F(Autostart, WritingTheStateItHasTouchesNothing) {
    open()->WriteString(kWindows, kLoad, QStringLiteral("/opt/velto/quorvin"));
    // A time far in the past, because a rewrite shortly after the first write might otherwise
    // carry a time too close to tell apart.
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1000000000);
    {
        QFile f(own());
        // Opened without truncating, since setFileTime needs an open file and the entry's text has
        // to stay as it is.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    struct stat was {};
    ASSERT_EQ(::stat(QFile::encodeName(own()).constData(), &was), 0);
    // The rest of the list differs from the write before, but our program is in it both times, and
    // that alone decides whether there is something to do.
    open()->WriteString(kWindows, kLoad, QStringLiteral("/opt/velto/quorvin, /usr/bin/editor"));
    EXPECT_EQ(QFileInfo(own()).lastModified(), old);
    struct stat now {};
    ASSERT_EQ(::stat(QFile::encodeName(own()).constData(), &now), 0);
    // A file replaced by renaming a new one over it gets another inode, so this catches a
    // replacement even if the old time had been carried over.
    EXPECT_EQ(now.st_ino, was.st_ino);
}

TEST_F(Autostart, AnOwnEntryTheDesktopSkipsIsPutRight) {
    // Switched off by the desktop's session settings, or pointing at another copy of the program.
    for (const char* text : {"[Desktop Entry]\nExec=/opt/velto/quorvin\nHidden=true\n",
                             "[Desktop Entry]\nExec=/elsewhere/quorvin\n"}) {
        QFile f(own());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        const QString list = open()->ReadString(kWindows, kLoad, {});
        // Such an entry must not read as ours. If it did, the write below would look like a state
        // already reached and the entry would stay broken.
        EXPECT_FALSE(list.startsWith(QStringLiteral("/opt/velto/quorvin"))) << text;
        open()->WriteString(kWindows, kLoad, list + QStringLiteral(", /opt/velto/quorvin"));
        // Our entry is written anew under the same file name, so whatever it pointed to before is
        // gone from the list.
        EXPECT_EQ(open()->ReadString(kWindows, kLoad, {}), "/opt/velto/quorvin, " + kOthers);
    }
}

TEST_F(Autostart, AnAwkwardPathIsStartedExactly) {
    // Quotes, dollar sign, backquotes, semicolon and ampersand mean something to a shell or in an
    // Exec line. There is no comma in the path, as that separates the items of the list.
    program.path = QStringLiteral("/tmp/my apps/\"off\" $HOME `x` it's;&/quorvin");
    open()->WriteString(kWindows, kLoad, program.path);
    // Reading undoes the quoting that writing applied, so the path comes back character for
    // character.
    EXPECT_EQ(open()->ReadString(kWindows, kLoad, {}),
              program.path + QStringLiteral(", ") + kOthers);

    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // A missing tool fails the test instead of skipping it, so the check cannot drop out
    // unnoticed.
    ASSERT_FALSE(validator.isEmpty())
        << "desktop-file-validate is not installed (desktop-file-utils, scripts/deps.sh TEST_PKGS)";
    QProcess run;
    run.start(validator, {own()});
    ASSERT_TRUE(run.waitForFinished());
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardOutput().toStdString();
}

// The program of a unit's ExecStart line as systemd reads it: the first word after the prefix
// characters, unquoted, its C escapes undone, with "%%" standing for "%".
QString execStartProgram(const QString& line) {
    // For example, ExecStart=:"/a\x20b" starts behind the equals sign, skips the colon, notes the
    // quote and yields /a b.
    qsizetype i = line.indexOf(u'=') + 1;
    while (i < line.size() && QStringLiteral(":-@+!").contains(line[i]))
        ++i;
    QString word;
    const bool quoted = i < line.size() && line[i] == u'"';
    for (i += quoted ? 1 : 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // A quoted word runs to the closing quote, blanks included; an unquoted one ends at the
        // first blank.
        if (quoted ? c == u'"' : c == u' ')
            break;
        if (c == u'\\' && i + 1 < line.size()) {
            const QChar e = line[++i];
            if (e == u'x' && i + 2 < line.size()) {
                // Two hex digits make one character, so \x20 becomes a blank. `i` stands on the x
                // here; moving it on by 2 and the loop's own step leave it behind the second
                // digit.
                word += QChar(line.mid(i + 1, 2).toUShort(nullptr, 16));
                i += 2;
            } else {
                // The position in "tnr" picks the matching control character. Another character
                // after the backslash stands for itself, as in an escaped quote or backslash.
                const qsizetype at = QStringLiteral("tnr").indexOf(e);
                word += at < 0 ? e : QChar(u"\t\n\r"[at]);
            }
        } else if (c == u'%' && i + 1 < line.size() && line[i + 1] == u'%')
            word += line[++i];
        else
            word += c;
    }
    return word;
}

// Carries the outcome together with an explanation, so that the helpers need no expectations of
// their own and the caller can add the folder name to the message.
struct Started {
    bool ok;
    std::string how; // what went wrong
};

// Whether systemd's autostart generator makes a unit for our entry that runs the program.
Started startedBySystemd(const QString& generator, const QString& home, const QString& path) {
    // A systemd generator takes three output folders, for normal, early and late units. Passing
    // one folder three times lets the search below look in a single place.
    QTemporaryDir out;
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    // Matches the fixture, whose entries lie in config/autostart below its temporary folder. The
    // system-wide folders are pointed at a path in the same place, to keep the machine's own
    // entries out of the result.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), home + QStringLiteral("/no-system-config"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(generator, {out.path(), out.path(), out.path()});
    if (!run.waitForFinished(30000))
        return {false, "the generator did not finish"};
    const QString log = QString::fromUtf8(run.readAll());
    for (const QString& name : QDir(out.path()).entryList({QStringLiteral("*.service")})) {
        // The prepared entries can have units here as well, and those say nothing about ours.
        if (!name.contains(QStringLiteral("quorvin")))
            continue;
        QFile unit(out.path() + u'/' + name);
        if (!unit.open(QIODevice::ReadOnly))
            return {false, "unreadable unit"};
        for (const QString& line : QString::fromUtf8(unit.readAll()).split(u'\n')) {
            if (line.startsWith(QStringLiteral("ExecStart="))) {
                const QString program = execStartProgram(line);
                return {program == path, "ExecStart runs " + program.toStdString()};
            }
        }
        return {false, "a unit without ExecStart"};
    }
    // Without a unit the generator's own output is the best hint at why it passed over the entry.
    return {false, "no unit: " + log.toStdString()};
}

// Whether GLib's launcher starts the entry: the program leaves its own path in a marker file.
Started startedByGio(const QString& gio, const QString& entry, const QString& marker,
                     const QString& path) {
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(gio, {QStringLiteral("launch"), entry});
    if (!run.waitForFinished(30000))
        return {false, "gio did not finish"};
    const std::string said = run.readAll().toStdString();
    // gio can finish before the program it started has left its marker, so up to 500 waits of 10
    // ms follow, about 5 seconds in all.
    for (int i = 0; i < 500 && !QFileInfo::exists(marker); ++i)
        QTest::qWait(10);
    QFile f(marker);
    if (!f.open(QIODevice::ReadOnly))
        return {false, "the program did not start: " + said};
    // The script writes the path it was started under, so this also catches a launcher that starts
    // something but mangles the name.
    const QString got = QString::fromUtf8(f.readAll());
    return {got == path, "started " + got.toStdString()};
}

// The entry written for a path in an awkward place is started, under that path, by both of the
// desktop's autostart launchers, or the write is refused: never an entry that neither starts.
TEST_F(Autostart, EntriesStartUnderTheDesktopsLaunchersOrAreRefused) {
    const QString generator =
        QStringLiteral("/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator");
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    ASSERT_TRUE(QFileInfo(generator).isExecutable() && !gio.isEmpty())
        << "systemd's autostart generator or GLib's gio is not installed (systemd, libglib2.0-bin: "
           "scripts/deps.sh TEST_PKGS)";
    struct Case {
        const char* folder;
        bool starts; // false: refused
    };
    // The refused rows are those with a percent sign or a backslash in the folder name. Blanks,
    // quotes, shell characters, a tab and even a line break have to work.
    const Case cases[] = {
        {"plain", true},       {"my apps", true},      {"it's \"quoted\"", true},
        {"$HOME `id`", true},  {"a;b&c|d>e<f", true},  {"#not a comment", true},
        {"~", true},           {"star * and ?", true}, {"(paren) [bracket] {brace}", true},
        {"equals=sign", true}, {"Grüße ✓", true},      {"tab\there", true},
        {"line\nbreak", true}, {"50% off", false},     {"back\\slash", false},
        {"%%", false},
    };
    for (const auto& c : cases) {
        const QString folder = tmp.path() + QStringLiteral("/apps/") + QString::fromUtf8(c.folder);
        ASSERT_TRUE(QDir().mkpath(folder)) << c.folder;
        program.path = folder + QStringLiteral("/quorvin");
        const QString marker = folder + QStringLiteral("/started");
        {
            // The scope closes the script before a launcher runs it: the text must be on disk, and
            // Linux refuses to execute a file that is still open for writing.
            QFile script(program.path);
            ASSERT_TRUE(script.open(QIODevice::WriteOnly)) << c.folder;
            // Renamed into place, so the marker is never seen half written.
            script.write("#!/bin/sh\nprintf '%s' \"$0\" > \"${0%/*}/.started\"\n"
                         "mv \"${0%/*}/.started\" \"${0%/*}/started\"\n");
        }
        ASSERT_EQ(::chmod(QFile::encodeName(program.path).constData(), 0755), 0);
        // Removes what the row before left, so that a refused row starts without an entry and a
        // good row really has to write one.
        QFile::remove(own());

        std::string error = "no error";
        try {
            open()->WriteString(kWindows, kLoad, program.path);
        } catch (const ProfileWriteError& e) {
            error = e.what();
        }
        if (!c.starts) {
            EXPECT_EQ(error, "Unable to write to win.ini") << c.folder;
            EXPECT_FALSE(QFileInfo::exists(own())) << c.folder;
            // An entry an earlier version wrote for it is not taken for one that starts.
            QFile old(own());
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            // Written by hand with the text the service would use, since the service itself
            // refuses to write it.
            old.write(AutostartProfileService::ownEntryText(program.path));
            old.close();
            EXPECT_EQ(open()->ReadString(kWindows, kLoad, {}), kOthers) << c.folder;
            // The refusal holds although an entry with this very text is there already; it must
            // not pass for a state that needs no write.
            EXPECT_THROW(open()->WriteString(kWindows, kLoad, program.path), ProfileWriteError)
                << c.folder;
            continue;
        }
        ASSERT_EQ(error, "no error") << c.folder;
        // The fixture's temporary folder serves as the home, so the generator finds the entry just
        // written under config/autostart.
        const Started bySystemd = startedBySystemd(generator, tmp.path(), program.path);
        EXPECT_TRUE(bySystemd.ok) << c.folder << ": " << bySystemd.how;
        const Started byGio = startedByGio(gio, own(), marker, program.path);
        EXPECT_TRUE(byGio.ok) << c.folder << ": " << byGio.how;
    }
}

TEST_F(Autostart, LongListsKeepWholeItemsAndOursFirst) {
    for (int i = 0; i < 20; ++i) {
        // Two digits with a leading zero make the names sort in the order of their numbers, so it
        // is known which entries come first.
        QFile f(dir + QStringLiteral("/long%1.desktop").arg(i, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Desktop Entry]\nExec=/usr/lib/long-program-name-%1 --x\n")
                    .arg(i, 2, 10, QLatin1Char('0'))
                    .toUtf8());
    }
    open()->WriteString(kWindows, kLoad, program.path);
    const QString list = open()->ReadString(kWindows, kLoad, {});
    // Ours takes 18 characters, the editor 17 with its separator, and the entries 00 to 06 take 7
    // * 31 = 217, which makes 252. One more of them would give 283, past the limit of 255.
    EXPECT_LE(list.size(), 255);
    EXPECT_TRUE(list.startsWith(QStringLiteral("/opt/velto/quorvin, /usr/bin/editor, ")));
    // Whole items only, and none left out that would still have fitted.
    EXPECT_TRUE(list.endsWith(QStringLiteral("/usr/lib/long-program-name-06")))
        << list.toStdString();
    EXPECT_GT(list.size() + QStringLiteral(", /usr/lib/long-program-name-07").size(), 255);

    // A path longer than a value may be is still read whole.
    program.path = QStringLiteral("/opt/") + QString(300, u'q');
    open()->WriteString(kWindows, kLoad, program.path);
    // The path has 5 + 300 = 305 characters and is over the limit by itself, so it is kept whole
    // and no other item follows it.
    EXPECT_EQ(open()->ReadString(kWindows, kLoad, {}), program.path);
}

TEST_F(Autostart, RefusedWritesChangeNothing) {
    // Entries it cannot keep are refused rather than dropped in silence.
    EXPECT_THROW(open()->WriteString(QStringLiteral("Settings"), kLoad, "x"), ProfileWriteError);
    EXPECT_THROW(open()->WriteString(kWindows, QStringLiteral("run"), "x"), ProfileWriteError);

    // A file where the folder should be: nothing can be created below it.
    QFile blocker(tmp.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AutostartProfileService blocked{program, blocker.fileName() + QStringLiteral("/autostart")};
    try {
        blocked.open(QStringLiteral("win.ini"))->WriteString(kWindows, kLoad, program.path);
        FAIL() << "no error";
    } catch (const ProfileWriteError& e) {
        // The message names the profile the caller opened and not the desktop entry behind it.
        EXPECT_STREQ(e.what(), "Unable to write to win.ini");
    }

    // A folder where our entry should be can be neither replaced nor removed.
    ASSERT_TRUE(QDir().mkpath(own() + QStringLiteral("/inside")));
    EXPECT_THROW(open()->WriteString(kWindows, kLoad, program.path), ProfileWriteError);
    // The folder is not empty, so removing it as if it were the entry would fail or lose its
    // contents; the check below makes sure that the contents survive.
    EXPECT_THROW(open()->WriteString(kWindows, kLoad, QString()), ProfileWriteError);
    EXPECT_TRUE(QFileInfo::exists(own() + QStringLiteral("/inside")));
    // Snapshots leave folders out, so equality here means that the failed attempts left no stray
    // file behind.
    EXPECT_EQ(snapshot(dir), before);
}

// Without write permission bits the entry is read-only also for root.
TEST_F(Autostart, AWriteProtectedEntryIsLeftAlone) {
    open()->WriteString(kWindows, kLoad, program.path);
    ASSERT_TRUE(QFile::setPermissions(own(), QFileDevice::ReadOwner));
    const Snapshot written = snapshot(dir);
    // With the old path the entry would already be right and no write would be tried, so the path
    // has to change to provoke one.
    program.path = QStringLiteral("/other/quorvin");
    EXPECT_THROW(open()->WriteString(kWindows, kLoad, program.path), ProfileWriteError);
    // On Linux, deleting a file takes write permission on its folder and not on the file, so the
    // system would let this removal through and the refusal has to come from the service.
    EXPECT_THROW(open()->WriteString(kWindows, kLoad, QString()), ProfileWriteError);
    EXPECT_EQ(snapshot(dir), written);
}

// "win.ini" in memory: the one "load" entry, and every write made to anything.
class RecordingWinIni : public ProfileService {
public:
    // No value means that the entry does not exist and the reader gets its default; an empty
    // string is an entry that is there but lists nothing.
    std::optional<QString> load;
    QStringList writes; // "section/entry=value"
    class P : public Profile {
    public:
        explicit P(RecordingWinIni& owner) : s(owner) {}
        QString ReadString(const QString& sec, const QString& id, const QString& def) override {
            return sec == "windows" && id == "load" && s.load ? *s.load : def;
        }
        // Records the write first, whatever its target, so that a test can also prove that nothing
        // else was written. Just the "load" value is kept for reading back.
        void WriteString(const QString& sec, const QString& id, const QString& v) override {
            s.writes << sec + u'/' + id + u'=' + v;
            if (sec == "windows" && id == "load")
                s.load = v;
        }
        // Profiles refer to the one owner, so a write through one is seen by the next, and the
        // owner has to outlive them.
        RecordingWinIni& s;
    };
    std::unique_ptr<Profile> open(const QString&) override { return std::make_unique<P>(*this); }
};

// The main window on a platform of doubles, "win.ini" routed as main() routes it.
template <class WinIni> class StartupWindow : public ::testing::Test {
protected:
    // A real click, so that the box changes state and runs its handler as it would for a user.
    void click() { QTest::mouseClick(box, Qt::LeftButton); }

    // The members depend on those above them: `dir` on `tmp`, `winIni` on `p` and `dir`, `router`
    // on `winIni`, `platform` on `router`, the form on `platform`. Reordering them would use some
    // before they are built; destruction in reverse takes the form down first.
    TestPlatform p;
    QTemporaryDir tmp;
    QString dir = tmp.path() + QStringLiteral("/autostart");
    WinIni winIni = makeWinIni();
    RoutedProfileService router = makeRouter();
    Platform platform{p.memory, p.clock,    p.display, p.bitmaps, router,
                      p.shell,  p.errorBox, p.title,   p.program, p.kernel};
    std::unique_ptr<TForm1> form = std::make_unique<TForm1>(platform);
    TCheckBox* box = form->CheckBox1;

private:
    // Names without a route fall through to the profiles given to the constructor; "win.ini" alone
    // goes elsewhere.
    RoutedProfileService makeRouter() {
        RoutedProfileService r{p.profiles};
        r.route(QStringLiteral("win.ini"), winIni);
        return r;
    }
    WinIni makeWinIni() {
        // The branch that does not apply is discarded and not compiled for that type, which is
        // needed because the two kinds are built from different arguments.
        if constexpr (std::is_same_v<WinIni, AutostartProfileService>)
            return WinIni{p.program, dir};
        else
            return WinIni{};
    }
};

using StartupBox = StartupWindow<RecordingWinIni>;

TEST_F(StartupBox, TickingAddsAndUntickingRemoves) {
    p.program.path = QStringLiteral("/opt/velto/quorvin");
    winIni.load = QStringLiteral("/usr/bin/a,/usr/bin/b");
    click();
    EXPECT_TRUE(box->Checked());
    // The existing text is kept as it is, without a blank after its first comma; just the new item
    // brings ", " along. Unticking therefore gives back the very same string.
    EXPECT_EQ(winIni.load, QStringLiteral("/usr/bin/a,/usr/bin/b, /opt/velto/quorvin"));
    click();
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(winIni.load, QStringLiteral("/usr/bin/a,/usr/bin/b"));
    // Set from code, as the settings do at start-up, the box acts the same.
    box->SetChecked(true);
    EXPECT_EQ(winIni.load, QStringLiteral("/usr/bin/a,/usr/bin/b, /opt/velto/quorvin"));
    EXPECT_EQ(winIni.writes.size(), 3) << "one write per change, to nothing else";
    EXPECT_TRUE(p.errorBox.boxes.empty());
}

TEST_F(StartupBox, NothingIsWrittenWhenThereIsNothingToChange) {
    p.program.path = QStringLiteral("/opt/velto/quorvin");
    // There is no entry at first, so the value becomes the path alone, without a leading comma.
    box->SetChecked(true);
    box->SetChecked(false);
    // The last item out: the empty list is written all the same.
    EXPECT_EQ(winIni.writes, QStringList({"windows/load=/opt/velto/quorvin", "windows/load="}));
    // Forgets the two writes so far, so that the check at the end covers the two changes that
    // follow.
    winIni.writes.clear();
    winIni.load = QStringLiteral("/usr/bin/a, /opt/velto/quorvin");
    box->SetChecked(true); // present already
    winIni.load.reset();
    box->SetChecked(false); // no entry at all: nothing to take out
    EXPECT_EQ(winIni.writes, QStringList());
}

// The same window with "win.ini" in the real autostart folder.
using StartupFolder = StartupWindow<AutostartProfileService>;

TEST_F(StartupFolder, TheEntryFollowsTheBox) {
    const QString entry = dir + QStringLiteral("/velto-quorvin.desktop");
    // The folder does not exist yet, so the first tick has to create it along with the entry.
    click();
    EXPECT_TRUE(QFileInfo::exists(entry));
    click();
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_TRUE(p.errorBox.boxes.empty());
    // Other profile files are not the autostart folder's business.
    EXPECT_EQ(router.open("quorvin.ini")->ReadString("windows", "load", "d"), "d");
    // The route matches the file name without regard to case. An empty result instead of the
    // default "d" shows that the autostart folder answered.
    EXPECT_EQ(router.open("Win.Ini")->ReadString("windows", "load", "d"), "");
}

TEST_F(StartupFolder, ARefusedWriteIsShownAndTheBoxKeepsItsState) {
    QFile blocker(dir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    click();
    // The failed write does not take back the tick; the box shows what the user chose.
    EXPECT_TRUE(box->Checked());
    ASSERT_EQ(p.errorBox.boxes.size(), 1u);
    EXPECT_EQ(p.errorBox.boxes[0].caption, "Velto Quorvin 3.x");
    // This is the text of the exception with a full stop added.
    EXPECT_EQ(p.errorBox.boxes[0].text, "Unable to write to win.ini.");
    EXPECT_TRUE(QFileInfo(dir).isFile());
}

TEST(AutostartFolder, FollowsXdgConfigHome) {
    // A null result means that the variable was not set, which differs from set but empty; the end
    // of the test restores either state.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/somewhere/config");
    // EXPECT and not ASSERT up to the end, because leaving early would skip restoring a variable
    // that the whole process shares.
    EXPECT_EQ(AutostartProfileService::defaultAutostartDir(), "/somewhere/config/autostart");
    // An empty or a relative value counts as not set, as the XDG rules demand, and the folder
    // below the home takes over.
    for (const char* ignored : {"", "relative/config"}) {
        qputenv("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(AutostartProfileService::defaultAutostartDir(),
                  QDir::homePath() + QStringLiteral("/.config/autostart"))
            << ignored;
    }
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

TEST(LinuxProgram, IsTheRealPathOfTheRunningFile) {
    LinuxProgramInfo info;
    const QString path = info.programPath();
    EXPECT_TRUE(QDir::isAbsolutePath(path));
    // A canonical path has no symbolic links left in it, so resolving it once more must change
    // nothing.
    EXPECT_EQ(path, QFileInfo(path).canonicalFilePath());
    // The running program is this test itself, so the name here has to follow the name of its
    // executable.
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("test_autostart"));
}

} // namespace
