#pragma once
// The kernel's own reclaim on Linux: the delegated user manager's memory.reclaim on cgroup v2.
//
// The program writes only the memory.reclaim of user@UID.service for its own UID, found above the
// cgroup it runs in; no other cgroup is ever written, delegated or not. The decisions are kept
// apart from the files so that tests can feed them a fake /proc and /sys under a root folder.
#include "platform/kernel_reclaim.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorvin {

// The path of user@UID.service (below user-UID.slice) that holds the cgroup path, or nothing
// when the cgroup lies under no service manager of that user.
std::optional<std::string> delegatedManagerPath(std::string_view cgroupPath, std::uint32_t uid);

// What is written to memory.reclaim to ask for `bytes`.
std::string reclaimRequest(std::uint64_t bytes, bool cacheOnly);

// The plain message for a refused write; EAGAIN is no refusal (the kernel took what it could),
// nor is EINTR (a signal cut the request short, what was taken stays taken).
std::string reclaimRefusalMessage(int err);

// The named figure of a cgroup's memory.stat ("file", "anon"), in bytes.
std::optional<std::uint64_t> memoryStatValue(std::string_view stat, std::string_view name);

// Whether /proc/swaps lists an active swap device that is compressed memory (zram).
bool swapsCompressed(std::string_view procSwaps);

class LinuxKernelReclaimer : public KernelReclaimer {
public:
    explicit LinuxKernelReclaimer(std::string root = "/");
    LinuxKernelReclaimer(std::string root, std::uint32_t uid);

    KernelReclaimState state() override;
    KernelReclaimResult reclaim(std::uint64_t bytes, bool cacheOnly) override;
    SessionMemory session() override;
    bool swapCompressed() override;

    // The manager's cgroup folder (under the root) when the method is available.
    std::optional<std::string> managerFolder();

private:
    struct Location {
        std::string folder; // empty when not available
        std::string whyNot;
    };
    Location locate() const;
    bool cacheOnlyOffered(const std::string& folder);
    std::uint64_t current(const std::string& folder) const;

    std::string root_;
    std::uint32_t uid_;
    // The probe writes to the kernel: once per folder is enough, the kernel does not change.
    // state() and reclaim() may run on different threads.
    std::mutex probe_;
    std::string probedFolder_;
    bool probedCacheOnly_ = false;
};

} // namespace quorvin
