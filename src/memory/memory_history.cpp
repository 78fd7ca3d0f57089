/*
 * Keeps memory samples in a fixed-size ring and turns them, with the reclaim marks, into graph
 * axes and a sentence of summary. A tick enters through storeTick(), which converts pages to KiB
 * and hands one sample to store(); samples() copies the ring out oldest first. graphScale() first
 * settles the time range and the largest figure, since valueAxis() and timeAxis() pick their steps
 * from these. historySummary() relies on the same oldest-first order to name the span it covers.
 */
#include "memory/memory_history.h"

#include "memory/monitor.h"
#include "memory/reclaim_record.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <cmath>

namespace quorvin {

void HistoryRing::storeTick(const MemoryPages& pages, std::optional<std::int64_t> swapUsedKiB,
                            std::optional<double> pressurePercent) {
    std::int32_t pressure = -1;
    // A missing or negative percentage stays -1. Others are capped at 100 and rounded to
    // hundredths, so 0.25 is kept as 25 and 250 as 10000.
    if (pressurePercent && *pressurePercent >= 0)
        pressure = static_cast<std::int32_t>(std::lround(std::min(*pressurePercent, 100.0) * 100));
    store({wallMs_(), availableKiBOf(pages), pages.pageSize * pages.totalPages / 1024,
           swapUsedKiB.value_or(-1), pressure});
}

void HistoryRing::store(const HistorySample& sample) {
    // Reserved whole but filled one sample at a time, so the pages become resident as the hour
    // fills rather than all at the first tick.
    if (slots_.capacity() < kCapacity)
        slots_.reserve(kCapacity);
    if (slots_.size() < kCapacity)
        slots_.push_back(sample);
    else
        slots_[next_] = sample;
    // While the ring fills, this index moves in step with push_back, so it wraps to 0 just as the
    // last slot is taken and from then on points at the oldest sample, the next to be overwritten.
    next_ = (next_ + 1) % kCapacity;
    count_ = std::min(count_ + 1, kCapacity);
}

const HistorySample& HistoryRing::at(std::size_t i) const {
    // Capacity is added before count_ is subtracted so that the unsigned sum can't go below zero.
    // With five samples, next_ and count_ are both 5 and at(0) is slot 0; in a full ring at(0) is
    // slot next_. The index must be below size().
    return slots_[(next_ + kCapacity - count_ + i) % kCapacity];
}

std::vector<HistorySample> HistoryRing::samples() const {
    std::vector<HistorySample> out;
    out.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i)
        out.push_back(at(i));
    return out;
}

double GraphScale::x(std::int64_t timeMs, double width) const {
    // At least 1, so an empty range doesn't divide by zero.
    const std::int64_t span = std::max<std::int64_t>(1, toMs - fromMs);
    return static_cast<double>(timeMs - fromMs) * width / static_cast<double>(span);
}

double GraphScale::y(std::int64_t kib, double height) const {
    const std::int64_t top = std::max<std::int64_t>(1, topKiB);
    return height - static_cast<double>(kib) * height / static_cast<double>(top);
}

namespace {

constexpr std::int64_t kKiBPerGB = 1024 * 1024;
constexpr std::int64_t kMinute = 60'000;

// Needs a positive b. Division already truncates a negative a upwards, so only a positive
// remainder adds one: 7 / 5 gives 2, -7 / 5 gives -1.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return a / b + (a % b > 0 ? 1 : 0);
}

// Ticks of the value axis: the smallest step of a few GB that needs at most six of them. Steps
// are counted in tenths of a GB, which are no whole number of KiB, so every tick is worked out
// from its own count rather than added up.
void valueAxis(std::int64_t largestKiB, GraphScale& scale) {
    static constexpr std::array<std::int64_t, 14> steps{1,  2,   5,   10,  20,  40,   50,
                                                        80, 100, 160, 200, 500, 1000, 5000};
    // The axis covers at least 1 GB, even without samples. For 15.5 GB, steps of 2 GB would need
    // eight, so 4 GB is chosen: four steps, with the top at 16 GB.
    const std::int64_t largestTenthsKiB = std::max<std::int64_t>(largestKiB, kKiBPerGB) * 10;
    // Kept when no step fits: above 3000 GB the axis has more than six steps of 500 GB.
    std::int64_t step = steps.back();
    for (const std::int64_t tenths : steps)
        if (ceilDiv(largestTenthsKiB, tenths * kKiBPerGB) <= 6) {
            step = tenths;
            break;
        }
    const std::int64_t count = ceilDiv(largestTenthsKiB, step * kKiBPerGB);
    scale.topKiB = count * step * kKiBPerGB / 10;
    for (std::int64_t i = 0; i <= count; ++i) {
        // Multiplying before dividing keeps the error from adding up: with 0.2 GB steps the fifth
        // tick is exactly 1048576 KiB, where five truncated steps would reach 1048575.
        const std::int64_t kib = i * step * kKiBPerGB / 10;
        scale.valueTicks.push_back(
            {kib, step % 10 == 0 ? QString::number(i * step / 10) : gbText(kib)});
    }
}

// Ticks of the time axis on whole steps of local time, at most seven of them.
void timeAxis(GraphScale& scale) {
    static constexpr std::array<std::int64_t, 10> steps{
        10'000,      15'000,       30'000,       kMinute,      2 * kMinute,
        5 * kMinute, 10 * kMinute, 15 * kMinute, 20 * kMinute, 30 * kMinute};
    // The truncated quotient admits a span just short of seven steps, hence up to seven ticks. An
    // hour with its left margin is 3,672,000 ms, which gives 10-minute steps.
    const std::int64_t span = scale.toMs - scale.fromMs;
    std::int64_t step = steps.back();
    for (const std::int64_t s : steps)
        if (span / s <= 6) {
            step = s;
            break;
        }
    // Steps are aligned in local time: at UTC+5:45, ten-minute steps aligned in UTC would be
    // labelled 14:05, 14:15. The offset at the right edge serves the whole axis.
    const std::int64_t offset =
        std::int64_t{QDateTime::fromMSecsSinceEpoch(scale.toMs).offsetFromUtc()} * 1000;
    const std::int64_t firstLocal = ceilDiv(scale.fromMs + offset, step) * step;
    const QString format = step < kMinute ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
    for (std::int64_t local = firstLocal; local - offset <= scale.toMs; local += step) {
        const std::int64_t t = local - offset;
        scale.timeTicks.push_back({t, QDateTime::fromMSecsSinceEpoch(t).toString(format)});
    }
}

} // namespace

GraphScale graphScale(const std::vector<HistorySample>& samples,
                      const std::vector<HistoryMark>& marks, std::int64_t nowMs,
                      std::int64_t spanMs) {
    GraphScale scale;
    scale.toMs = nowMs;
    const std::int64_t hourAgo = nowMs - spanMs;
    // Later code only moves this back, which guarantees the minute's minimum.
    std::int64_t from = nowMs - kMinute;
    std::int64_t largest = 0;
    for (const HistorySample& s : samples) {
        if (s.timeMs < hourAgo)
            continue;
        from = std::min(from, s.timeMs);
        // Swap can exceed the total and then sets the top; an unknown swap of -1 never wins, as
        // largest starts at 0.
        largest = std::max({largest, s.totalKiB, s.availableKiB, s.swapUsedKiB});
    }
    for (const HistoryMark& m : marks)
        if (m.timeMs >= hourAgo)
            from = std::min(from, m.timeMs);
    // A little room on the left, so that the oldest mark is not drawn on the axis.
    scale.fromMs = from - (nowMs - from) / 50;
    valueAxis(largest, scale);
    timeAxis(scale);
    return scale;
}

namespace {

QString spanText(std::int64_t ms) {
    if (ms < kMinute) {
        const std::int64_t s = std::max<std::int64_t>(1, (ms + 500) / 1000);
        return s == 1 ? QStringLiteral("second") : QStringLiteral("%1 seconds").arg(s);
    }
    // Rounds to the nearest minute: 89,999 ms is still "minute", 90,000 ms is "2 minutes".
    const std::int64_t m = (ms + kMinute / 2) / kMinute;
    return m == 1 ? QStringLiteral("minute") : QStringLiteral("%1 minutes").arg(m);
}

QString reclaimsText(qsizetype n) {
    if (n == 0)
        return QStringLiteral("no reclaims");
    return n == 1 ? QStringLiteral("1 reclaim") : QStringLiteral("%1 reclaims").arg(n);
}

} // namespace

QString historySummary(const std::vector<HistorySample>& samples,
                       const std::vector<HistoryMark>& marks, std::int64_t fromMs) {
    std::optional<std::int64_t> first, last, low, high;
    for (const HistorySample& s : samples) {
        if (s.timeMs < fromMs)
            continue;
        if (!first)
            first = s.timeMs;
        last = s.timeMs;
        low = std::min(low.value_or(s.availableKiB), s.availableKiB);
        high = std::max(high.value_or(s.availableKiB), s.availableKiB);
    }
    const qsizetype reclaims = std::count_if(
        marks.begin(), marks.end(), [fromMs](const HistoryMark& m) { return m.timeMs >= fromMs; });
    if (!first)
        return QStringLiteral("No memory figures yet; %1").arg(reclaimsText(reclaims));
    // Compared as text, so figures that look alike once formatted show as one value instead of
    // "3.1 to 3.1".
    const QString range = gbText(*low) == gbText(*high)
                              ? gbText(*low)
                              : QStringLiteral("%1 to %2").arg(gbText(*low), gbText(*high));
    // The span runs between the first and last samples counted, not from fromMs, so a short
    // history isn't overstated.
    return QStringLiteral("Available memory over the last %1: %2 GB; %3")
        .arg(spanText(*last - *first), range, reclaimsText(reclaims));
}

} // namespace quorvin
