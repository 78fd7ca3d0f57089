#pragma once
// The rules of the amounts the spin buttons edit. A TenthsMB is a whole number of megabytes and a
// tenths digit, shown in two labels; its value is whole * 10 + tenths. The tenths digit is
// normally 0 to 9, but a settings file can put any integer there, and the rules step such a value
// without correcting it. Values are 64-bit so that amounts of today's memory sizes fit.
#include <cstdint>

namespace quorvin {

struct TenthsMB {
    std::int64_t whole = 0;
    std::int64_t tenths = 0;

    std::int64_t value() const { return whole * 10 + tenths; }
    friend bool operator==(const TenthsMB&, const TenthsMB&) = default;
};

// Two amounts compare by their value only: 3 and 12 tenths equals 4 and 2 tenths.
inline bool valueLess(const TenthsMB& a, const TenthsMB& b) {
    return a.value() < b.value();
}

// One tenth up: a tenths digit of exactly 9 carries into the whole megabytes. No upper limit.
TenthsMB stepUp(TenthsMB amount);
// One tenth down, with 0.0 as the floor: a tenths digit of exactly 0 borrows from the whole
// megabytes unless they are 0 too.
TenthsMB stepDown(TenthsMB amount);
// The total when the amount is above it; otherwise the amount unchanged.
TenthsMB holdToTotal(TenthsMB amount, TenthsMB total);

// The Auto Recover Timer in minutes: up stops at 60, down at 0; a value already beyond a bound
// stays where it is in that direction.
constexpr std::int64_t kMaxTimerMinutes = 60;
std::int64_t timerUp(std::int64_t minutes);
std::int64_t timerDown(std::int64_t minutes);

// What `clicks` clicks of one half make of an amount, click after click by the rules above (up
// held to the total at each), worked out at once: a typed amount stands for the clicks from the
// caption to it, and a gigabyte is ten thousand of them.
TenthsMB stepUpTimes(TenthsMB amount, std::int64_t clicks, TenthsMB total);
TenthsMB stepDownTimes(TenthsMB amount, std::int64_t clicks);
std::int64_t timerUpTimes(std::int64_t minutes, std::int64_t clicks);
std::int64_t timerDownTimes(std::int64_t minutes, std::int64_t clicks);

// An amount typed in rather than clicked to: which one, and the value typed, in tenths of a
// megabyte for the target and the level, in minutes for the timer.
struct TypedAmount {
    enum class Row { Target, Level, Timer };
    Row row = Row::Target;
    std::int64_t value = 0;
    friend bool operator==(const TypedAmount&, const TypedAmount&) = default;
};

} // namespace quorvin
