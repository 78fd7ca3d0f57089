#include "platform/linux/reclaim_log_file.h"

#include "platform/linux/file_reads.h"
#include "platform/linux/unique_fd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvin {

namespace {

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
void wholeLines(const std::string& text, QList<QByteArray>& out) {
    std::size_t start = 0;
    for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        if (nl > start)
            out.append(QByteArray(text.data() + start, static_cast<qsizetype>(nl - start)));
        start = nl + 1;
    }
}

int openForAppend(const std::string& path) {
    // Read as well, for the last byte of a line a crash cut short.
    return ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

// True while the name still leads to the open file (no other writer has moved it aside).
bool stillNamed(int fd, const std::string& path) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_ino == named.st_ino && held.st_dev == named.st_dev;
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

bool LinuxReclaimLogFile::append(const QByteArray& line) {
    if (!makeFolders(folder_))
        return false;
    UniqueFd fd(openForAppend(path_));
    if (fd.fd() < 0)
        return false;
    // Writers take turns only to move the file aside; the line itself needs no lock.
    ::flock(fd.fd(), LOCK_EX);
    while (!stillNamed(fd.fd(), path_)) {
        fd.reset(openForAppend(path_));
        if (fd.fd() < 0)
            return false;
        ::flock(fd.fd(), LOCK_EX);
    }
    struct stat st {};
    if (::fstat(fd.fd(), &st) != 0)
        return false;
    QByteArray out;
    // A line cut short by a crash gets its end here, so that it does not swallow this one.
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd.fd(), &last, 1, st.st_size - 1) == 1 && last != '\n')
        out.append('\n');
    out.append(line).append('\n');
    if (st.st_size > 0 && st.st_size + out.size() > limit_) {
        if (::rename(path_.c_str(), (path_ + ".1").c_str()) != 0)
            return false;
        fd.reset(openForAppend(path_));
        if (fd.fd() < 0)
            return false;
        if (last != '\n')
            out.remove(0, 1);
    }
    for (;;) {
        const ssize_t n = ::write(fd.fd(), out.constData(), static_cast<std::size_t>(out.size()));
        if (n < 0 && errno == EINTR)
            continue;
        return n == out.size();
    }
}

QList<QByteArray> LinuxReclaimLogFile::lines() {
    QList<QByteArray> out;
    for (const std::string& name : {path_ + ".1", path_})
        if (const std::optional<std::string> text = readWholeFile(name))
            wholeLines(*text, out);
    return out;
}

} // namespace quorvin
