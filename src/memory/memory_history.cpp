/*
 * Keeps a bounded ring of memory samples and turns copies of it into what a graph needs: pixel
 * positions, axis ticks, grouped marks and text. A tick enters through storeTick(), and samples()
 * copies the ring out in time order for the free functions, which keep no state of their own.
 * graphScale() fixes the time range first, then the value and time ticks. historySummary() takes
 * the scale made from the same samples and marks, so its words cover the range drawn. Sizes are in
 * KiB and times in milliseconds throughout, with -1 for a figure that is not known.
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
    // Stays -1 when there is no reading or a negative one, which keeps "not known" apart from a
    // measured zero.
    std::int32_t pressure = -1;
    // Capped at 100 before scaling, so the stored value lies in 0 to 10000; 0.126 % becomes 12.6
    // and is stored as 13.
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
    // Until the ring is full, next_ equals slots_.size(), so appending and writing at next_ mean
    // the same place. Once full, next_ is the oldest sample's slot, the one to overwrite.
    if (slots_.size() < kCapacity)
        slots_.push_back(sample);
    else
        slots_[next_] = sample;
    next_ = (next_ + 1) % kCapacity;
    count_ = std::min(count_ + 1, kCapacity);
}

// Needs i < size(); nothing here checks it. The oldest sample lies count_ slots behind next_, and
// kCapacity is added first because the indexes are unsigned. With 3 samples stored, at(0) is (3 +
// 3600 - 3) % 3600 = slot 0; with a full ring and next_ at 5, it is slot 5.
const HistorySample& HistoryRing::at(std::size_t i) const {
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
    // At least 1, so that a scale whose ends coincide, such as a default one, does not divide by
    // zero.
    const std::int64_t span = std::max<std::int64_t>(1, toMs - fromMs);
    return static_cast<double>(timeMs - fromMs) * width / static_cast<double>(span);
}

double GraphScale::y(std::int64_t kib, double height) const {
    const std::int64_t top = std::max<std::int64_t>(1, topKiB);
    return height - static_cast<double>(kib) * height / static_cast<double>(top);
}

// The inverse of x(), to the nearest millisecond. A plot without width has no places to tell apart
// and gives the right end.
std::int64_t GraphScale::timeAt(double at, double width) const {
    if (width <= 0)
        return toMs;
    return fromMs + std::llround(at * static_cast<double>(toMs - fromMs) / width);
}

namespace {

constexpr std::int64_t kKiBPerGiB = 1024 * 1024;
constexpr std::int64_t kMinute = 60'000;

// Rounds up for a negative a as well, since the division already truncates toward zero: -7 / 5
// gives -1. b must be positive.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return a / b + (a % b > 0 ? 1 : 0);
}

// Ticks of the value axis: the smallest step of a few GiB that needs at most six of them. Steps
// are counted in tenths of a GiB, which are no whole number of KiB, so every tick is worked out
// from its own count rather than added up.
void valueAxis(std::int64_t largestKiB, GraphScale& scale) {
    static constexpr std::array<std::int64_t, 14> steps{1,  2,   5,   10,  20,  40,   50,
                                                        80, 100, 160, 200, 500, 1000, 5000};
    // Ten times the KiB figure, so that it compares with steps in tenths of a GiB without
    // fractions. At least 1 GiB, which keeps the axis from collapsing when there are no samples. A
    // total of 15.62 GiB needs 8 steps of 2 GiB but only 4 of 4 GiB, so the axis ends at 16 GiB.
    const std::int64_t largestTenthsKiB = std::max<std::int64_t>(largestKiB, kKiBPerGiB) * 10;
    // Stands when no step fits: beyond 3000 GiB the axis keeps steps of 500 GiB and has more than
    // six of them.
    std::int64_t step = steps.back();
    for (const std::int64_t tenths : steps)
        if (ceilDiv(largestTenthsKiB, tenths * kKiBPerGiB) <= 6) {
            step = tenths;
            break;
        }
    const std::int64_t count = ceilDiv(largestTenthsKiB, step * kKiBPerGiB);
    scale.topKiB = count * step * kKiBPerGiB / 10;
    for (std::int64_t i = 0; i <= count; ++i) {
        const std::int64_t kib = i * step * kKiBPerGiB / 10;
        scale.valueTicks.push_back(
            {kib, step % 10 == 0 ? QString::number(i * step / 10) : gbText(kib)});
    }
}

// Ticks of the time axis on whole steps of local time: the shortest step that needs no more
// than maxTicks of them.
void timeAxis(GraphScale& scale, int maxTicks) {
    static constexpr std::array<std::int64_t, 10> steps{
        10'000,      15'000,       30'000,       kMinute,      2 * kMinute,
        5 * kMinute, 10 * kMinute, 15 * kMinute, 20 * kMinute, 30 * kMinute};
    const std::int64_t span = scale.toMs - scale.fromMs;
    std::int64_t step = steps.back();
    for (const std::int64_t s : steps)
        if (span / s <= std::max(2, maxTicks)) {
            step = s;
            break;
        }
    // Rounding happens in local time and is then undone, because in a zone at +5:45 half hours
    // counted in UTC would be labelled :15 and :45. One offset serves the whole axis.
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
                      const GraphFrame& frame) {
    GraphScale scale;
    const std::int64_t spanMs = std::max(kMinute, frame.spanMs);
    const std::int64_t oldest = nowMs - spanMs;
    // With nothing in the span this stays at nowMs, and the clamp below then shows one minute.
    std::int64_t earliest = nowMs;
    std::int64_t largest = 0;
    for (const HistorySample& s : samples) {
        if (s.timeMs < oldest)
            continue;
        earliest = std::min(earliest, s.timeMs);
        // The other figures count beside the total, so swap in use larger than the memory still
        // fits under the top.
        largest = std::max({largest, s.totalKiB, s.availableKiB, s.swapUsedKiB});
    }
    for (const HistoryMark& m : marks)
        if (m.timeMs >= oldest)
            earliest = std::min(earliest, m.timeMs);
    // Whole minutes, so that the span, and the summary that tells it, change once a minute.
    scale.shownMs = std::clamp(ceilDiv(nowMs - earliest, kMinute) * kMinute, kMinute, spanMs);
    // A little room on the left, so that the oldest mark is not drawn on the axis.
    const std::int64_t axisMs = scale.shownMs + scale.shownMs / 50;
    // The time one device pixel stands for, rounded up: 3,672,000 ms over 1000 pixels makes steps
    // of 3672 ms.
    const std::int64_t stepMs =
        frame.plotPixels > 0
            ? std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(
                                            static_cast<double>(axisMs) / frame.plotPixels)))
            : 1;
    // Rounded up, never down, so that a sample taken at nowMs is still on the axis.
    scale.toMs = ceilDiv(nowMs, stepMs) * stepMs;
    scale.fromMs = scale.toMs - axisMs;
    // Both ticks functions come last: timeAxis() reads the ends set just above.
    valueAxis(largest, scale);
    timeAxis(scale, frame.maxTimeTicks);
    return scale;
}

// The marks must be sorted by time, since a group is a run of neighbours in one bucket. With
// buckets of 5000 ms, marks at 9000, 11000 and 14000 fall in buckets 1, 2 and 2: the first stands
// alone although the second is only 2000 ms away.
std::vector<MarkGroup> groupMarks(const std::vector<HistoryMark>& marks, std::int64_t bucketMs) {
    std::vector<MarkGroup> groups;
    const std::int64_t width = std::max<std::int64_t>(1, bucketMs);
    // Rounds down for times before the epoch too, where plain division would put both sides of
    // zero in one bucket.
    const auto bucketOf = [width](std::int64_t t) { return t / width - (t % width < 0 ? 1 : 0); };
    for (std::size_t i = 0; i < marks.size();) {
        const std::int64_t bucket = bucketOf(marks[i].timeMs);
        std::size_t end = i;
        while (end < marks.size() && bucketOf(marks[end].timeMs) == bucket)
            ++end;
        MarkGroup g{i, end - i, marks[i].timeMs, marks[end - 1].timeMs, marks[i].trigger};
        // The trigger most of them have; groups are small next to the marks, so counting each
        // one's triggers afresh stays linear in all.
        std::vector<std::pair<QString, std::size_t>> counts;
        for (std::size_t j = i; j < end; ++j) {
            auto it = std::find_if(counts.begin(), counts.end(),
                                   [&](const auto& c) { return c.first == marks[j].trigger; });
            if (it == counts.end())
                counts.emplace_back(marks[j].trigger, 1);
            else
                ++it->second;
        }
        std::size_t most = 0;
        // Counts stand in the order the triggers were met, and only a strictly larger one replaces
        // the choice, so the first met wins a tie.
        for (const auto& [trigger, n] : counts)
            if (n > most) {
                most = n;
                g.trigger = trigger;
            }
        groups.push_back(std::move(g));
        i = end;
    }
    return groups;
}

// The samples must be sorted by time for the binary search. Only the first sample at or after
// timeMs and the one before it can be nearest.
std::optional<std::size_t> nearestSample(const std::vector<HistorySample>& samples,
                                         std::int64_t timeMs, std::int64_t withinMs) {
    const auto after =
        std::lower_bound(samples.begin(), samples.end(), timeMs,
                         [](const HistorySample& s, std::int64_t t) { return s.timeMs < t; });
    std::optional<std::size_t> best;
    std::int64_t bestDistance = withinMs;
    // end() stands for a missing neighbour on either side; with no samples both are missing and
    // the result is empty.
    for (auto it : {after, after == samples.begin() ? samples.end() : std::prev(after)}) {
        if (it == samples.end())
            continue;
        const std::int64_t d = std::abs(it->timeMs - timeMs);
        // Equality counts, so a sample exactly withinMs away is found. It also gives a tie to the
        // earlier sample, tried second: between samples at 1000 and 2000, a time of 1500 picks the
        // one at 1000.
        if (d <= bestDistance) {
            bestDistance = d;
            best = static_cast<std::size_t>(it - samples.begin());
        }
    }
    return best;
}

QString gibText(std::int64_t kib) {
    // Adding half a GiB before dividing rounds to the nearest hundredth, for figures that are not
    // negative. 1,101,005 KiB gives 105, and the padding to two digits makes that "1.05" rather
    // than "1.5".
    const std::int64_t hundredths = (kib * 100 + kKiBPerGiB / 2) / kKiBPerGiB;
    return QStringLiteral("%1.%2")
        .arg(hundredths / 100)
        .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

QString sampleReadout(const HistorySample& s) {
    QString text =
        QStringLiteral("%1: available %2 GiB of %3 GiB")
            .arg(QDateTime::fromMSecsSinceEpoch(s.timeMs).toString(QStringLiteral("HH:mm:ss")),
                 gibText(s.availableKiB), gibText(s.totalKiB));
    // Zero passes the test: no swap in use is a known figure and is told.
    if (s.swapUsedKiB >= 0)
        text += QStringLiteral(", swap in use %1 GiB").arg(gibText(s.swapUsedKiB));
    if (s.pressureHundredths >= 0)
        text += QStringLiteral(", pressure %1.%2%")
                    .arg(s.pressureHundredths / 100)
                    .arg(s.pressureHundredths % 100, 2, 10, QLatin1Char('0'));
    return text;
}

namespace {

QString spanText(std::int64_t ms) {
    const std::int64_t m = std::max<std::int64_t>(1, (ms + kMinute / 2) / kMinute);
    // Without a number, so that the sentence reads "Over the last hour".
    if (m == 60)
        return QStringLiteral("hour");
    return m == 1 ? QStringLiteral("minute") : QStringLiteral("%1 minutes").arg(m);
}

QString reclaimsText(qsizetype n) {
    if (n == 0)
        return QStringLiteral("no reclaims");
    return n == 1 ? QStringLiteral("1 reclaim") : QStringLiteral("%1 reclaims").arg(n);
}

} // namespace

QString historySummary(const std::vector<HistorySample>& samples,
                       const std::vector<HistoryMark>& marks, const GraphScale& scale) {
    // All three are set by the first sample in range, so testing first is enough before low and
    // high are read.
    std::optional<std::int64_t> first, low, high;
    for (const HistorySample& s : samples) {
        if (s.timeMs < scale.fromMs || s.timeMs > scale.toMs)
            continue;
        if (!first)
            first = s.timeMs;
        low = std::min(low.value_or(s.availableKiB), s.availableKiB);
        high = std::max(high.value_or(s.availableKiB), s.availableKiB);
    }
    const qsizetype reclaims =
        std::count_if(marks.begin(), marks.end(), [&scale](const HistoryMark& m) {
            return m.timeMs >= scale.fromMs && m.timeMs <= scale.toMs;
        });
    const QString over = QStringLiteral("Over the last %1: ").arg(spanText(scale.shownMs));
    if (!first)
        return over + QStringLiteral("no memory figures yet; %1").arg(reclaimsText(reclaims));
    // Compares the texts, not the figures, so that two values that read alike are not written as a
    // range.
    QString range = gbText(*low) == gbText(*high)
                        ? gbText(*low)
                        : QStringLiteral("%1 to %2").arg(gbText(*low), gbText(*high));
    range += QStringLiteral(" GiB");
    // The start of the told span plus a minute of grace, as rounding to whole minutes alone can
    // put the start before the first sample. The note appears when an older mark stretched the
    // span: with 10 minutes shown and samples only from the last 3.
    if (*first > scale.toMs - scale.shownMs + kMinute)
        range +=
            QStringLiteral(" (measured since %1)")
                .arg(QDateTime::fromMSecsSinceEpoch(*first).toString(QStringLiteral("HH:mm:ss")));
    return over + QStringLiteral("available memory %1; %2").arg(range, reclaimsText(reclaims));
}

} // namespace quorvin
