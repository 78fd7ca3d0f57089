#include "memory/reclaim_record.h"

namespace quorvin {

namespace {

// KiB as GB (2^30 bytes) with one decimal, truncated like every other figure the program shows.
QString gb(std::int64_t kib) {
    const bool negative = kib < 0;
    const std::int64_t tenths = (negative ? -kib : kib) * 10 / (1024 * 1024);
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(tenths / 10)
        .arg(tenths % 10);
}

} // namespace

QString reportLine(const ReclaimRecord& r) {
    const std::int64_t micros = r.elapsedMicros < 0 ? 0 : r.elapsedMicros;
    const QString seconds = QString::number(static_cast<double>(micros) / 1e6, 'f', 2);
    if (!r.before || !r.after)
        return QStringLiteral("reclaimed in %1 s; the memory figures could not be read")
            .arg(seconds);
    const MemorySnapshot& b = *r.before;
    const MemorySnapshot& a = *r.after;
    const std::int64_t freed =
        a.availableKiB > b.availableKiB ? a.availableKiB - b.availableKiB : 0;
    return QStringLiteral("freed %1 GB in %2 s: available %3 -> %4 GB, free %5 -> %6 GB, "
                          "swap %7 -> %8 GB")
        .arg(gb(freed), seconds, gb(b.availableKiB), gb(a.availableKiB), gb(b.freeKiB),
             gb(a.freeKiB), gb(b.swapUsedKiB), gb(a.swapUsedKiB));
}

} // namespace quorvin
