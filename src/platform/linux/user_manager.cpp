/*
 * Finds cgroup folders by joining two texts of /proc: the cgroup path of a process and the mount
 * table that tells where such a path shows up. locateUserManager starts from this process's own
 * path, derives the manager's from it and gives either its folder or a sentence for the user.
 * processCgroupFolder does the same lookup for a given pid, without reasons. Nothing is kept
 * between calls.
 */
#include "platform/linux/user_manager.h"

#include "platform/linux/cgroup_files.h"
#include "platform/linux/file_reads.h"
#include "platform/linux/kernel_reclaim.h"

#include <sys/stat.h>

namespace quorvin {

namespace {

// Any failure of stat counts as absent, a denied permission included.
bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The folder a cgroup v2 path has under the first mount that shows it.
std::optional<std::string> folderOf(const std::string& root, const CgroupMounts& mounts,
                                    const std::string& cgroupPath) {
    // A mount may show only part of the hierarchy, so one that yields no folder passes the turn to
    // the next.
    for (const CgroupMount& mount : mounts.v2) {
        const std::vector<std::string> folders = cgroupFolders(mount, cgroupPath);
        if (!folders.empty())
            return root + folders.front();
    }
    return std::nullopt;
}

CgroupMounts mountsUnder(const std::string& root) {
    return parseCgroupMounts(readWholeFile(root + "/proc/self/mountinfo").value_or(""));
}

} // namespace

ManagerLocation locateUserManager(const std::string& root, std::uint32_t uid) {
    constexpr const char* kV1 =
        "The system keeps memory figures in cgroup v1, which has none per app";
    const ProcessCgroups groups =
        parseProcessCgroups(readWholeFile(root + "/proc/self/cgroup").value_or(""));
    const CgroupMounts mounts = mountsUnder(root);
    // Asked before v2 because both can be mounted at once, and a controller held by v1 is not
    // available in v2.
    if (groups.v1Memory)
        return {{}, kV1};
    if (!groups.v2 || mounts.v2.empty())
        return {{},
                mounts.v1Memory.empty() ? "No cgroup v2 file system is mounted, so apps have "
                                          "no memory figures of their own"
                                        : kV1};
    const std::string outside = "Your desktop runs its programs outside your own service manager "
                                "(user@" +
                                std::to_string(uid) +
                                ".service), so apps have no cgroups of their own";
    const std::optional<std::string> manager = delegatedManagerPath(*groups.v2, uid);
    if (!manager)
        return {{}, outside};
    const std::optional<std::string> folder = folderOf(root, mounts, *manager);
    if (!folder)
        return {{}, outside};
    // The folder alone is not enough: the kernel puts memory.current there only where the memory
    // controller is enabled for that cgroup.
    if (!exists(*folder + "/memory.current"))
        return {{},
                mounts.v1Memory.empty()
                    ? "The kernel keeps no memory figures for your session's cgroups"
                    : kV1};
    return {*folder, {}};
}

std::optional<std::string> processCgroupFolder(const std::string& root, std::uint32_t pid) {
    const std::optional<std::string> text =
        readWholeFile(root + "/proc/" + std::to_string(pid) + "/cgroup");
    // A process can end at any moment before this read, so a failed read is an ordinary outcome.
    if (!text)
        return std::nullopt;
    const ProcessCgroups groups = parseProcessCgroups(*text);
    if (!groups.v2)
        return std::nullopt;
    return folderOf(root, mountsUnder(root), *groups.v2);
}

} // namespace quorvin
