/*
 * Each rule is plain arithmetic on values passed in and returned, so a caller can work out a
 * result before it changes anything.
 */
#include "settings/amounts.h"

namespace quorvin {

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

} // namespace quorvin
