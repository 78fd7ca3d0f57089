#pragma once
// Asking the kernel to reclaim memory from the user's own programs, without ballast and without
// root: on cgroup v2 the user's service manager (user@UID.service) is delegated to the user, and a
// write of an amount to its memory.reclaim makes the kernel push that much of the session's page
// cache (and cold memory, where there is swap) out of memory.
#include <cstdint>
#include <optional>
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

// What the session holds now, from its cgroup's files.
struct SessionMemory {
    std::uint64_t currentBytes = 0; // memory.current
    std::uint64_t fileBytes = 0;    // page cache, mapped files included (memory.stat "file")
    // The part of it not in recent use, which the kernel takes first ("inactive_file").
    std::uint64_t inactiveFileBytes = 0;
    std::uint64_t anonBytes = 0; // the programs' own memory (memory.stat "anon")
    // What the session has in swap (memory.swap.current), where the kernel accounts it.
    std::optional<std::uint64_t> swapBytes;
    bool operator==(const SessionMemory&) const = default;
};

struct KernelReclaimResult {
    std::uint64_t askedBytes = 0;
    bool cacheOnly = false;
    // The session's memory.current before and after the request.
    std::uint64_t currentBeforeBytes = 0;
    std::uint64_t currentAfterBytes = 0;
    // The kernel could not reclaim all that was asked; it kept what it got.
    bool partial = false;
    // A signal ended the request early; what was taken so far stays taken.
    bool interrupted = false;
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
    // fill only in part is a result with `partial` set, one a signal cut short has `interrupted`
    // set; anything else it refuses, or a session that offers no way to ask, throws
    // KernelReclaimError with a plain message. May be called from any one thread at a time
    // while state() is called from another.
    virtual KernelReclaimResult reclaim(std::uint64_t bytes, bool cacheOnly) = 0;
    // The session's memory now; throws KernelReclaimError where it cannot be read.
    virtual SessionMemory session() = 0;
    // Whether the swap in use is compressed memory (zram) rather than a disk.
    virtual bool swapCompressed() = 0;
};

} // namespace quorvin
