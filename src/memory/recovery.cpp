#include "memory/recovery.h"

#include <algorithm>
#include <cmath>

namespace quorvin {

namespace {
constexpr double kMsPerDay = 86'400'000.0;
constexpr std::int64_t kMsPerMinute = 60'000;
} // namespace

bool levelFires(std::int64_t availableKB, std::int32_t wholeMB, std::int32_t tenths) {
    const std::int64_t levelTenths = std::int64_t{wholeMB} * 10 + tenths;
    return availableKB * 10 < levelTenths * 1024;
}

std::int64_t elapsedMilliseconds(TDateTime now, TDateTime since) {
    // Rounded in one step: the difference of two day counts is rarely a whole number of
    // milliseconds in binary, and truncating it would lose a millisecond at every boundary.
    return std::llround((now - since) * kMsPerDay);
}

std::int64_t wholeMinutes(std::int64_t elapsedMs) {
    return elapsedMs / kMsPerMinute;
}

TimerStep timerStep(std::int64_t elapsedMs, std::int64_t periodMinutes) {
    if (elapsedMs < 0)
        return TimerStep::Restart;
    return wholeMinutes(elapsedMs) >= periodMinutes ? TimerStep::Fire : TimerStep::Wait;
}

void LevelHoldOff::ranBelow(std::int64_t nowMicros) {
    hold_ = hold_ == 0 ? kFirstMicros : std::min(hold_ * 2, kLongestMicros);
    until_ = nowMicros + hold_;
}

void LevelHoldOff::lifted() {
    hold_ = 0;
    until_ = INT64_MIN;
}

} // namespace quorvin
