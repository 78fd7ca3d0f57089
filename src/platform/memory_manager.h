#pragma once
// The memory manager's page counts: how much memory the system has in all and how much of it is
// available to programs right now.
#include <cstdint>
#include <optional>

namespace quorvin {

struct MemoryPages {
    std::int64_t availablePages = 0; // pages available now
    std::int64_t totalPages = 0;     // pages of memory in total
    std::int64_t pageSize = 0;       // bytes per page
};

// The figures a report of one reclaim compares before and after it, in KiB.
struct MemorySnapshot {
    std::int64_t availableKiB = 0; // available to programs without swapping (MemAvailable)
    std::int64_t freeKiB = 0;      // not used at all (MemFree)
    std::int64_t swapUsedKiB = 0;  // swap in use (SwapTotal - SwapFree)
    bool operator==(const MemorySnapshot&) const = default;
};

class MemoryManager {
public:
    virtual ~MemoryManager() = default;
    // The current figures, or nothing when they cannot be read (the caller keeps what it had).
    virtual std::optional<MemoryPages> memManInfo() = 0;
    // The figures of a reclaim report, or nothing when they cannot be read.
    virtual std::optional<MemorySnapshot> snapshot() = 0;
    // Swap in use in KiB as the last memManInfo() read it, where that reading gives it (the
    // memory history shows it without reading again).
    virtual std::optional<std::int64_t> lastSwapUsedKiB() const { return std::nullopt; }
};

} // namespace quorvin
