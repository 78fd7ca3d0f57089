#pragma once
// The two automatic-recovery decisions taken on every tick: memory below the level, and the
// timer period elapsed. Pure arithmetic in 64 bits.
#include "platform/clock.h"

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

} // namespace quorvin
