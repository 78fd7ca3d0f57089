/*
 * Brackets a caller's run with two snapshots and two timer readings, and converts a target in
 * megabytes and tenths to bytes.
 */
#include "memory/reclaim_measure.h"

#include <chrono>

namespace quorvin {

std::int64_t steadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ReclaimRecord recordReclaim(MemoryManager& memory, const MicrosTimer& timer,
                            std::int64_t askedBytes, const std::function<std::int64_t()>& run) {
    ReclaimRecord record;
    record.askedBytes = askedBytes;
    record.before = memory.snapshot();
    const std::int64_t start = timer();
    record.peakBytes = run();
    record.elapsedMicros = timer() - start;
    record.after = memory.snapshot();
    return record;
}

std::int64_t targetBytes(std::int32_t wholeMB, std::int32_t tenths) {
    // Dividing last keeps the tenths, rounded down: 0 and 1 give 1 * 1048576 / 10 = 104857.
    return (std::int64_t{wholeMB} * 10 + tenths) * 1024 * 1024 / 10;
}

} // namespace quorvin
