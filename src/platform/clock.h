#pragma once
// Local date and time as a TDateTime: days since 1899-12-30 00:00 as a double, the fraction being
// the time of day.

namespace quorvin {

using TDateTime = double;

class Clock {
public:
    virtual ~Clock() = default;
    // The system clock's current local date and time (resolution at least 1/100 s).
    virtual TDateTime now() = 0;
};

} // namespace quorvin
