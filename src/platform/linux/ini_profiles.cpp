#include "platform/linux/ini_profiles.h"

#include "platform/errors.h"
#include "platform/ini_text.h"
#include "platform/linux/home_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvin {
namespace {

enum class FileState {
    Present, // read whole
    Missing,
    TooLarge,   // read up to the limit only
    Unreadable, // not a regular file, or the system refused to read it
};

struct FileBytes {
    FileState state = FileState::Missing;
    QByteArray bytes;
};

// One open, read and close. Non-blocking open and the regular-file check keep a FIFO or a device
// put in the file's place from hanging or flooding the program.
FileBytes readFile(const QByteArray& path) {
    FileBytes result;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        result.state =
            (errno == ENOENT || errno == ENOTDIR) ? FileState::Missing : FileState::Unreadable;
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        result.state = FileState::Unreadable;
        return result;
    }
    const qsizetype limit = IniProfileService::kMaxFileBytes;
    const qsizetype expected = st.st_size < limit ? qsizetype(st.st_size) : limit;
    // One byte past the limit tells a file that is too large from one that just fits.
    result.bytes.resize(expected + 1);
    qsizetype have = 0;
    for (;;) {
        if (have == result.bytes.size()) {
            if (have > limit)
                break;
            result.bytes.resize(qMin(limit + 1, have * 2 + 4096));
        }
        const ssize_t n = ::read(fd, result.bytes.data() + have, result.bytes.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return {FileState::Unreadable, {}};
        }
        if (n == 0)
            break;
        have += n;
    }
    ::close(fd);
    if (have > limit) {
        result.bytes.truncate(limit);
        result.state = FileState::TooLarge;
    } else {
        result.bytes.truncate(have);
        result.state = FileState::Present;
    }
    return result;
}

// Creates the folder and any missing parents, each with mode 0700.
bool ensureFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    struct stat st {};
    if (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        const QByteArray prefix = path.first(i);
        if (::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The rename that replaced the file is durable only once the folder itself is synced.
void syncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

class IniProfile : public Profile {
public:
    IniProfile(QString folder, QString fileName)
        : folder_(std::move(folder)), fileName_(std::move(fileName)),
          bare_(isBareProfileName(fileName_)),
          path_(QFile::encodeName(folder_ + QLatin1Char('/') + fileName_)) {}

    QString ReadString(const QString& section, const QString& ident, const QString& def) override {
        if (!bare_)
            return def;
        FileBytes file = readFile(path_);
        if (file.state == FileState::TooLarge) {
            // The line cut by the limit is not read as if it ended there.
            const qsizetype lastLf = file.bytes.lastIndexOf('\n');
            file.bytes.truncate(lastLf < 0 ? 0 : lastLf + 1);
        } else if (file.state != FileState::Present) {
            return def;
        }
        return ini::readEntry(file.bytes, section, ident).value_or(def);
    }

    void WriteString(const QString& section, const QString& ident, const QString& value) override {
        if (!bare_)
            refuse();
        const FileBytes file = readFile(path_);
        if (file.state == FileState::TooLarge || file.state == FileState::Unreadable)
            refuse();
        // Checked before the comparison below, so that a file that cannot be written is refused
        // at the first write of a save, also when that write would change nothing.
        if (file.state == FileState::Present && !isWritableFile(path_))
            refuse();
        const QByteArray next = ini::writeEntry(file.bytes, section, ident, value);
        if (file.state == FileState::Present && next == file.bytes)
            return;
        if (!ensureFolder(folder_))
            refuse();
        QSaveFile out(QFile::decodeName(path_));
        // Unbuffered: a buffered QSaveFile loses a write error (such as a full disk) raised while
        // commit() flushes, and then renames a short file into place as if all went well.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            refuse();
        if (file.state == FileState::Missing && ::fchmod(out.handle(), 0600) != 0) {
            out.cancelWriting();
            refuse();
        }
        if (out.write(next) != next.size()) {
            out.cancelWriting();
            refuse();
        }
        if (!out.commit())
            refuse();
        // QSaveFile replaces a symbolic link's target, so that target's folder holds the rename.
        const QString written = QFileInfo(QFile::decodeName(path_)).canonicalFilePath();
        syncFolder(written.isEmpty() ? folder_ : QFileInfo(written).absolutePath());
    }

private:
    [[noreturn]] void refuse() const { throw ProfileWriteError(fileName_.toStdString()); }

    QString folder_;
    QString fileName_;
    bool bare_;
    QByteArray path_;
};

} // namespace

bool isWritableFile(const QByteArray& path) {
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    return ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) == 0;
}

bool isBareProfileName(const QString& fileName) {
    return !fileName.isEmpty() && fileName != QLatin1String(".") &&
           fileName != QLatin1String("..") && !fileName.contains(QLatin1Char('/')) &&
           !fileName.contains(QChar(0));
}

IniProfileService::IniProfileService(QString folder) : folder_(std::move(folder)) {}

IniProfileService::IniProfileService() : IniProfileService(defaultFolder()) {}

QString IniProfileService::defaultFolder() {
    return QDir::cleanPath(configFolder() + QLatin1String("/velto-quorvin"));
}

std::unique_ptr<Profile> IniProfileService::open(const QString& fileName) {
    return std::make_unique<IniProfile>(folder_, fileName);
}

} // namespace quorvin
