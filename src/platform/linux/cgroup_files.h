#pragma once
// Which cgroups the process is in and where they can be read: the process's cgroup list, the
// cgroup mounts of the mount table, the folders of a cgroup and its ancestors, and the numbers in
// their memory files. The commit budget reads the limits through them; the kernel's reclaim finds
// the session's cgroup with them.
//
// Parsers only: each takes a file's text, so tests feed them fixtures.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvin {

// The process's cgroup paths from /proc/self/cgroup: the cgroup v1 hierarchy holding the memory
// controller, and the cgroup v2 ("0::") path. Either is nothing when the file has no such line.
struct ProcessCgroups {
    std::optional<std::string> v1Memory;
    std::optional<std::string> v2;
};
ProcessCgroups parseProcessCgroups(std::string_view text);

// A cgroup file system mount from /proc/self/mountinfo: the folder of the hierarchy it shows
// (root) and where it is mounted. Escapes such as "\040" in the paths are decoded.
struct CgroupMount {
    std::string root;
    std::string mountPoint;
};
struct CgroupMounts {
    std::vector<CgroupMount> v1Memory; // "cgroup" mounts whose options name "memory"
    std::vector<CgroupMount> v2;       // "cgroup2" mounts
};
CgroupMounts parseCgroupMounts(std::string_view text);

// The folders of a cgroup and of each ancestor visible through the mount, innermost first and
// ending with the mount point itself. Empty when the cgroup lies outside what the mount shows.
std::vector<std::string> cgroupFolders(const CgroupMount& mount, std::string_view cgroupPath);

// A memory limit file (v2 memory.max, v1 memory.limit_in_bytes): the limit in bytes, or nothing
// for no limit ("max", or the huge value v1 writes for unlimited) and for unreadable text.
std::optional<std::uint64_t> parseCgroupLimit(std::string_view text);
// A usage file (memory.current, memory.usage_in_bytes): the bytes, nothing for unreadable text.
std::optional<std::uint64_t> parseCgroupBytes(std::string_view text);

} // namespace quorvin
