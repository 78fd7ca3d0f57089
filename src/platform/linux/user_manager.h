#pragma once
// Where the user's own service manager (user@UID.service) keeps its cgroup: found above the
// cgroup this process runs in, as the kernel's reclaim finds it, and the cgroup folder of any
// process. Both take a root folder, so that tests point them at a fake /proc and /sys.
#include <cstdint>
#include <optional>
#include <string>

namespace quorvin {

struct ManagerLocation {
    std::string folder; // under the root; empty when there is none to read
    // Why apps have no cgroups of their own to read, in a sentence fit for a tooltip.
    std::string whyNot;
};

// The manager's cgroup folder when this process runs under it on cgroup v2 with the memory
// controller there (memory.current present), else why not: cgroup v1 holding the memory
// controller, no cgroup v2 mounted, or the process running outside the manager (a desktop that
// starts its programs in its login's session scope).
ManagerLocation locateUserManager(const std::string& root, std::uint32_t uid);

// The cgroup v2 folder of a process under the root, from its /proc/PID/cgroup and this process's
// mount table; nothing when the process is gone or its cgroup is not visible here.
std::optional<std::string> processCgroupFolder(const std::string& root, std::uint32_t pid);

} // namespace quorvin
