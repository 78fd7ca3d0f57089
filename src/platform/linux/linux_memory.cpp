#include "platform/linux/linux_memory.h"

#include "platform/linux/meminfo.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quorvin {

std::optional<std::size_t> readSmallFile(const char* path, char* buffer, std::size_t size) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::size_t used = 0;
    bool failed = false;
    while (used < size) {
        const ssize_t n = ::read(fd, buffer + used, size - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failed = true;
        if (n <= 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (failed)
        return std::nullopt;
    return used;
}

LinuxMemoryManager::LinuxMemoryManager(std::string path)
    : path_(std::move(path)), pageSize_(::sysconf(_SC_PAGESIZE)) {
    if (pageSize_ < 1024 || pageSize_ % 1024 != 0)
        pageSize_ = 4096;
}

std::optional<MemoryPages> LinuxMemoryManager::memManInfo() {
    // The summary is about 1.5 KiB; the fields used come first, so a longer file cut short here
    // still gives them.
    char buffer[8192];
    const std::optional<std::size_t> length = readSmallFile(path_.c_str(), buffer, sizeof buffer);
    if (!length)
        return std::nullopt;
    const MeminfoKiB info = parseMeminfo(std::string_view(buffer, *length));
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
    return pages;
}

} // namespace quorvin
