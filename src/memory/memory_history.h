#pragma once
// The last hour of memory figures, one sample a tick, kept in memory only, and how a graph of
// them is scaled: the time and value ranges, the ticks on both axes and the summary a screen
// reader reads. Pure: no widgets, no clock of its own.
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

struct GraphScale {
    std::int64_t fromMs = 0; // the time axis, left to right
    std::int64_t toMs = 0;
    std::int64_t topKiB = 0; // the value axis runs from 0 to this
    std::vector<AxisTick> timeTicks;
    std::vector<AxisTick> valueTicks; // labelled in GB
    // Where a time and a figure fall in a plot of the given size, in its own pixels (y down).
    double x(std::int64_t timeMs, double width) const;
    double y(std::int64_t kib, double height) const;
};

inline constexpr std::int64_t kHistorySpanMs = 3'600'000;

// The scale of a graph at nowMs: the last hour, or since the first sample or mark when that is
// later (at least a minute shown), and a value axis from 0 to the largest figure (the total as a
// rule) rounded up to a whole step of GB. Time ticks fall on whole minutes of local time, labelled
// "14:05" (with seconds when the steps are shorter than a minute).
GraphScale graphScale(const std::vector<HistorySample>& samples,
                      const std::vector<HistoryMark>& marks, std::int64_t nowMs,
                      std::int64_t spanMs = kHistorySpanMs);

// "Available memory over the last 10 minutes: 3.1 to 4.3 GB; 2 reclaims", of the samples and
// the marks from fromMs on; "No memory figures yet" without samples.
QString historySummary(const std::vector<HistorySample>& samples,
                       const std::vector<HistoryMark>& marks, std::int64_t fromMs);

} // namespace quorvin
