#include "memory/reclaim_record.h"

namespace quorvin {

namespace {

constexpr std::uint64_t kKiBPerGB = 1024 * 1024;

// KiB as GB (2^30 bytes) with one decimal, to the nearest tenth. Split before multiplying, so
// no figure the kernel could write overflows; a value that rounds to nothing has no sign.
QString gb(std::int64_t kib) {
    const bool negative = kib < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(kib) : static_cast<std::uint64_t>(kib);
    const std::uint64_t tenths =
        magnitude / kKiBPerGB * 10 + (magnitude % kKiBPerGB * 10 + kKiBPerGB / 2) / kKiBPerGB;
    return QStringLiteral("%1%2.%3")
        .arg(negative && tenths > 0 ? QStringLiteral("-") : QString())
        .arg(static_cast<qulonglong>(tenths / 10))
        .arg(static_cast<qulonglong>(tenths % 10));
}

// Seconds to the nearest hundredth, in integers so that a half always rounds up.
QString seconds(std::int64_t micros) {
    const std::int64_t hundredths = micros < 0 ? 0 : micros / 10'000 + (micros % 10'000 >= 5'000);
    return QStringLiteral("%1.%2")
        .arg(hundredths / 100)
        .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

QString figures(const MemorySnapshot& b, const MemorySnapshot& a) {
    return QStringLiteral("available %1 -> %2 GB, free %3 -> %4 GB, swap %5 -> %6 GB")
        .arg(gb(b.availableKiB), gb(a.availableKiB), gb(b.freeKiB), gb(a.freeKiB),
             gb(b.swapUsedKiB), gb(a.swapUsedKiB));
}

// What the kernel took from the session, in KiB; nothing unless the record is of the kernel's
// reclaim and carries both figures.
std::optional<std::int64_t> sessionFreedKiB(const ReclaimRecord& r) {
    if (r.method != ReclaimMethod::Kernel || !r.cgroupBeforeBytes || !r.cgroupAfterBytes)
        return std::nullopt;
    return *r.cgroupBeforeBytes > *r.cgroupAfterBytes
               ? (*r.cgroupBeforeBytes - *r.cgroupAfterBytes) / 1024
               : 0;
}

} // namespace

QString gbText(std::int64_t kib) {
    return gb(kib);
}

QString methodName(ReclaimMethod method) {
    return method == ReclaimMethod::Kernel ? QStringLiteral("kernel") : QStringLiteral("ballast");
}

std::optional<ReclaimMethod> parseReclaimMethod(const QString& name) {
    for (const ReclaimMethod m : {ReclaimMethod::Ballast, ReclaimMethod::Kernel})
        if (name == methodName(m))
            return m;
    return std::nullopt;
}

void setPressure(ReclaimRecord& record, const PressureFigures& pressure) {
    record.pressureSome = pressure.someAvg10;
    record.pressureFull = pressure.fullAvg10;
}

std::int64_t freedKiB(const ReclaimRecord& r) {
    // Page cache already counts as available: what the kernel's reclaim frees shows in the
    // session's own figure, not in the available one.
    if (const std::optional<std::int64_t> session = sessionFreedKiB(r))
        return *session;
    // Occupying memory turns page cache and swapped-out memory into free memory. Page cache
    // counted as available before and free memory counts as available after, so the available
    // figure hardly moves while the cache goes: the rise of free memory is what the run did.
    if (!r.before || !r.after || r.after->freeKiB <= r.before->freeKiB)
        return 0;
    return r.after->freeKiB - r.before->freeKiB;
}

int exitStatus(const ReclaimRecord& r) {
    if (r.complete)
        return kExitAll;
    const std::optional<std::int64_t> session = sessionFreedKiB(r);
    return session && *session > 0 ? kExitPart : kExitNothing;
}

namespace {

QString pressureLine(const ReclaimRecord& r) {
    if (!r.pressureSome || !r.pressureFull)
        return {};
    return QStringLiteral("; pressure some %1% full %2%")
        .arg(*r.pressureSome, 0, 'f', 2)
        .arg(*r.pressureFull, 0, 'f', 2);
}

QString figuresLine(const ReclaimRecord& r) {
    if (const std::optional<std::int64_t> session = sessionFreedKiB(r)) {
        QString line = QStringLiteral("freed %1 of %2 GB asked from the session in %3 s")
                           .arg(gb(*session), gb(r.askedBytes / 1024), seconds(r.elapsedMicros));
        if (!r.shortOf.isEmpty())
            line += QStringLiteral(" (%1)").arg(r.shortOf);
        if (r.toSwapBytes && *r.toSwapBytes >= 1024 * 1024)
            line += QStringLiteral(", %1 GB of it to %2swap")
                        .arg(gb(*r.toSwapBytes / 1024),
                             r.compressedSwap ? QStringLiteral("compressed ") : QString());
        if (!r.before || !r.after)
            return line + QStringLiteral("; the memory figures could not be read");
        const std::int64_t freeRise = r.after->freeKiB - r.before->freeKiB;
        return line + QStringLiteral(", free memory %1%2 GB: session %3 -> %4 GB, %5")
                          .arg(freeRise > 0 && !gb(freeRise).startsWith(QLatin1String("0.0"))
                                   ? QStringLiteral("+")
                                   : QString(),
                               gb(freeRise), gb(*r.cgroupBeforeBytes / 1024),
                               gb(*r.cgroupAfterBytes / 1024), figures(*r.before, *r.after));
    }
    if (!r.before || !r.after)
        return QStringLiteral("reclaimed in %1 s; the memory figures could not be read")
            .arg(seconds(r.elapsedMicros));
    return QStringLiteral("freed %1 GB in %2 s: %3")
        .arg(gb(freedKiB(r)), seconds(r.elapsedMicros), figures(*r.before, *r.after));
}

// An amount asked for in MB with one decimal, cut off as the window's figures are.
QString askedMB(std::int64_t bytes) {
    constexpr std::int64_t MB = 1024 * 1024;
    const std::int64_t tenths = bytes / MB * 10 + bytes % MB * 10 / MB;
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

QString whyNothingLine(const ReclaimRecord& r) {
    switch (whyNothing(r)) {
    case WhyNothing::NothingAsked:
        return QStringLiteral("; nothing was asked: the amount was 0.0 MB (Free Now! frees the "
                              "Target Free RAM set in the main window)");
    case WhyNothing::WasFree:
        return QStringLiteral("; nothing had to be dropped: the %1 MB asked for were free already")
            .arg(askedMB(r.askedBytes));
    case WhyNothing::Freed:
        break;
    }
    return {};
}

} // namespace

WhyNothing whyNothing(const ReclaimRecord& r) {
    if (!r.ownLine.isEmpty() || gb(freedKiB(r)) != QLatin1String("0.0"))
        return WhyNothing::Freed;
    if (r.askedBytes <= 0)
        return WhyNothing::NothingAsked;
    // Occupying memory that is free already makes the kernel drop nothing: free memory holds
    // still however much was asked.
    if (r.method == ReclaimMethod::Ballast && r.before && r.after &&
        r.before->freeKiB >= r.askedBytes / 1024 + (r.askedBytes % 1024 != 0))
        return WhyNothing::WasFree;
    return WhyNothing::Freed;
}

QString reportLine(const ReclaimRecord& r) {
    if (!r.ownLine.isEmpty())
        return r.ownLine;
    return figuresLine(r) + whyNothingLine(r) + pressureLine(r);
}

void ReclaimTally::add(const ReclaimRecord& r) {
    if (count == 0)
        firstBefore = r.before;
    lastAfter = r.after;
    ++count;
    totalFreedKiB += freedKiB(r);
    totalElapsedMicros += r.elapsedMicros < 0 ? 0 : r.elapsedMicros;
    last = r;
    if (!r.trigger.isEmpty() && !triggers.contains(r.trigger))
        triggers.append(r.trigger);
    switch (whyNothing(r)) {
    case WhyNothing::NothingAsked:
        ++nothingAsked;
        break;
    case WhyNothing::WasFree:
        ++wasFree;
        break;
    case WhyNothing::Freed:
        break;
    }
}

namespace {

QString plainSummary(const ReclaimTally& t) {
    if (t.count == 1 && (!t.last.before || !t.last.after))
        return QStringLiteral("Memory reclaimed");
    if (t.count == 1)
        return QStringLiteral("Freed %1 GB").arg(gb(t.totalFreedKiB));
    return QStringLiteral("Freed %1 GB in %2 reclaims").arg(gb(t.totalFreedKiB)).arg(t.count);
}

} // namespace

QString tallySummary(const ReclaimTally& t) {
    QString summary = plainSummary(t);
    if (!t.triggers.isEmpty())
        summary += QStringLiteral(" (%1)").arg(t.triggers.join(QStringLiteral(", ")));
    if (t.nothingAsked == t.count)
        summary += QStringLiteral(": nothing was asked");
    else if (t.wasFree == t.count)
        summary += QStringLiteral(": it was free already");
    return summary;
}

QString tallyLine(const ReclaimTally& t) {
    if (t.count == 1)
        return reportLine(t.last);
    const QString head = QStringLiteral("%1 reclaims freed %2 GB in %3 s")
                             .arg(t.count)
                             .arg(gb(t.totalFreedKiB), seconds(t.totalElapsedMicros));
    if (!t.firstBefore || !t.lastAfter)
        return head;
    return head + QStringLiteral(": ") + figures(*t.firstBefore, *t.lastAfter);
}

} // namespace quorvin
