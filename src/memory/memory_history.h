#pragma once
// The last hour of memory figures, one sample a tick, kept in memory only, and how a graph of
// them is scaled: the time and value ranges, the ticks on both axes, the reclaims drawn as one
// where they fall on the same few pixels, the readout at a time and the summary a screen reader
// reads. Pure: no widgets, no clock of its own.
#include "platform/memory_manager.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quorvin {

struct HistorySample {
    std::int64_t timeMs = 0; // wall clock, milliseconds since the epoch
    std::int64_t availableKiB = 0;
    std::int64_t totalKiB = 0;
    std::int64_t swapUsedKiB = -1;        // -1: not known
    std::int32_t pressureHundredths = -1; // memory pressure in hundredths of a percent; -1: none
    bool operator==(const HistorySample&) const = default;
};

// A ring of the newest kCapacity samples. The storage is taken on the first store and never
// grows, so a tick costs one store into it.
class HistoryRing {
public:
    static constexpr std::size_t kCapacity = 3600; // an hour of one-second ticks
    static constexpr std::size_t kBytes = kCapacity * sizeof(HistorySample);

    // wallMs: the wall clock, in milliseconds since the epoch.
    explicit HistoryRing(std::function<std::int64_t()> wallMs) : wallMs_(std::move(wallMs)) {}

    // A tick's own reading, stamped with the wall clock, with the swap in use and the memory
    // pressure (a percentage) where the program has them without reading again.
    void storeTick(const MemoryPages& pages, std::optional<std::int64_t> swapUsedKiB,
                   std::optional<double> pressurePercent = std::nullopt);
    void store(const HistorySample& sample);
    std::size_t size() const { return count_; }
    // Oldest first: at(0) is the oldest kept, at(size() - 1) the newest.
    const HistorySample& at(std::size_t i) const;
    // The samples, oldest first.
    std::vector<HistorySample> samples() const;

private:
    std::function<std::int64_t()> wallMs_;
    std::vector<HistorySample> slots_;
    std::size_t next_ = 0;
    std::size_t count_ = 0;
};

// A reclaim on the graph's time axis.
struct HistoryMark {
    std::int64_t timeMs = 0;
    QString trigger; // "click", "level", "timer", "bus", "command-line", "lean" or empty
    QString line;    // its report line
    bool operator==(const HistoryMark&) const = default;
};

struct AxisTick {
    std::int64_t value = 0; // milliseconds since the epoch, or KiB
    QString label;
    bool operator==(const AxisTick&) const = default;
};

inline constexpr std::int64_t kHistorySpanMs = 3'600'000;

// What a graph asks of its scale: the longest span it shows, how many device pixels its plot
// is wide (the right end of the time axis then moves in steps of about one of them, so that a
// tick that moves nothing by a pixel leaves the picture as it is; 0: it moves with the time) and
// how many labelled times fit under it.
struct GraphFrame {
    std::int64_t spanMs = kHistorySpanMs;
    double plotPixels = 0;
    int maxTimeTicks = 6;
};

struct GraphScale {
    std::int64_t fromMs = 0; // the time axis, left to right
    std::int64_t toMs = 0;
    std::int64_t shownMs =
        0;                   // the span it tells of: whole minutes, the last of them ending at toMs
    std::int64_t topKiB = 0; // the value axis runs from 0 to this
    std::vector<AxisTick> timeTicks;
    std::vector<AxisTick> valueTicks; // labelled in GiB
    // Where a time and a figure fall in a plot of the given size, in its own pixels (y down).
    double x(std::int64_t timeMs, double width) const;
    double y(std::int64_t kib, double height) const;
    // The time at a place in a plot of the given width.
    std::int64_t timeAt(double x, double width) const;
    bool operator==(const GraphScale&) const = default;
};

// The scale of a graph at nowMs: the span (an hour), or since the first sample or mark when that
// is later, in whole minutes (at least one), with a little room on the left; its right end at
// nowMs or the step of frame.plotPixels that follows it. The value axis runs from 0 to the
// largest figure (the total as a rule) rounded up to a whole step of GiB. Time ticks fall on
// whole steps of local time, as many as fit, labelled "14:05" (with seconds when the steps are
// shorter than a minute).
GraphScale graphScale(const std::vector<HistorySample>& samples,
                      const std::vector<HistoryMark>& marks, std::int64_t nowMs,
                      const GraphFrame& frame = {});

// Marks drawn as one: those of a time bucket of the given width (buckets start at whole
// multiples of it since the epoch, so a group keeps its marks while the axis moves).
struct MarkGroup {
    std::size_t first = 0; // the index of its first mark
    std::size_t count = 0;
    std::int64_t fromMs = 0; // its first and last mark's times
    std::int64_t toMs = 0;
    QString trigger; // the trigger most of its marks have (the first met on a tie)
    bool operator==(const MarkGroup&) const = default;
};
// The groups of marks sorted by time, oldest first.
std::vector<MarkGroup> groupMarks(const std::vector<HistoryMark>& marks, std::int64_t bucketMs);

// The index of the sample nearest to timeMs, where one is no further than withinMs from it.
std::optional<std::size_t> nearestSample(const std::vector<HistorySample>& samples,
                                         std::int64_t timeMs, std::int64_t withinMs);

// KiB as GiB with two decimals, to the nearest hundredth: "3.14".
QString gibText(std::int64_t kib);

// The figures of a sample, for the readout at the pointer: "14:05:32: available 3.14 GiB of
// 15.62 GiB, swap in use 0.30 GiB, pressure 0.12%", the figures not known left out.
QString sampleReadout(const HistorySample& sample);

// "Over the last 10 minutes: available memory 3.1 to 4.3 GiB; 2 reclaims", of the samples and
// marks the scale shows, "(measured since 14:05:10)" after the range when the samples begin more
// than a minute into the span; "no memory figures yet" without samples. Worded the same as long
// as the span, the range to a tenth and the count stay, so it changes seldom.
QString historySummary(const std::vector<HistorySample>& samples,
                       const std::vector<HistoryMark>& marks, const GraphScale& scale);

} // namespace quorvin
