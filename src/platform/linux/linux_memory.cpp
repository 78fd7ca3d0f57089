#include "platform/linux/linux_memory.h"

#include "platform/linux/meminfo.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quorvin {

namespace {

// Reads until the end of the file or until the buffer is full; -1 on a read error.
ssize_t readFull(int fd, char* buffer, std::size_t size) {
    std::size_t used = 0;
    while (used < size) {
        const ssize_t n = ::read(fd, buffer + used, size - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(used);
}

} // namespace

std::optional<std::size_t> readSmallFile(const char* path, char* buffer, std::size_t size) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const ssize_t n = readFull(fd, buffer, size);
    ::close(fd);
    if (n < 0)
        return std::nullopt;
    return static_cast<std::size_t>(n);
}

std::optional<std::string> readWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    constexpr std::size_t step = 16384;
    std::string text;
    ssize_t n = 0;
    do {
        const std::size_t used = text.size();
        text.resize(used + step);
        n = readFull(fd, text.data() + used, step);
        text.resize(used + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    } while (n == static_cast<ssize_t>(step));
    ::close(fd);
    if (n < 0)
        return std::nullopt;
    return text;
}

LinuxMemoryManager::LinuxMemoryManager(std::string path)
    : path_(std::move(path)), pageSize_(::sysconf(_SC_PAGESIZE)) {
    if (pageSize_ < 1024 || pageSize_ % 1024 != 0)
        pageSize_ = 4096;
}

namespace {

// The summary is about 1.5 KiB; the fields used come first, so a longer file cut short here
// still gives them.
std::optional<MeminfoKiB> readMeminfo(const std::string& path) {
    char buffer[8192];
    const std::optional<std::size_t> length = readSmallFile(path.c_str(), buffer, sizeof buffer);
    if (!length)
        return std::nullopt;
    return parseMeminfo(std::string_view(buffer, *length));
}

} // namespace

std::optional<MemorySnapshot> LinuxMemoryManager::snapshot() {
    const std::optional<MeminfoKiB> info = readMeminfo(path_);
    if (!info)
        return std::nullopt;
    const std::optional<std::int64_t> available = availableKiB(*info);
    if (!available || !info->memFree)
        return std::nullopt;
    MemorySnapshot s;
    s.availableKiB = *available;
    s.freeKiB = *info->memFree;
    if (info->swapTotal && info->swapFree)
        s.swapUsedKiB = std::max<std::int64_t>(0, *info->swapTotal - *info->swapFree);
    return s;
}

std::optional<MemoryPages> LinuxMemoryManager::memManInfo() {
    const std::optional<MeminfoKiB> read = readMeminfo(path_);
    if (!read)
        return std::nullopt;
    const MeminfoKiB& info = *read;
    const std::optional<std::int64_t> available = availableKiB(info);
    if (!info.memTotal || !available)
        return std::nullopt;
    MemoryPages pages;
    pages.pageSize = pageSize_;
    // Page sizes are whole KiB on every Linux machine, so dividing the KiB figures needs no
    // product that could overflow.
    const std::int64_t kibPerPage = pageSize_ / 1024;
    pages.totalPages = *info.memTotal / kibPerPage;
    pages.freePages = *available / kibPerPage;
    lastSwapUsedKiB_.reset();
    if (info.swapTotal && info.swapFree)
        lastSwapUsedKiB_ = std::max<std::int64_t>(0, *info.swapTotal - *info.swapFree);
    return pages;
}

} // namespace quorvin
