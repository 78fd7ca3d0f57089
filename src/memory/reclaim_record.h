#pragma once
// What one reclaim did: the memory figures just before it and once the memory was given back,
// how much it held at its peak and how long it took. Kept for whoever asks (the bus, the command
// line, a notification); the window itself shows none of it.
#include "platform/memory_manager.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace quorvin {

struct ReclaimRecord {
    QString method = QStringLiteral("ballast"); // "ballast" (occupying memory) or "kernel"
    std::int64_t askedBytes = 0;                // the target the run was asked for
    std::int64_t peakBytes = 0;                 // what it held at its peak
    std::optional<MemorySnapshot> before;
    std::optional<MemorySnapshot> after;
    std::int64_t elapsedMicros = 0;
    // With the kernel's own reclaim: the session's cgroup memory.current around the run.
    std::optional<std::int64_t> cgroupBeforeBytes;
    std::optional<std::int64_t> cgroupAfterBytes;
    bool operator==(const ReclaimRecord&) const = default;
};

// One line for people, e.g.
// "freed 1.2 GB in 0.41 s: available 3.1 -> 4.3 GB, free 0.8 -> 2.0 GB, swap 0.0 -> 0.0 GB"
QString reportLine(const ReclaimRecord& record);

} // namespace quorvin
