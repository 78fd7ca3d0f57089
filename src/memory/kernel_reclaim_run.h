#pragma once
// The kernel's own reclaim as one reclaim run: asked for the target, measured like the ballast's.
#include "memory/reclaim_measure.h"
#include "memory/reclaim_record.h"
#include "platform/kernel_reclaim.h"
#include "platform/memory_manager.h"

#include <cstdint>
#include <functional>

namespace quorvin {

// A request never asks the session for more than it holds beyond the larger of these two: what
// is left must still run the desktop (the window, the bus, the shell) without paging it all in.
inline constexpr std::uint64_t kSessionFloorBytes = 64ull << 20;
std::uint64_t boundedRequest(std::uint64_t askedBytes, std::uint64_t sessionBytes);

// Where the kernel cannot keep a reclaim to the page cache by itself, "Cache only" asks in steps
// of at most this much, only while the session has well over 16 MiB of page cache not in recent
// use (and no less of it than in use), and stops as soon as any of the session's memory went to
// swap.
inline constexpr std::uint64_t kCacheStepBytes = 2ull << 20;
// The first step of a run asks for the least the kernel reclaims at once (32 pages). Whether the
// kernel keeps to the cache depends on what it saw since its last reclaim of the session (cache
// that came back in use makes it weigh the programs' memory too), which a look at memory.stat
// cannot tell; the first step finds out at the cost of a few pages. Seen on 6.1: a first step of
// 2 MiB swapped out 3-17 MiB of a program in use, one of 128 KiB 0.4-3 MiB, the later steps none.
inline constexpr std::uint64_t kCacheProbeBytes = 128ull << 10;

// Waits the given milliseconds; empty: no wait.
using Pause = std::function<void(int ms)>;
void sleepMillis(int ms);

// The figures once the freed pages have reached the free lists: the kernel parks freed pages on
// per-CPU lists for a while, where they count as neither free nor available. Read again every
// quarter second until free memory stops rising, for at most a second and a half.
std::optional<MemorySnapshot> settledSnapshot(MemoryManager& memory, const Pause& pause);

// Asks the kernel to reclaim `askedBytes` from the session (page cache only when `cacheOnly`,
// by the kernel itself where it can, else in small steps) and records it: the memory figures
// around it (the later ones settled through `pause`), the session's memory.current before and
// after, what went to swap, whether all came back, nothing held. A request the kernel could fill
// only in part, or that a signal cut short, is still a record of what it took; a refusal throws
// KernelReclaimError and makes none.
ReclaimRecord recordKernelReclaim(MemoryManager& memory, KernelReclaimer& kernel,
                                  const MicrosTimer& timer, std::int64_t askedBytes, bool cacheOnly,
                                  const Pause& pause = {});

} // namespace quorvin
