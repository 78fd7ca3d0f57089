#pragma once
#include "platform/clock.h"

namespace quorvin {

// The system clock in local time.
class LinuxClock : public Clock {
public:
    TDateTime now() override;
};

// Local calendar time to TDateTime (days since 1899-12-30), and the epoch of that scale.
TDateTime toDateTime(int year, int month, int day, int hour, int minute, int second, int msec);

} // namespace quorvin
