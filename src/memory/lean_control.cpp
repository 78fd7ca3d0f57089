/*
 * Turns the difference between two session readings into the size of the next reclaim step.
 * decide() measures stall and refaults since the last reading, moves the floor, then sizes a step
 * from what is left above it; the caller reclaims and reports back through stepped(), which feeds
 * the refault check of later readings. stepped() takes the session's size from the reading
 * decide() stored, so it belongs after it. Nothing here locks: calls must come one at a time.
 */
#include "memory/lean_control.h"

#include <algorithm>
#include <cmath>

namespace quorvin {

LeanControl::LeanControl(LeanConstants constants) : c_(constants) {}

// The floor never drops here, yet the hold starts anew even when bytes is below the standing
// floor.
void LeanControl::raiseFloor(std::uint64_t bytes, std::int64_t nowMicros) {
    floorBytes_ = std::max(floorBytes_, bytes);
    floorUntilMicros_ = nowMicros + c_.floorHoldMicros;
}

LeanDecision LeanControl::decide(const LeanReading& reading) {
    LeanDecision d;
    const SessionSample& now = reading.session;
    // One reading has no difference to measure, so it asks for nothing and comes back after the
    // active interval.
    if (!last_) {
        last_ = reading;
        d.nextInMicros = c_.activeIntervalMicros;
        d.floorBytes = c_.minimumBytes;
        return d;
    }
    const SessionSample& before = last_->session;
    // At least 1, so two readings at the same time do not divide by zero.
    const std::int64_t dt = std::max<std::int64_t>(reading.nowMicros - last_->nowMicros, 1);

    double stall = 0;
    const std::optional<std::uint64_t>& total0 = before.pressure.someTotalMicros;
    const std::optional<std::uint64_t>& total1 = now.pressure.someTotalMicros;
    // A total that is missing or went backwards counts as no stall; the unsigned difference would
    // wrap. 20,000 more over 1,000,000 microseconds is a stall of 0.02.
    if (total0 && total1 && *total1 >= *total0)
        stall = static_cast<double>(*total1 - *total0) / static_cast<double>(dt);
    // Weighted by elapsed time, so uneven ticks average alike: with 60 s, a gap of 1 s weighs
    // about 0.017 and one of 5 s about 0.08.
    const double weight = 1 - std::exp(-static_cast<double>(dt) / (c_.longAverageSeconds * 1e6));
    longStall_ += weight * (stall - longStall_);
    d.stall = std::max(stall, longStall_);

    // The steps whose refaults would show now.
    while (!recent_.empty() &&
           recent_.front().atMicros < reading.nowMicros - c_.refaultWindowMicros)
        recent_.pop_front();
    if (before.refaults && now.refaults && *now.refaults > *before.refaults) {
        const std::uint64_t refaulted = (*now.refaults - *before.refaults) * c_.pageBytes;
        std::uint64_t stepped = 0;
        for (const Step& s : recent_)
            stepped += s.bytes;
        // With 4 MiB stepped in the window the share is 512 KiB, so 129 refaulted pages of 4 KiB
        // raise the floor and 128 do not. Up to 2 MiB stepped, the fixed tolerance decides.
        const auto share =
            static_cast<std::uint64_t>(static_cast<double>(stepped) * c_.refaultShare);
        if (refaulted > std::max(c_.refaultToleranceBytes, share))
            // Back to where the session stood before the steps it is faulting back in; where the
            // loop took nothing lately, the session is short of memory anyway: hold where it is.
            raiseFloor(recent_.empty() ? now.currentBytes : recent_.front().sessionBeforeBytes,
                       reading.nowMicros);
    }
    if (floorBytes_ > 0 && reading.nowMicros >= floorUntilMicros_)
        floorBytes_ = 0;
    // Only now, since before and total0 refer into last_ and would show the new reading.
    last_ = reading;

    d.floorBytes = std::max(c_.minimumBytes, floorBytes_);
    d.nextInMicros = c_.idleIntervalMicros;
    if (d.stall >= c_.stallBound) {
        d.why = LeanDecision::Why::AboveBound;
        return d;
    }
    // A raised floor of 500 MiB lets steps resume above 504 MiB; the fixed minimum alone has no
    // margin.
    const std::uint64_t margin = floorBytes_ > 0 ? c_.floorHysteresisBytes : 0;
    if (now.currentBytes <= d.floorBytes + margin) {
        d.why = LeanDecision::Why::AtFloor;
        return d;
    }
    std::uint64_t room = now.currentBytes - d.floorBytes;
    if (now.inactiveFileBytes)
        room = std::min(room, *now.inactiveFileBytes > c_.inactiveReserveBytes
                                  ? *now.inactiveFileBytes - c_.inactiveReserveBytes
                                  : 0);
    // Above 0, as a stall at the bound has returned already. A session of 1000 MiB at half the
    // bound gets 0.01 x 0.5 x 1000 = 5 MiB, if there is room.
    const double scale = 1 - d.stall / c_.stallBound;
    const auto step = std::min<std::uint64_t>(
        room, static_cast<std::uint64_t>(c_.probe * scale * static_cast<double>(now.currentBytes)));
    // Why names the limit that made the step too small: the room, or else the scaling by stall.
    if (step < c_.smallestStepBytes) {
        d.why = room < c_.smallestStepBytes ? LeanDecision::Why::NothingCold
                                            : LeanDecision::Why::AboveBound;
        return d;
    }
    // Whole pages: the kernel rounds down anyway.
    d.stepBytes = step / c_.pageBytes * c_.pageBytes;
    d.why = LeanDecision::Why::Step;
    d.nextInMicros = c_.activeIntervalMicros;
    return d;
}

// The larger of asked and taken counts as stepped. A partial step that took 400 KiB of 1 MiB sets
// the floor at the session's size less those 400 KiB.
void LeanControl::stepped(std::int64_t nowMicros, std::uint64_t askedBytes,
                          std::uint64_t takenBytes, bool partial) {
    const std::uint64_t sessionBefore = last_ ? last_->session.currentBytes : 0;
    recent_.push_back({nowMicros, std::max(askedBytes, takenBytes), sessionBefore});
    // The kernel found less than half of a small request: nothing cold is left to find.
    if (partial && takenBytes < askedBytes / 2)
        raiseFloor(sessionBefore > takenBytes ? sessionBefore - takenBytes : 0, nowMicros);
}

} // namespace quorvin
