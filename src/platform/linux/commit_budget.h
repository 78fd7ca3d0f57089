#pragma once
// How much memory the program may commit now without summoning an out-of-memory killer: the
// kernel's available memory plus free swap that is not RAM itself (zram), less a system reserve,
// and within the tightest memory limit of the program's cgroup and every ancestor of it.
//
// Parsing is kept apart from reading: the parsers take a file's text; CommitBudgetReader reads the
// files under a root folder ("/" on a real system, a fake tree in tests).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvin {

// Swap areas of /proc/swaps (sizes there are KiB), without zram devices: a page swapped to zram
// still takes RAM, so it is no room at all.
struct SwapBytes {
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;
};
SwapBytes parseSwaps(std::string_view text);

struct CgroupLevel {
    std::uint64_t limitBytes = 0;
    std::uint64_t usageBytes = 0;
};

struct BudgetFigures {
    std::uint64_t memTotalBytes = 0;
    std::uint64_t memAvailableBytes = 0;
    SwapBytes swap;                   // counted swap only
    std::vector<CgroupLevel> cgroups; // every limited level found, in any order
};

// Kept free of the system's memory: the larger of 10 % of MemTotal plus 10 % of the counted swap
// and 128 MiB. Whatever is left then, either available memory stays above 10 % of RAM or free swap
// above 10 % of swap, which are the lines where the common user-space killers act.
std::uint64_t systemReserveBytes(std::uint64_t memTotalBytes, std::uint64_t swapTotalBytes);
// Kept free below a cgroup's limit, for the program's own small allocations after the ballast:
// the larger of 1/16 of the limit and 16 MiB.
std::uint64_t cgroupReserveBytes(std::uint64_t limitBytes);
// The bytes that may be committed now: the system's room less its reserve, cut down to the room
// below each cgroup limit less that limit's reserve; never negative.
std::uint64_t commitBudgetBytes(const BudgetFigures& figures);

class CommitBudgetReader {
public:
    explicit CommitBudgetReader(std::string root = "/");
    // Reads the figures afresh (the process may have moved to another cgroup). Nothing when the
    // memory summary cannot be read; missing swap or cgroup files count as no swap, no limit.
    std::optional<BudgetFigures> read() const;
    // The budget now, 0 when the figures cannot be read: committing blind is what this guards
    // against.
    std::uint64_t budgetBytes() const;

private:
    std::string path(std::string_view absolute) const;
    std::string root_;
};

} // namespace quorvin
