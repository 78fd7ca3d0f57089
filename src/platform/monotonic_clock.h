#pragma once
// A clock that only ever moves forward, for spacing things out in time; unlike the calendar
// clock it does not jump when the system time is set.
#include <cstdint>

namespace quorvin {

class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    // Milliseconds since some fixed moment; never less than a value returned before.
    virtual std::int64_t nowMs() = 0;
};

} // namespace quorvin
