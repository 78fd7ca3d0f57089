#include "platform/linux/linux_memory.h"

#include "platform/linux/file_reads.h"
#include "platform/linux/meminfo.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quorvin {

LinuxMemoryManager::LinuxMemoryManager(std::string path)
    : path_(std::move(path)), pageSize_(::sysconf(_SC_PAGESIZE)) {
    if (pageSize_ < 1024 || pageSize_ % 1024 != 0)
        pageSize_ = 4096;
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
}

LinuxMemoryManager::~LinuxMemoryManager() {
    if (fd_ >= 0)
        ::close(fd_);
}

// The summary is about 1.5 KiB; the fields used come first, so a longer file cut short here
// still gives them. pread leaves the descriptor's offset alone, so the reclaim's worker and the
// window may read at the same time.
std::optional<MeminfoKiB> LinuxMemoryManager::readSummary() const {
    char buffer[8192];
    std::size_t used = 0;
    if (fd_ < 0) {
        const std::optional<std::size_t> length =
            readSmallFile(path_.c_str(), buffer, sizeof buffer);
        if (!length)
            return std::nullopt;
        used = *length;
    } else {
        const std::optional<std::size_t> length = readAt(fd_, buffer, sizeof buffer, 0);
        if (!length)
            return std::nullopt;
        used = *length;
    }
    return parseMeminfo(std::string_view(buffer, used));
}

std::optional<MemorySnapshot> LinuxMemoryManager::snapshot() {
    const std::optional<MeminfoKiB> info = readSummary();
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
    const std::optional<MeminfoKiB> read = readSummary();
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
    pages.availablePages = *available / kibPerPage;
    lastSwapUsedKiB_.reset();
    if (info.swapTotal && info.swapFree)
        lastSwapUsedKiB_ = std::max<std::int64_t>(0, *info.swapTotal - *info.swapFree);
    return pages;
}

} // namespace quorvin
