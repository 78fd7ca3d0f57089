#include "settings/amounts.h"

#include <algorithm>

namespace quorvin {

namespace {

// A value in tenths as whole megabytes and a tenths digit 0 to 9, the way the steps leave it once
// the digit is a digit: -0.1 is -1 and 9 tenths.
TenthsMB fromValue(std::int64_t tenths) {
    std::int64_t whole = tenths / 10;
    std::int64_t digit = tenths % 10;
    if (digit < 0) {
        digit += 10;
        --whole;
    }
    return {whole, digit};
}

} // namespace

TenthsMB stepUp(TenthsMB amount) {
    if (amount.tenths == 9)
        return {amount.whole + 1, 0};
    return {amount.whole, amount.tenths + 1};
}

TenthsMB stepDown(TenthsMB amount) {
    // Borrowing keeps the step at one tenth: 2 and 0 becomes 1 and 9, value 20 to 19.
    if (amount.tenths == 0 && amount.whole != 0)
        return {amount.whole - 1, 9};
    if (amount.tenths != 0)
        return {amount.whole, amount.tenths - 1};
    return amount;
}

TenthsMB holdToTotal(TenthsMB amount, TenthsMB total) {
    return valueLess(total, amount) ? total : amount;
}

std::int64_t timerUp(std::int64_t minutes) {
    return minutes < kMaxTimerMinutes ? minutes + 1 : minutes;
}

std::int64_t timerDown(std::int64_t minutes) {
    return minutes > 0 ? minutes - 1 : minutes;
}

TenthsMB stepUpTimes(TenthsMB amount, std::int64_t clicks, TenthsMB total) {
    if (clicks <= 0)
        return amount;
    TenthsMB r = amount;
    if (r.tenths > 9) {
        r.tenths += clicks; // a digit above 9 never carries: only exactly 9 does
    } else {
        if (r.tenths < 0) {
            // A negative digit climbs on its own until it is 0.
            const std::int64_t climb = std::min(clicks, -r.tenths);
            r.tenths += climb;
            clicks -= climb;
        }
        if (clicks > 0)
            r = fromValue(r.value() + clicks);
    }
    // Every click adds one tenth, so once past the total the hold has brought it back there.
    return holdToTotal(r, total);
}

TenthsMB stepDownTimes(TenthsMB amount, std::int64_t clicks) {
    if (clicks <= 0)
        return amount;
    if (amount.tenths < 0)
        return {amount.whole, amount.tenths - clicks}; // never 0 again: it never borrows
    TenthsMB r = amount;
    if (r.tenths > 9) {
        const std::int64_t fall = std::min(clicks, r.tenths - 9);
        r.tenths -= fall;
        clicks -= fall;
        if (clicks == 0)
            return r;
    }
    // A digit 0 to 9: every click takes one tenth, down to the floor of 0.0 where the whole
    // megabytes are not negative (below it there is no floor to meet).
    const std::int64_t value = r.value() - clicks;
    return fromValue(r.whole < 0 ? value : std::max<std::int64_t>(value, 0));
}

std::int64_t timerUpTimes(std::int64_t minutes, std::int64_t clicks) {
    if (clicks <= 0 || minutes >= kMaxTimerMinutes)
        return minutes;
    return std::min(minutes + clicks, kMaxTimerMinutes);
}

std::int64_t timerDownTimes(std::int64_t minutes, std::int64_t clicks) {
    if (clicks <= 0 || minutes <= 0)
        return minutes;
    return std::max<std::int64_t>(minutes - clicks, 0);
}

} // namespace quorvin
