#pragma once
// The kernel's own reclaim as one reclaim run: asked for the target, measured like the ballast's.
#include "memory/reclaim_measure.h"
#include "memory/reclaim_record.h"
#include "platform/kernel_reclaim.h"
#include "platform/memory_manager.h"

#include <cstdint>

namespace quorvin {

// Asks the kernel to reclaim `askedBytes` from the session (page cache only when `cacheOnly`)
// and records it: the memory figures around it, the session's memory.current before and after,
// nothing held. A request the kernel could fill only in part is still a record, of what it
// took; a refusal throws KernelReclaimError and makes none.
ReclaimRecord recordKernelReclaim(MemoryManager& memory, KernelReclaimer& kernel,
                                  const MicrosTimer& timer, std::int64_t askedBytes,
                                  bool cacheOnly);

} // namespace quorvin
