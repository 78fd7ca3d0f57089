#pragma once
// What the programs run inside the test machine share: the free memory, the session's memory
// use, the program's own resident set, and page cache made by reading a file from a real disk.
#include "platform/linux/cgroup_files.h"
#include "platform/linux/commit_budget.h"
#include "platform/linux/file_reads.h"
#include "platform/linux/linux_memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace quorvin::vm {

constexpr std::uint64_t MiB = 1024 * 1024;

inline std::int64_t memFreeBytes() {
    const std::optional<MemorySnapshot> s = LinuxMemoryManager().snapshot();
    return s ? s->freeKiB * 1024 : -1;
}

// Free pages held on the processors' own lists ("count:" of each "pagesets" entry in
// /proc/zoneinfo): freed memory that MemFree does not count until the kernel drains them, which
// on 6.12 is tens of MiB for seconds after a reclaim.
inline std::int64_t perCpuListBytes() {
    const std::string z = readWholeFile("/proc/zoneinfo").value_or("");
    std::int64_t pages = 0;
    for (std::size_t at = z.find("count:"); at != std::string::npos; at = z.find("count:", at + 6))
        pages += std::strtoll(z.c_str() + at + 6, nullptr, 10);
    return pages * ::sysconf(_SC_PAGESIZE);
}

inline std::uint64_t cgroupCurrent(const std::string& folder) {
    const std::optional<std::string> text = readWholeFile(folder + "/memory.current");
    return parseCgroupBytes(text.value_or("")).value_or(0);
}

inline std::uint64_t ownRssBytes() {
    const std::optional<std::string> text = readWholeFile("/proc/self/statm");
    unsigned long long size = 0, resident = 0;
    if (!text || std::sscanf(text->c_str(), "%llu %llu", &size, &resident) != 2)
        return 0;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Reads [offset, offset + bytes) of the file, so that its pages stand in the page cache and are
// charged to this process's cgroup. The bytes read.
inline std::uint64_t readIntoCache(const std::string& path, std::uint64_t offset,
                                   std::uint64_t bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::vector<char> buffer(MiB);
    std::uint64_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::pread(fd, buffer.data(), std::min<std::uint64_t>(MiB, bytes - done),
                                  static_cast<off_t>(offset + done));
        if (n <= 0)
            break;
        done += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    return done;
}

inline double mib(std::int64_t bytes) {
    return static_cast<double>(bytes) / MiB;
}

} // namespace quorvin::vm
