#pragma once
// --free-now: the running program reclaims when there is one, else the reclaim engine does on
// its own, without a window.
#include "app/command_line.h"
#include "memory/kernel_reclaim_run.h"
#include "memory/reclaim_record.h"
#include "platform/bitmaps.h"
#include "platform/kernel_reclaim.h"
#include "platform/memory_manager.h"
#include "platform/profile.h"
#include "platform/session_bus.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>

namespace quorvin {

// With no display to be compatible with, the bitmaps take 32 bits per pixel.
inline constexpr std::int64_t kHeadlessDepth = 32;

// Reclaims the given amount, or the Target Free RAM stored in the settings file (read and
// converted as the window would read it at start-up and at a click), and says what it did.
// Throws as the window's reclaim would: OutOfResources for a target that cannot be held, the
// conversion error for a stored target that is not a number.
ReclaimRecord freeNowWithoutWindow(MemoryManager& memory, BitmapFactory& bitmaps,
                                   ProfileService& profiles, const std::optional<TenthsMB>& amount);

// The way of reclaiming stored in the settings file's extras, as the window would use it: the
// kernel's where chosen and offered by the session (the ballast otherwise), and "Cache only".
struct ReclaimChoice {
    ReclaimMethod method = ReclaimMethod::Ballast;
    bool cacheOnly = false;
};
ReclaimChoice storedReclaimChoice(ProfileService& profiles, KernelReclaimer& kernel);

// The same target asked of the kernel: it reclaims that much of the session's memory, page
// cache only when `cacheOnly`, the later figures settled through `pause`. Throws
// KernelReclaimError where the session offers no kernel reclaim or the kernel refuses.
ReclaimRecord freeNowByKernel(MemoryManager& memory, KernelReclaimer& kernel,
                              ProfileService& profiles, const std::optional<TenthsMB>& amount,
                              bool cacheOnly, const Pause& pause = {});

// The --free-now command. With --method= (and no bus to ask) this process reclaims by that method
// itself; else the running program is asked over the bus when one answers a short ping (a program
// that does not is not asked, so a reclaim it would run much later is never left behind), and this
// process reclaims when none runs, by the stored method (`reclaimHere` is given the method asked
// for, or nothing for the stored one). Prints the report line on out, what went wrong on err;
// returns the exit status: 0 when all that was asked came back, 3 when only a part did, 1 when
// nothing did, it was refused or the running program did not answer, 2 when the running program
// refused the amount.
int freeNowCommand(SessionBus* bus, const std::optional<TenthsMB>& amount,
                   std::optional<ReclaimMethod> method,
                   const std::function<ReclaimRecord(std::optional<ReclaimMethod>)>& reclaimHere,
                   std::FILE* out, std::FILE* err);

} // namespace quorvin
