#pragma once
// Asking the kernel to reclaim memory from the user's own programs, without ballast and without
// root: on cgroup v2 the user's service manager (user@UID.service) is delegated to the user, and a
// write of an amount to its memory.reclaim makes the kernel push that much of the session's page
// cache (and cold memory, where there is swap) out of memory.
#include <cstdint>
#include <string>

namespace quorvin {

struct KernelReclaimState {
    bool available = false;
    // Why not, in a sentence fit for a tooltip; empty when available.
    std::string whyNot;
    // The kernel can be told to take page cache only, leaving programs' memory where it is.
    bool cacheOnlyOffered = false;
    bool operator==(const KernelReclaimState&) const = default;
};

struct KernelReclaimResult {
    std::uint64_t askedBytes = 0;
    bool cacheOnly = false;
    // The session's memory.current before and after the request.
    std::uint64_t currentBeforeBytes = 0;
    std::uint64_t currentAfterBytes = 0;
    // The kernel could not reclaim all that was asked; it kept what it got.
    bool partial = false;
    std::uint64_t reclaimedBytes() const {
        return currentBeforeBytes > currentAfterBytes ? currentBeforeBytes - currentAfterBytes : 0;
    }
    bool operator==(const KernelReclaimResult&) const = default;
};

class KernelReclaimer {
public:
    virtual ~KernelReclaimer() = default;
    // Looked up afresh on each call: the answer depends on where the program runs now.
    virtual KernelReclaimState state() = 0;
    // Asks the kernel for `bytes`, page cache only when `cacheOnly`. A request the kernel could
    // fill only in part is a result with `partial` set; anything else it refuses, or a session
    // that offers no way to ask, throws KernelReclaimError with a plain message.
    virtual KernelReclaimResult reclaim(std::uint64_t bytes, bool cacheOnly) = 0;
};

} // namespace quorvin
