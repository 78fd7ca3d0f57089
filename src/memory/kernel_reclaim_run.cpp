#include "memory/kernel_reclaim_run.h"

#include "platform/errors.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace quorvin {

namespace {

constexpr int kSettleMs = 250;
constexpr int kSettleReads = 6;
constexpr std::int64_t kSettledKiB = 4 * 1024;
constexpr std::uint64_t kPageBytes = 4096;
constexpr std::uint64_t kCacheFloorBytes = 16ull << 20;
// Enough steps for a gigabyte; a kernel that keeps answering without taking ends sooner.
constexpr int kMaxCacheSteps = 256;

// Whether any of the session's memory left for swap between two looks at it. Without swap
// accounting, a fall of the programs' memory is taken for it.
bool wentToSwap(const SessionMemory& before, const SessionMemory& after) {
    if (before.swapBytes && after.swapBytes)
        return *after.swapBytes > *before.swapBytes;
    return before.anonBytes > after.anonBytes + (1ull << 20);
}

struct Taken {
    bool partial = false;
    bool interrupted = false;
    bool keptToCache = false; // stopped before programs' memory would go
};

Taken byCacheSteps(KernelReclaimer& kernel, std::uint64_t bytes, SessionMemory now) {
    Taken t;
    std::uint64_t taken = 0;
    for (int n = 0; taken < bytes; ++n) {
        // The kernel keeps to the page cache while plenty of it is not in recent use: more than
        // kCacheFloorBytes, and no less than the cache in use (a program's mapped code and data
        // among it). Short of that it takes the programs' memory alongside, and a swap-out once
        // begun writes far more than the step asked before the kernel gives up, so no step is
        // asked there at all.
        const std::uint64_t inactive = now.inactiveFileBytes;
        const std::uint64_t active = now.fileBytes > inactive ? now.fileBytes - inactive : 0;
        const std::uint64_t spare =
            inactive > kCacheFloorBytes && inactive >= active ? inactive - kCacheFloorBytes : 0;
        const std::uint64_t step =
            std::min({bytes - taken, n == 0 ? kCacheProbeBytes : kCacheStepBytes, spare});
        if (step < kPageBytes || n == kMaxCacheSteps) {
            t.keptToCache = true;
            return t;
        }
        const KernelReclaimResult r = kernel.reclaim(step, false);
        const SessionMemory next = kernel.session();
        taken += step;
        if (wentToSwap(now, next)) {
            t.keptToCache = true;
            return t;
        }
        if (r.partial || r.interrupted) {
            t.partial = r.partial;
            t.interrupted = r.interrupted;
            return t;
        }
        now = next;
    }
    return t;
}

} // namespace

std::uint64_t boundedRequest(std::uint64_t askedBytes, std::uint64_t sessionBytes) {
    const std::uint64_t keep = std::max(kSessionFloorBytes, sessionBytes / 2);
    return std::min(askedBytes, sessionBytes > keep ? sessionBytes - keep : 0);
}

void sleepMillis(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::optional<MemorySnapshot> settledSnapshot(MemoryManager& memory, const Pause& pause) {
    if (!pause)
        return memory.snapshot();
    std::optional<MemorySnapshot> last;
    for (int n = 0; n < kSettleReads; ++n) {
        pause(kSettleMs);
        const std::optional<MemorySnapshot> now = memory.snapshot();
        if (last && now && now->freeKiB - last->freeKiB < kSettledKiB)
            return now;
        last = now;
    }
    return last;
}

ReclaimRecord recordKernelReclaim(MemoryManager& memory, KernelReclaimer& kernel,
                                  const MicrosTimer& timer, std::int64_t askedBytes, bool cacheOnly,
                                  const Pause& pause) {
    const KernelReclaimState state = kernel.state();
    if (!state.available)
        throw KernelReclaimError(state.whyNot);
    ReclaimRecord record;
    record.method = ReclaimMethod::Kernel;
    record.askedBytes = std::max<std::int64_t>(askedBytes, 0);
    const auto asked = static_cast<std::uint64_t>(record.askedBytes);
    const SessionMemory start = kernel.session();
    const std::uint64_t bound = boundedRequest(asked, start.currentBytes);

    record.before = memory.snapshot();
    const std::int64_t began = timer();
    Taken t;
    if (bound > 0 && cacheOnly && !state.cacheOnlyOffered) {
        t = byCacheSteps(kernel, bound, start);
    } else if (bound > 0) {
        const KernelReclaimResult r = kernel.reclaim(bound, cacheOnly);
        t.partial = r.partial;
        t.interrupted = r.interrupted;
    }
    record.elapsedMicros = timer() - began;
    const SessionMemory end = kernel.session();
    record.after = settledSnapshot(memory, pause);

    record.cgroupBeforeBytes = static_cast<std::int64_t>(start.currentBytes);
    record.cgroupAfterBytes = static_cast<std::int64_t>(end.currentBytes);
    if (start.swapBytes && end.swapBytes) {
        record.toSwapBytes = *end.swapBytes > *start.swapBytes
                                 ? static_cast<std::int64_t>(*end.swapBytes - *start.swapBytes)
                                 : 0;
        record.compressedSwap = *record.toSwapBytes > 0 && kernel.swapCompressed();
    }
    record.complete = bound == asked && !t.partial && !t.interrupted && !t.keptToCache;
    if (t.interrupted)
        record.shortOf = QStringLiteral("interrupted");
    else if (t.keptToCache)
        record.shortOf = QStringLiteral("kept to the page cache");
    else if (t.partial)
        record.shortOf = QStringLiteral("the kernel found no more");
    else if (bound < asked)
        record.shortOf = QStringLiteral("at most what the session can spare was asked");
    return record;
}

} // namespace quorvin
