#include "platform/linux/linux_memory.h"

#include "platform/linux/file_reads.h"
#include "platform/linux/meminfo.h"

#include <algorithm>
#include <unistd.h>

namespace quorvin {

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
    pages.availablePages = *available / kibPerPage;
    lastSwapUsedKiB_.reset();
    if (info.swapTotal && info.swapFree)
        lastSwapUsedKiB_ = std::max<std::int64_t>(0, *info.swapTotal - *info.swapFree);
    return pages;
}

} // namespace quorvin
