#pragma once
// Keeping the session lean: how much of the session's memory to ask the kernel to reclaim at
// each tick, so that cold memory goes back in small steps while the stall the session feels
// stays below a bound and its working set stays in memory.
//
// The law, on each reading (times in microseconds of a monotonic clock):
// - stall: the share of wall time the session's "some" pressure total grew by, the larger of the
//   last interval's and its average over about a minute (an exponential average);
// - step = probe x memory.current x (1 - stall / bound), nothing at or above the bound;
// - never below the floor: the larger of a fixed minimum and, for a while after the session
//   refaulted what the loop gave back (or the kernel could not find what was asked), the size the
//   session had before those steps; and never into the last of the inactive page cache (the
//   kernel turns to the working set once that runs out);
// - the next tick soon while stepping, later while holding.
// Without pressure figures the stall counts as none; without refaults there is no floor of them.
#include "platform/session_pressure.h"

#include <cstdint>
#include <deque>
#include <optional>

namespace quorvin {

struct LeanConstants {
    double probe = 0.01;      // of memory.current, at most, per step
    double stallBound = 0.01; // of wall time stalled ("some"), the most the loop may cause
    double longAverageSeconds = 60;
    std::uint64_t minimumBytes = 64ull << 20; // the session is never asked below this
    std::uint64_t smallestStepBytes = 256ull << 10;
    // Refaults within this long of a step count against the steps of that time.
    std::int64_t refaultWindowMicros = 3'000'000;
    // Refaulted bytes above which the working set is being reclaimed: the larger of this and
    // refaultShare of the steps of the window.
    std::uint64_t refaultToleranceBytes = 256ull << 10;
    double refaultShare = 0.125;
    // How long a floor set by refaults stands; steps resume above it only past the hysteresis.
    std::int64_t floorHoldMicros = 600'000'000;
    std::uint64_t floorHysteresisBytes = 4ull << 20;
    // Kept of memory.stat's inactive_file, where the kernel reports it.
    std::uint64_t inactiveReserveBytes = 8ull << 20;
    std::int64_t activeIntervalMicros = 1'000'000;
    std::int64_t idleIntervalMicros = 5'000'000;
    std::uint64_t pageBytes = 4096;
};

struct LeanReading {
    std::int64_t nowMicros = 0;
    SessionSample session;
};

struct LeanDecision {
    enum class Why { Step, FirstReading, AboveBound, AtFloor, NothingCold };
    std::uint64_t stepBytes = 0;
    Why why = Why::FirstReading;
    std::int64_t nextInMicros = 0;
    double stall = 0; // the measured share of time stalled
    std::uint64_t floorBytes = 0;
};

class LeanControl {
public:
    explicit LeanControl(LeanConstants constants = {});

    // What to ask for now.
    LeanDecision decide(const LeanReading& reading);
    // What the kernel took of the step just decided; `partial` when it could not find it all.
    void stepped(std::int64_t nowMicros, std::uint64_t askedBytes, std::uint64_t takenBytes,
                 bool partial);

    // Stops stepping for a while at `bytes`, as a refault of what was given back does.
    void holdAt(std::int64_t nowMicros, std::uint64_t bytes) { raiseFloor(bytes, nowMicros); }

    const LeanConstants& constants() const { return c_; }

private:
    struct Step {
        std::int64_t atMicros;
        std::uint64_t bytes;
        std::uint64_t sessionBeforeBytes;
    };
    void raiseFloor(std::uint64_t bytes, std::int64_t nowMicros);

    LeanConstants c_;
    std::optional<LeanReading> last_;
    double longStall_ = 0;
    std::deque<Step> recent_;
    std::uint64_t floorBytes_ = 0;
    std::int64_t floorUntilMicros_ = 0;
};

} // namespace quorvin
