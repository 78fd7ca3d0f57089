/*
 * Runs profile reads and writes against real ini files in a temporary folder, and checks both what
 * a write leaves on disk and that a refused write leaves everything as it was. Tests commonly open
 * a new Profile for each call, so a read sees the file and not something remembered. Refusals
 * arrive as exceptions, which a helper turns into text to compare. Read-only and full places are
 * made with a small tmpfs, with permission bits, or with a child process that gives up root. The
 * closing tests hold the in-memory double to the same text and check its call log.
 */
#include "platform/errors.h"
#include "platform/linux/autostart_profile.h"
#include "platform/linux/ini_profiles.h"
#include "support/fake_profiles.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pwd.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvin;

namespace {

const QString kSettings = QStringLiteral("Settings");

// A missing file is recorded as a failure but the test goes on, with a struct of zeros. Links are
// followed, so the answer is about the file a link points to.
struct stat statOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        ADD_FAILURE() << "no such file " << path.toStdString();
    return st;
}

QByteArray contents(const QString& path) {
    QFile f(path);
    // The marker keeps a missing file from comparing equal to an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// An existing file is emptied and refilled in place, so it keeps its mode and must be writable. A
// failed ASSERT here leaves only this helper; the calling test runs on.
void putFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

std::string writeError(Profile& p, const QString& section, const QString& ident,
                       const QString& value) {
    try {
        p.WriteString(section, ident, value);
    } catch (const ProfileWriteError& e) {
        // Only the profile's own write error is turned into text. Any other exception passes
        // through and fails the test.
        return e.what();
    }
    return "no error";
}

// Sets an environment variable for the length of a scope.
class ScopedEnv {
public:
    // Only the pointer to the name is kept, so the name must outlive the object, as the string
    // literals used here do. A null value unsets the variable, which is not the same as setting it
    // to "".
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Kept apart from the value because qgetenv returns an empty array both for an unset
        // variable and for an empty one.
        had_ = qEnvironmentVariableIsSet(name);
        old_ = qgetenv(name);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

class ScopedUmask {
public:
    // umask sets the new mask and returns the old one in the same call, and there is no call that
    // only reads it.
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

class IniProfilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp_.isValid()) << tmp_.errorString().toStdString(); }
    // Neither of the two levels below the temporary folder exists at the start, so a first write
    // has to create both; tests that place a file by hand call mkpath first.
    QString folder() const { return tmp_.path() + "/config/velto-quorvin"; }
    QString file(const QString& name = "quorvin.ini") const { return folder() + "/" + name; }
    std::unique_ptr<Profile> open(const QString& name = "quorvin.ini") {
        return service_.open(name);
    }

    // Must stay above service_, whose initializer calls folder() and so needs tmp_ already built.
    QTemporaryDir tmp_;
    IniProfileService service_{folder()};
};

TEST(IniProfileFolder, FollowsXdgConfigHome) {
    ScopedEnv home("HOME", "/home/someone");
    {
        // The slash at the end must not be doubled in the result.
        ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/cfg/");
        EXPECT_EQ(IniProfileService::defaultFolder(), "/tmp/cfg/velto-quorvin");
    }
    // A relative path counts as unset, just as an empty one does, and the folder falls back to
    // .config under HOME.
    for (const char* notUsable : {(const char*)nullptr, "", "relative/cfg"}) {
        ScopedEnv xdg("XDG_CONFIG_HOME", notUsable);
        EXPECT_EQ(IniProfileService::defaultFolder(), "/home/someone/.config/velto-quorvin")
            << (notUsable ? notUsable : "unset");
    }
}

TEST(IniProfileFolder, WithoutHomeTheAccountsOwnHomeAndNeverTheRootFolder) {
    // The expected home comes from the account database, the one source left when HOME is unset or
    // empty. Without that fallback the path would start at "/.config".
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    const QString home = QString::fromLocal8Bit(account->pw_dir);
    ASSERT_NE(home, "/") << "an account whose home is the root folder shows nothing here";
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    for (const char* unusable : {(const char*)nullptr, ""}) {
        ScopedEnv noHome("HOME", unusable);
        EXPECT_EQ(IniProfileService::defaultFolder(), home + "/.config/velto-quorvin");
        EXPECT_EQ(AutostartProfileService::defaultAutostartDir(), home + "/.config/autostart");
    }
}

TEST_F(IniProfilesTest, FirstWriteCreatesPrivateFolderAndFile) {
    // With a common mask such as 077, even a folder made with mode 0777 would come out as 0700,
    // and the test would pass for the wrong reason.
    ScopedUmask mask(0); // the modes must not depend on the umask
    EXPECT_EQ(open()->ReadString(kSettings, "Top", "dflt"), "dflt");
    // Has to be checked before the write below, which makes the folder.
    EXPECT_FALSE(QFileInfo::exists(folder())) << "a read creates nothing";
    open()->WriteString(kSettings, "Top", "12");
    EXPECT_EQ(statOf(folder()).st_mode & 07777, 0700u);
    // The parent folder that had to be made on the way is as private as the last one.
    EXPECT_EQ(statOf(tmp_.path() + "/config").st_mode & 07777, 0700u);
    EXPECT_EQ(statOf(file()).st_mode & 07777, 0600u);
    EXPECT_EQ(contents(file()), "[Settings]\nTop=12\n");
    // The entry was written as Top and is found as top: letter case in names does not matter.
    EXPECT_EQ(open()->ReadString(kSettings, "top", "dflt"), "12");
}

TEST_F(IniProfilesTest, ReplacedFileKeepsItsModeAndOtherLines) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Line ends of CR LF show whether a write keeps the file's own style; the line added below
    // must end the same way.
    putFile(file(), "; mine\r\n[Settings]\r\nTop=1\r\n\r\n[Other]\r\nx=y\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(file()).constData(), 0640), 0);
    // Held open, the old file shows whether it was replaced or rewritten in place.
    QFile old(file());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    open()->WriteString(kSettings, "Top", "2");
    open()->WriteString(kSettings, "Left", "3");
    // The new entry goes straight after the section's last entry, ahead of the blank line that
    // parts it from the next section.
    EXPECT_EQ(contents(file()),
              "; mine\r\n[Settings]\r\nTop=2\r\nLeft=3\r\n\r\n[Other]\r\nx=y\r\n");
    EXPECT_EQ(statOf(file()).st_mode & 07777, 0640u);
    // The handle opened before the writes still reads the old text, so each change went into a new
    // file put in the old one's place. A reader thus never meets a half-written file.
    EXPECT_EQ(old.readAll(), "; mine\r\n[Settings]\r\nTop=1\r\n\r\n[Other]\r\nx=y\r\n");
    // Hidden files are listed too, so a temporary file left behind by the replacement would show.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"quorvin.ini"});
}

TEST_F(IniProfilesTest, LinkedFileIsWrittenThroughItsLink) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QString target = tmp_.path() + "/dotfiles-quorvin.ini";
    putFile(target, "[Settings]\nTop=1\n");
    // The settings may be a link into a folder kept elsewhere. Replacing the link itself would
    // leave the target with the old text and cut the tie between them.
    ASSERT_TRUE(QFile::link(target, file()));
    open()->WriteString(kSettings, "Top", "2");
    EXPECT_TRUE(QFileInfo(file()).isSymLink());
    EXPECT_EQ(contents(target), "[Settings]\nTop=2\n");
}

TEST_F(IniProfilesTest, UnchangedWriteLeavesTheFileAlone) {
    open()->WriteString(kSettings, "Top", "12");
    open()->WriteBool(kSettings, "Always on Top", true);
    const QByteArray path = QFile::encodeName(file());
    // Sets both file times far into the past, so that any rewrite would show in the modification
    // time and any replacement in the inode number.
    const struct timespec old[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), old, 0), 0);
    const struct stat before = statOf(file());
    // The other spelling of the name finds the same entry, and since the value is equal the stored
    // spelling is left alone too.
    open()->WriteString(kSettings, "TOP", "12");
    open()->WriteBool(kSettings, "Always on Top", true);
    const struct stat after = statOf(file());
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST_F(IniProfilesTest, IntegersAndFlagsFollowTheProfileRules) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    struct Case {
        const char* why;
        const char* stored; // nullptr: the entry is missing
        std::int32_t integer;
        bool flag;
    };
    // An entry that cannot be read as a number gives the caller's default, here -7 or false; any
    // number other than 0 is on. 4294967296 is 2 to the power of 32 and would become 0 if it were
    // cut to 32 bits, but it counts as no number.
    const Case cases[] = {
        {"yes is not a number", "yes", -7, false},
        {"2 is on", "2", 2, true},
        {"0x1 is on", "0x1", 1, true},
        {"missing is the default", nullptr, -7, false},
        {"0 is off", "0", 0, false},
        {"dollar hex", "$10", 16, true},
        {"negative", "-40", -40, true},
        {"blanks around are trimmed", "  5  ", 5, true},
        {"past 32 bits", "4294967296", -7, false},
    };
    for (const auto& c : cases) {
        const QString ident = "Start Minimized";
        // For the missing entry the file holds a name that differs in one letter, so the section
        // is there and a near match must not be taken.
        putFile(file(), c.stored ? QByteArray("[Settings]\nStart Minimized=") + c.stored + "\n"
                                 : QByteArray("[Settings]\nStart Minimised=1\n"));
        EXPECT_EQ(open()->ReadInteger(kSettings, ident, -7), c.integer) << c.why;
        EXPECT_EQ(open()->ReadBool(kSettings, ident, false), c.flag) << c.why;
    }
    // Numbers and flags are stored as plain text, true as 1, and can be read back as strings.
    open()->WriteInteger(kSettings, "Top", -3);
    open()->WriteBool(kSettings, "Always on Top", true);
    EXPECT_EQ(open()->ReadString(kSettings, "Top", ""), "-3");
    EXPECT_EQ(open()->ReadString(kSettings, "Always on Top", ""), "1");
}

TEST_F(IniProfilesTest, NamesOtherThanBareNamesAreRefused) {
    // Slashes, dots alone and the empty name could lead out of the folder or to no file at all.
    // Opening them does not fail; reads give the default and the refusal comes with the write.
    for (const QString name : {"../escape.ini", "sub/x.ini", "/etc/passwd", "..", ".", ""}) {
        auto p = open(name);
        EXPECT_EQ(p->ReadString("root", "x", "dflt"), "dflt") << name.toStdString();
        EXPECT_EQ(writeError(*p, kSettings, "Top", "1"),
                  "Unable to write to " + name.toStdString());
    }
    EXPECT_FALSE(QFileInfo::exists(tmp_.path() + "/config/escape.ini"));
    // Not even the profile folder is made for a refused name.
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(IniProfilesTest, JunkReadsAsWhatItHoldsAndSurvivesAWrite) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    QByteArray junk;
    // A fixed seed and a simple generator give the same junk on every run, so a failure can be
    // repeated.
    std::uint32_t x = 12345;
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245u + 12345u;
        junk.append(char(x >> 24));
    }
    // The line break first makes sure the section header starts a line of its own, whatever byte
    // the junk ends with.
    junk.append("\n[Settings]\nTop=9\n");
    junk.append(QByteArray(100, '\0'));
    putFile(file(), junk);
    EXPECT_EQ(open()->ReadString(kSettings, "Top", "dflt"), "9");
    EXPECT_EQ(open()->ReadString(kSettings, "Left", "dflt"), "dflt");
    open()->WriteString(kSettings, "Top", "10");
    QByteArray expected = junk;
    // Only the value may differ. Every junk byte and the hundred zero bytes at the end have to
    // survive, so the file cannot be handled as text that ends at a zero.
    expected.replace("Top=9", "Top=10");
    EXPECT_EQ(contents(file()), expected);
}

TEST_F(IniProfilesTest, HugeFileIsReadUpToTheLimitAndNeverRewritten) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    QByteArray big = "[Settings]\nTop=5\n";
    // The filler alone is as long as the limit, so Top lies within the part that is read and Left
    // beyond it.
    big.append(QByteArray(IniProfileService::kMaxFileBytes, ';'));
    big.append("\nLeft=6\n");
    putFile(file(), big);
    EXPECT_EQ(open()->ReadString(kSettings, "Top", "dflt"), "5");
    EXPECT_EQ(open()->ReadString(kSettings, "Left", "dflt"), "dflt") << "beyond the limit";
    // Only part of the file was read, so writing it back would lose the rest; the write is refused
    // instead.
    EXPECT_EQ(writeError(*open(), kSettings, "Top", "1"), "Unable to write to quorvin.ini");
    EXPECT_EQ(contents(file()), big);
}

TEST_F(IniProfilesTest, SomethingElseInTheFilesPlaceIsNeitherReadNorReplaced) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Opening a FIFO for reading normally waits for a writer. There is none, so a service that
    // simply opened it would hang this test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("fifo.ini")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(file("dir.ini")));
    for (const QString name : {"fifo.ini", "dir.ini"}) {
        EXPECT_EQ(open(name)->ReadString(kSettings, "Top", "dflt"), "dflt") << name.toStdString();
        EXPECT_EQ(writeError(*open(name), kSettings, "Top", "1"),
                  "Unable to write to " + name.toStdString());
    }
    // The type is checked as well, since a replacement would have put a regular file here.
    EXPECT_TRUE(S_ISFIFO(statOf(file("fifo.ini")).st_mode));
}

// A tmpfs mounted for one test; unmounted when done.
class ScratchMount {
public:
    // Mounting needs privileges the test may not have. A failure is only remembered, and each test
    // asks mounted() and picks another way or skips.
    ScratchMount(const QString& where, const char* options) : where_(QFile::encodeName(where)) {
        QDir().mkpath(where);
        mounted_ = ::mount("tmpfs", where_.constData(), "tmpfs", 0, options) == 0;
    }
    ~ScratchMount() {
        // The detaching form takes the mount out of the tree even while something on it is still
        // open, so the temporary folder can be removed afterwards.
        if (mounted_)
            ::umount2(where_.constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // Used after the test has placed its file, as nothing can be written to the mount from then
    // on.
    bool makeReadOnly() {
        return ::mount("tmpfs", where_.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray where_;
    bool mounted_ = false;
};

// Runs the write of Top in a child process as the unprivileged user "nobody"; the error text it
// got.
std::string writeErrorAsNobody(IniProfileService& service, const QString& top = "2") {
    // Carries the error text from the child back to the parent, as the two share no memory after
    // the fork.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "no pipe";
    // Root given up with setuid cannot be taken back, so it is done in a process that ends right
    // after. The child leaves by _exit, so the parent's fixture and temporary folder are not torn
    // down twice.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string got = "could not become nobody";
        // The group is changed first: after setuid the process no longer has the right to change
        // it.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0)
            got = writeError(*service.open("quorvin.ini"), kSettings, "Top", top);
        (void)!::write(pipeFds[1], got.data(), got.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    // The parent has closed its own writing end, so read returns 0 once the child has ended; with
    // that end open this loop would wait for ever.
    std::string got;
    char buf[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        got.append(buf, n);
    ::close(pipeFds[0]);
    ::waitpid(pid, nullptr, 0);
    return got;
}

TEST_F(IniProfilesTest, RefusedWriteOnAReadOnlyPlaceChangesNothing) {
    const QByteArray original = "; keep\n[Settings]\nTop=1\n";
    ScratchMount mount(folder(), "size=1m,mode=0700");
    ASSERT_TRUE(QDir().mkpath(folder()));
    putFile(file(), original);
    // There are three ways to make the write fail: a read-only mount, a folder without write
    // permission for an ordinary user, or, for root without a mount, a child that is not root.
    if (mount.mounted() && mount.makeReadOnly()) {
        EXPECT_EQ(writeError(*open(), kSettings, "Top", "1"), "Unable to write to quorvin.ini")
            << "also a write of the value the file holds";
        EXPECT_EQ(writeError(*open(), kSettings, "Top", "2"), "Unable to write to quorvin.ini");
        EXPECT_EQ(writeError(*open(), kSettings, "New", "2"), "Unable to write to quorvin.ini");
    } else if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0500), 0);
        // Only a changed value is tried here. The file itself stays writable, so writing the value
        // it already holds would be accepted.
        EXPECT_EQ(writeError(*open(), kSettings, "Top", "2"), "Unable to write to quorvin.ini");
        ::chmod(QFile::encodeName(folder()).constData(), 0700);
    } else {
        // Root ignores permission bits; an unprivileged child does not.
        for (const QString& dir : {tmp_.path(), tmp_.path() + "/config", folder()})
            ::chmod(QFile::encodeName(dir).constData(), 0755);
        ::chmod(QFile::encodeName(file()).constData(), 0644);
        // The folders were opened up so that the child can reach the file, which remains root's
        // and is writable by root alone.
        const std::string got = writeErrorAsNobody(service_);
        if (got == "could not become nobody")
            GTEST_SKIP() << "no read-only mount and no unprivileged user to make a write fail";
        EXPECT_EQ(got, "Unable to write to quorvin.ini");
    }
    EXPECT_EQ(contents(file()), original);
    EXPECT_EQ(open()->ReadString(kSettings, "Top", ""), "1");
}

// Root may write any file, but one without a write permission bit is left as its owner made it.
TEST_F(IniProfilesTest, FileWithoutWritePermissionIsRefusedEvenWhenNothingWouldChange) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QByteArray original = "[Settings]\nTop=1\n";
    const QByteArray path = QFile::encodeName(file());
    // Each round first gives the file back its write permission, or an ordinary user could not
    // refill it after the round before.
    for (const mode_t mode : {0444, 0400, 0440}) {
        ::chmod(path.constData(), 0600);
        putFile(file(), original);
        ASSERT_EQ(::chmod(path.constData(), mode), 0);
        const struct stat before = statOf(file());
        // The permission is judged before the values are compared, so a write that would change
        // nothing is refused as well.
        EXPECT_EQ(writeError(*open(), kSettings, "Top", "1"), "Unable to write to quorvin.ini")
            << std::oct << mode << ": the value it holds";
        EXPECT_EQ(writeError(*open(), kSettings, "Top", "2"), "Unable to write to quorvin.ini")
            << std::oct << mode << ": a new value";
        EXPECT_EQ(writeError(*open(), kSettings, "Left", "2"), "Unable to write to quorvin.ini")
            << std::oct << mode << ": a new entry";
        const struct stat after = statOf(file());
        // The same inode shows that no new file was put in place, which the folder's permissions
        // alone would have allowed.
        EXPECT_EQ(after.st_ino, before.st_ino) << std::oct << mode << ": not replaced";
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_EQ(contents(file()), original);
    }
}

// Only the file decides whether a write is refused: one that changes nothing needs no new file
// in the folder, one that changes the file does.
TEST_F(IniProfilesTest, WritableFileInAFolderThatRefusesNewFiles) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    putFile(file(), "[Settings]\nTop=1\n");
    const QByteArray dir = QFile::encodeName(folder());
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(dir.constData(), 0500), 0);
        // With an equal value there is nothing to replace, so the folder's refusal never comes
        // into play; the changed value on the next line needs a new file and fails.
        EXPECT_EQ(writeError(*open(), kSettings, "Top", "1"), "no error");
        EXPECT_EQ(writeError(*open(), kSettings, "Top", "2"), "Unable to write to quorvin.ini");
        ::chmod(dir.constData(), 0700);
    } else {
        // The folders stay root's; the file becomes the unprivileged user's.
        for (const QString& d : {tmp_.path(), tmp_.path() + "/config", folder()})
            ::chmod(QFile::encodeName(d).constData(), 0755);
        // The child then owns the file and may write it, but cannot create anything beside it in
        // root's folder, the same position as the ordinary user above.
        ASSERT_EQ(::chown(QFile::encodeName(file()).constData(), 65534, 65534), 0);
        const std::string same = writeErrorAsNobody(service_, "1");
        if (same == "could not become nobody")
            GTEST_SKIP() << "no unprivileged user to be refused a folder";
        EXPECT_EQ(same, "no error");
        EXPECT_EQ(writeErrorAsNobody(service_, "2"), "Unable to write to quorvin.ini");
    }
    EXPECT_EQ(contents(file()), "[Settings]\nTop=1\n");
}

TEST_F(IniProfilesTest, RefusedWriteOnAFullDiskChangesNothing) {
    ScratchMount mount(folder(), "size=64k,mode=0700");
    if (!mount.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): no full disk to test with";
    const QByteArray original = "[Settings]\nTop=1\n";
    // Written while there is still room; the filler then takes what is left.
    putFile(file(), original);
    {
        QFile filler(file("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        // QFile buffers its writes, so each block is flushed to meet the full disk at once. The
        // loop ends when not even 4096 more bytes fit.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    // 5000 digits need more than one such block, so the new text cannot slip into space that
    // remains.
    EXPECT_EQ(writeError(*open(), kSettings, "Top", QString(5000, QChar('9'))),
              "Unable to write to quorvin.ini");
    EXPECT_EQ(contents(file()), original);
    // The partly written new file has to be gone again, leaving just the two files the test made.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"filler", "quorvin.ini"}));
}

// The double keeps the same text as the real files, so tests on it judge real file contents.
TEST_F(IniProfilesTest, FakeServiceKeepsTheSameTextAsTheRealOne) {
    test::FakeProfileService fake;
    // The same calls run against both services through their common base, covering a second
    // section, a flag, a negative number and a long value, and the resulting texts are compared
    // byte for byte.
    for (ProfileService* service :
         {static_cast<ProfileService*>(&service_), static_cast<ProfileService*>(&fake)}) {
        auto p = service->open("quorvin.ini");
        p->WriteString(kSettings, "Target_Free_RAM1", "12");
        p->WriteBool(kSettings, "Always on Top", true);
        p->WriteString("windows", "load", "A.EXE, B.EXE");
        p->WriteInteger(kSettings, "TOP", -40);
        p->WriteString(kSettings, "Auto Recover Level1", QString(300, QChar('7')));
    }
    EXPECT_EQ(fake.text("quorvin.ini"), contents(file()));
    auto p = fake.open("quorvin.ini");
    // 300 characters were written, but a read gives back 255 at most.
    EXPECT_EQ(p->ReadString(kSettings, "auto recover level1", "").size(), 255);
    EXPECT_EQ(p->ReadInteger(kSettings, "Top", 0), -40);
}

TEST(FakeProfiles, RecordsCallsAndRefusesChosenWrites) {
    test::FakeProfileService fake;
    fake.setText("quorvin.ini", "[Settings]\nTop=1\n");
    // Counts write attempts from 1. Top=2 is the first and passes, Left=3 is the second and is
    // refused, and Left=4 passes again, so the refusal happens once.
    fake.refuseWriteAt = 2;
    fake.refusedFiles.insert("win.ini");
    auto p = fake.open("quorvin.ini");
    p->WriteString(kSettings, "Top", "2");
    EXPECT_EQ(writeError(*p, kSettings, "Left", "3"), "Unable to write to quorvin.ini");
    p->WriteString(kSettings, "Left", "4");
    EXPECT_EQ(p->ReadString(kSettings, "left", "d"), "4");
    EXPECT_EQ(writeError(*fake.open("win.ini"), "windows", "load", "P"),
              "Unable to write to win.ini");
    // A refused first write does not bring the file into being.
    EXPECT_FALSE(fake.exists("win.ini"));
    EXPECT_EQ(fake.text("quorvin.ini"), "[Settings]\nTop=2\nLeft=4\n");
    // Calls are logged in order with the names as the caller spelt them, and a refused write is
    // logged as refused in place of a write.
    EXPECT_EQ(fake.log(), (QStringList{
                              "open quorvin.ini",
                              "write quorvin.ini [Settings] Top=2",
                              "refused quorvin.ini [Settings] Left=3",
                              "write quorvin.ini [Settings] Left=4",
                              "read quorvin.ini [Settings] left",
                              "open win.ini",
                              "refused win.ini [windows] load=P",
                          }));
    // Refused attempts count here too: two writes that passed and two that did not, with opens and
    // reads left out.
    EXPECT_EQ(fake.writeLog().size(), 4);
}

} // namespace
