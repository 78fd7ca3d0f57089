#pragma once
// Measures one reclaim: the memory figures just before it, what it held at its peak, how long it
// took, and the figures once it has given the memory back.
#include "memory/reclaim_record.h"
#include "platform/memory_manager.h"

#include <cstdint>
#include <functional>

namespace quorvin {

// Microseconds on a steady clock from any fixed origin.
using MicrosTimer = std::function<std::int64_t()>;
std::int64_t steadyMicros();

// Snapshots the figures, runs `run` (which returns the bytes it held at its peak, and returns
// only after giving them back), snapshots again and times the run. An error from `run` passes
// through: a run that did not end makes no record.
ReclaimRecord recordReclaim(MemoryManager& memory, const MicrosTimer& timer,
                            std::int64_t askedBytes, const std::function<std::int64_t()>& run);

// The bytes a target of whole.tenths megabytes asks for (1 MB = 1,048,576 bytes).
std::int64_t targetBytes(std::int32_t wholeMB, std::int32_t tenths);

} // namespace quorvin
