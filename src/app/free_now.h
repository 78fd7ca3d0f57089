#pragma once
// --free-now with no program running: the reclaim engine on its own, without a window.
#include "app/command_line.h"
#include "memory/reclaim_record.h"
#include "platform/bitmaps.h"
#include "platform/kernel_reclaim.h"
#include "platform/memory_manager.h"
#include "platform/profile.h"

#include <cstdint>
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

// The same target asked of the kernel: it reclaims that much of the session's memory. Throws
// KernelReclaimError where the session offers no kernel reclaim or the kernel refuses.
ReclaimRecord freeNowByKernel(MemoryManager& memory, KernelReclaimer& kernel,
                              ProfileService& profiles, const std::optional<TenthsMB>& amount);

} // namespace quorvin
