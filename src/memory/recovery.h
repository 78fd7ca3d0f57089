#pragma once
// The two automatic-recovery decisions taken on every tick: memory below the level, and the
// timer period elapsed. Pure arithmetic in 64 bits.
#include "platform/clock.h"

#include <climits>
#include <cstdint>

namespace quorvin {

// Whether availableKB lies strictly below a level of wholeMB.tenths megabytes, a tenth counting as
// 102.4 KB. A level of 0.0 (or below) never fires.
bool levelFires(std::int64_t availableKB, std::int32_t wholeMB, std::int32_t tenths);

// now - since, taken to the nearest millisecond; negative when the clock reads earlier.
std::int64_t elapsedMilliseconds(TDateTime now, TDateTime since);

// Whole minutes in a non-negative elapsed time, hours and days included.
std::int64_t wholeMinutes(std::int64_t elapsedMs);

enum class TimerStep {
    Wait,    // the period has not run out
    Fire,    // the period has run out: start a new one and reclaim
    Restart, // the clock went back before the period's start: start a new period, no reclaim
};

// The timer decision for a period of periodMinutes (positive) after elapsedMs.
TimerStep timerStep(std::int64_t elapsedMs, std::int64_t periodMinutes);

// The level trigger's hold-off for the kernel's reclaim. Below a level that reclaiming cannot
// reach (page cache already counts as available, so only swapping programs out raises the
// figure), firing every tick would swap the session out over and over. After a run that the
// level trigger started, it waits 30 s before it fires again, twice as long after each further
// run while memory stays below the level, up to 5 min, and not at all once the figure is above
// the level again. So it starts at most two runs a minute, and fewer the longer it lasts.
class LevelHoldOff {
public:
    static constexpr std::int64_t kFirstMicros = 30'000'000;
    static constexpr std::int64_t kLongestMicros = 300'000'000;

    bool mayFire(std::int64_t nowMicros) const { return nowMicros >= until_; }
    // A run started by the level trigger ended at nowMicros.
    void ranBelow(std::int64_t nowMicros);
    // The figure is at or above the level again.
    void lifted();
    std::int64_t holdMicros() const { return hold_; }

private:
    std::int64_t hold_ = 0;
    std::int64_t until_ = INT64_MIN;
};

} // namespace quorvin
