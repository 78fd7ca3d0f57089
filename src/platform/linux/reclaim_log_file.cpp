#include "platform/linux/reclaim_log_file.h"

#include "platform/linux/checked_file.h"
#include "platform/linux/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quorvin {

namespace {

QString qs(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// Why a file of the log was not opened, in words; nothing for a file that is not there.
std::optional<QString> reasonOf(FileCheck check, int error) {
    switch (check) {
    case FileCheck::Ok:
        return std::nullopt;
    case FileCheck::Missing:
        return qs(std::generic_category().message(error));
    case FileCheck::Link:
        return QStringLiteral("it is a symbolic link");
    case FileCheck::NotRegular:
        return QStringLiteral("it is not a regular file");
    case FileCheck::NotOwned:
        return QStringLiteral("it belongs to another user");
    case FileCheck::Failed:
        break;
    }
    return qs(std::generic_category().message(error));
}

QString reasonOf(int error) {
    return qs(std::generic_category().message(error));
}

LogProblem problem(const std::string& path, const QString& reason) {
    return {qs(path), reason};
}

bool makeFolders(const std::string& folder) {
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// The whole lines of a file's text; a last piece without its newline is a write that was cut
// short and is left out.
void wholeLines(std::string_view text, QList<QByteArray>& out) {
    std::size_t start = 0;
    for (std::size_t nl = text.find('\n'); nl != std::string_view::npos;
         nl = text.find('\n', start)) {
        if (nl > start)
            out.append(QByteArray(text.data() + start, static_cast<qsizetype>(nl - start)));
        start = nl + 1;
    }
}

// The file at the log's path opened for appending (read as well, for the last byte of a line a
// crash cut short), made where there is none: a regular file of the user's, never through a link.
std::optional<LogProblem> openForAppend(const std::string& path, UniqueFd& fd) {
    FileCheck check = FileCheck::Ok;
    fd.reset(openChecked(AT_FDCWD, path.c_str(), O_RDWR | O_APPEND | O_CREAT, true, ::geteuid(),
                         &check));
    if (fd.fd() < 0)
        return problem(path, reasonOf(check, errno).value_or(QString()));
    return std::nullopt;
}

// True while the name still leads to the open file itself (no other writer has moved it aside,
// nobody has put a link in its place).
bool stillNamed(int fd, const std::string& path) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

// One of the log's files, its newest `bound` bytes at most, into `out`: a regular file only,
// never through a link.
void readFile(const std::string& path, std::int64_t bound, LogLines& out) {
    FileCheck check = FileCheck::Ok;
    const UniqueFd fd(openChecked(AT_FDCWD, path.c_str(), O_RDONLY, true, std::nullopt, &check));
    if (fd.fd() < 0) {
        if (check != FileCheck::Missing)
            out.unread.push_back(problem(path, reasonOf(check, errno).value_or(QString())));
        return;
    }
    // A byte more than the bound: where the file is longer, the byte before the part kept tells
    // whether that part starts with a whole line.
    bool cut = false;
    const std::optional<std::string> text =
        readBounded(fd.fd(), static_cast<std::size_t>(bound) + 1, true, &cut);
    if (!text) {
        out.unread.push_back(problem(path, reasonOf(errno)));
        return;
    }
    std::string_view whole(*text);
    if (cut) {
        struct stat st {};
        ::fstat(fd.fd(), &st);
        out.cut.push_back(problem(path, QStringLiteral("only its last %1 bytes of %2 were read")
                                            .arg(bound)
                                            .arg(static_cast<qint64>(st.st_size))));
        const std::size_t nl = whole.find('\n');
        whole.remove_prefix(nl == std::string_view::npos ? whole.size() : nl + 1);
    }
    wholeLines(whole, out.lines);
}

} // namespace

std::string LinuxReclaimLogFile::defaultFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return std::string(state) + "/velto-quorvin";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/state/velto-quorvin";
}

LinuxReclaimLogFile::LinuxReclaimLogFile(std::string folder, std::int64_t limitBytes)
    : folder_(std::move(folder)), path_(folder_ + "/reclaims.jsonl"), limit_(limitBytes) {}

std::optional<LogProblem> LinuxReclaimLogFile::append(const QByteArray& line) {
    if (!makeFolders(folder_))
        return problem(folder_, reasonOf(errno));
    UniqueFd fd(-1);
    if (std::optional<LogProblem> p = openForAppend(path_, fd))
        return p;
    // Writers take turns only to move the file aside; the line itself needs no lock.
    ::flock(fd.fd(), LOCK_EX);
    while (!stillNamed(fd.fd(), path_)) {
        if (std::optional<LogProblem> p = openForAppend(path_, fd))
            return p;
        ::flock(fd.fd(), LOCK_EX);
    }
    struct stat st {};
    if (::fstat(fd.fd(), &st) != 0)
        return problem(path_, reasonOf(errno));
    QByteArray out;
    // A line cut short by a crash gets its end here, so that it does not swallow this one.
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd.fd(), &last, 1, st.st_size - 1) == 1 && last != '\n')
        out.append('\n');
    out.append(line).append('\n');
    if (st.st_size > 0 && st.st_size + out.size() > limit_) {
        const std::string aside = path_ + ".1";
        if (::rename(path_.c_str(), aside.c_str()) != 0)
            return problem(aside, reasonOf(errno));
        if (std::optional<LogProblem> p = openForAppend(path_, fd))
            return p;
        if (last != '\n')
            out.remove(0, 1);
    }
    for (;;) {
        const ssize_t n = ::write(fd.fd(), out.constData(), static_cast<std::size_t>(out.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return problem(path_, reasonOf(errno));
        if (n != out.size())
            return problem(path_, QStringLiteral("only part of the line was written"));
        return std::nullopt;
    }
}

LogLines LinuxReclaimLogFile::read() const {
    LogLines out;
    for (const std::string& name : {path_ + ".1", path_})
        readFile(name, readBound(), out);
    return out;
}

} // namespace quorvin
