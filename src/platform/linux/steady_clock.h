#pragma once
#include "platform/monotonic_clock.h"

#include <chrono>

namespace quorvin {

// The system's monotonic clock (CLOCK_MONOTONIC through std::chrono::steady_clock).
class SteadyClock : public MonotonicClock {
public:
    std::int64_t nowMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

} // namespace quorvin
