#include "memory/kernel_reclaim_run.h"

#include <algorithm>
#include <optional>

namespace quorvin {

ReclaimRecord recordKernelReclaim(MemoryManager& memory, KernelReclaimer& kernel,
                                  const MicrosTimer& timer, std::int64_t askedBytes,
                                  bool cacheOnly) {
    std::optional<KernelReclaimResult> result;
    ReclaimRecord record = recordReclaim(memory, timer, askedBytes, [&] {
        result = kernel.reclaim(static_cast<std::uint64_t>(std::max<std::int64_t>(askedBytes, 0)),
                                cacheOnly);
        return std::int64_t{0}; // nothing is held
    });
    record.method = ReclaimMethod::Kernel;
    record.cgroupBeforeBytes = static_cast<std::int64_t>(result->currentBeforeBytes);
    record.cgroupAfterBytes = static_cast<std::int64_t>(result->currentAfterBytes);
    return record;
}

} // namespace quorvin
