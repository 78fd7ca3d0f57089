#include "platform/linux/history_file.h"

#include "platform/linux/checked_file.h"
#include "platform/linux/proc_text.h"
#include "platform/linux/reclaim_log_file.h"
#include "platform/linux/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvin {

namespace {

constexpr const char* kName = "history.txt";
constexpr const char* kOlderName = "history.txt.1";

std::optional<std::int64_t> parseSigned(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative)
        text.remove_prefix(1);
    const std::optional<std::uint64_t> n = parseUnsigned(text);
    if (!n || *n > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return negative ? -static_cast<std::int64_t>(*n) : static_cast<std::int64_t>(*n);
}

bool inRange(const StoredSample& s) {
    return s.timeMs >= 0 && s.availableKiB >= 0 && s.totalKiB >= 0 && s.swapUsedKiB >= -1 &&
           s.pressureHundredths >= -1 && s.pressureHundredths <= 10000;
}

std::string describe(const std::string& path, FileCheck check, int err) {
    switch (check) {
    case FileCheck::Link:
        return "The memory history " + path + " is a symbolic link";
    case FileCheck::NotRegular:
        return "The memory history " + path + " is not a regular file";
    case FileCheck::NotOwned:
        return "The memory history " + path + " belongs to another user";
    default:
        return "The memory history " + path + " cannot be opened: " + std::strerror(err);
    }
}

// Makes the folder and its missing parents, each with mode 0700.
bool makeFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    const std::size_t slash = folder.rfind('/');
    if (errno != ENOENT || slash == std::string::npos || slash == 0)
        return false;
    return makeFolder(folder.substr(0, slash)) &&
           (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST);
}

// The folder, open, when it is this user's; -1 with `*why` set otherwise (empty when it does
// not exist).
int openFolder(const std::string& folder, std::string* why) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == ENOENT
                   ? std::string()
                   : "The folder " + folder + " cannot be opened: " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        *why = "The folder " + folder + " belongs to another user";
        return -1;
    }
    return fd;
}

int openForAppend(int dir, const char* name, FileCheck* check) {
    return openChecked(dir, name, O_RDWR | O_APPEND | O_CREAT, true, ::geteuid(), check);
}

// True while the name still leads to the open file (no other writer has renamed it).
bool stillNamed(int fd, int dir, const char* name) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

// The whole records of a file's text; when the text was cut from the front, its first line may
// be a piece and is left out, as is a last piece without its newline.
void parseRecords(const std::string& text, bool cutInFront, std::vector<StoredSample>& out) {
    std::size_t start = 0;
    if (cutInFront) {
        const std::size_t nl = text.find('\n');
        start = nl == std::string::npos ? text.size() : nl + 1;
    }
    for (std::size_t nl = text.find('\n', start); nl != std::string::npos;
         nl = text.find('\n', start)) {
        if (const std::optional<StoredSample> s =
                parseHistoryRecord(std::string_view(text).substr(start, nl - start)))
            out.push_back(*s);
        start = nl + 1;
    }
}

} // namespace

std::optional<std::string> historyRecord(const StoredSample& s) {
    if (!inRange(s))
        return std::nullopt;
    std::string line = std::to_string(s.timeMs) + ' ' + std::to_string(s.availableKiB) + ' ' +
                       std::to_string(s.totalKiB) + ' ' + std::to_string(s.swapUsedKiB) + ' ' +
                       std::to_string(s.pressureHundredths);
    if (line.size() > kHistoryRecordBytes - 1)
        return std::nullopt;
    line.resize(kHistoryRecordBytes - 1, ' ');
    line += '\n';
    return line;
}

std::optional<StoredSample> parseHistoryRecord(std::string_view line) {
    const std::vector<std::string_view> f = fields(line);
    if (f.size() != 5)
        return std::nullopt;
    std::int64_t v[5];
    for (std::size_t i = 0; i < 5; ++i) {
        const std::optional<std::int64_t> n = parseSigned(f[i]);
        if (!n)
            return std::nullopt;
        v[i] = *n;
    }
    if (v[4] > INT32_MAX || v[4] < INT32_MIN)
        return std::nullopt;
    const StoredSample s{v[0], v[1], v[2], v[3], static_cast<std::int32_t>(v[4])};
    if (!inRange(s))
        return std::nullopt;
    return s;
}

std::string LinuxHistoryFile::defaultFolder() {
    return LinuxReclaimLogFile::defaultFolder();
}

LinuxHistoryFile::LinuxHistoryFile(std::string folder, std::size_t recordsPerFile)
    : folder_(std::move(folder)), path_(folder_ + "/" + kName),
      limitBytes_(std::max<std::size_t>(recordsPerFile, 1) * kHistoryRecordBytes) {}

std::optional<std::string> LinuxHistoryFile::append(const StoredSample& sample) {
    const std::optional<std::string> record = historyRecord(sample);
    if (!record)
        return "A memory figure is out of the range the history can store";
    if (!makeFolder(folder_))
        return "The folder " + folder_ + " cannot be made: " + std::strerror(errno);
    std::string why;
    const UniqueFd dir(openFolder(folder_, &why));
    if (dir.fd() < 0)
        return why.empty() ? "The folder " + folder_ + " is gone" : why;

    FileCheck check = FileCheck::Ok;
    UniqueFd fd(openForAppend(dir.fd(), kName, &check));
    for (int tries = 0; fd.fd() >= 0 && tries < 100; ++tries) {
        ::flock(fd.fd(), LOCK_EX);
        if (stillNamed(fd.fd(), dir.fd(), kName))
            break;
        fd.reset(openForAppend(dir.fd(), kName, &check));
    }
    if (fd.fd() < 0)
        return describe(path_, check, errno);
    struct stat st {};
    if (::fstat(fd.fd(), &st) != 0)
        return describe(path_, FileCheck::Failed, errno);
    auto size = static_cast<std::size_t>(st.st_size);
    if (size > 0 && size + kHistoryRecordBytes > limitBytes_) {
        if (::renameat(dir.fd(), kName, dir.fd(), kOlderName) != 0)
            return "The memory history " + path_ + " cannot be renamed: " + std::strerror(errno);
        fd.reset(openForAppend(dir.fd(), kName, &check));
        if (fd.fd() < 0)
            return describe(path_, check, errno);
        size = 0;
    }
    // Whatever ends the file now is ended and filled up to the next record's place.
    std::string out;
    if (const std::size_t over = size % kHistoryRecordBytes; over != 0) {
        out.assign(kHistoryRecordBytes - over - 1, ' ');
        out += '\n';
    }
    out += *record;
    for (;;) {
        const ssize_t n = ::write(fd.fd(), out.data(), out.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return "The memory history " + path_ + " cannot be written: " + std::strerror(errno);
        if (static_cast<std::size_t>(n) != out.size())
            return "The memory history " + path_ + " was written only in part";
        return std::nullopt;
    }
}

StoredHistory LinuxHistoryFile::load(std::int64_t nowMs) {
    StoredHistory history;
    std::string why;
    const UniqueFd dir(openFolder(folder_, &why));
    if (dir.fd() < 0) {
        history.error = why;
        return history;
    }
    std::vector<StoredSample> all;
    for (const char* name : {kOlderName, kName}) {
        const std::string path = folder_ + "/" + name;
        FileCheck check = FileCheck::Ok;
        const UniqueFd fd(openChecked(dir.fd(), name, O_RDONLY, true, ::geteuid(), &check));
        if (fd.fd() < 0) {
            if (check != FileCheck::Missing && history.error.empty())
                history.error = describe(path, check, errno);
            continue;
        }
        bool cut = false;
        // A record's worth more than the file can hold: the padding of a hand-edited end.
        const std::optional<std::string> text =
            readBounded(fd.fd(), limitBytes_ + kHistoryRecordBytes, true, &cut);
        if (!text) {
            if (history.error.empty())
                history.error =
                    "The memory history " + path + " cannot be read: " + std::strerror(errno);
            continue;
        }
        parseRecords(*text, cut, all);
    }
    for (const StoredSample& s : all)
        if (s.timeMs > nowMs - kStoredHistoryMs && s.timeMs <= nowMs)
            history.samples.push_back(s);
    std::stable_sort(
        history.samples.begin(), history.samples.end(),
        [](const StoredSample& a, const StoredSample& b) { return a.timeMs < b.timeMs; });
    return history;
}

} // namespace quorvin
