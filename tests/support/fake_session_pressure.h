#pragma once
// The session's figures as a test sets them, a watch that hardly sleeps, and a lock held or not
// at the test's word.
#include "platform/session_lock.h"
#include "platform/session_pressure.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <optional>
#include <thread>

namespace quorvin::test {

class FakeSessionPressure : public SessionPressure {
public:
    // Handed out in order by sample(); the last one stays once the queue is down to it.
    std::deque<std::optional<SessionSample>> samples{SessionSample{}};
    PressureFigures pressureValue;
    int samplesRead = 0;
    PressureFigures pressure() override { return pressureValue; }
    std::optional<SessionSample> sample() override {
        ++samplesRead;
        const std::optional<SessionSample> s = samples.front();
        if (samples.size() > 1)
            samples.pop_front();
        return s;
    }
};

class FakePressureWatch : public PressureWatch {
public:
    bool armable = false;
    std::optional<std::uint64_t> armedStall;
    std::optional<std::uint64_t> armedWindow;
    std::atomic<bool> stopped = false;
    bool arm(std::uint64_t stallMicros, std::uint64_t windowMicros) override {
        armedStall = stallMicros;
        armedWindow = windowMicros;
        return armable;
    }
    // A millisecond at most, so that a loop on a thread of its own neither spins nor lingers.
    Woken wait(std::int64_t) override {
        if (!stopped)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return stopped ? Woken::Stopped : Woken::Timeout;
    }
    void stop() override { stopped = true; }
};

class FakeSessionLock : public SessionLock {
public:
    bool heldElsewhere = false;
    bool held = false;
    bool tryLock() override {
        if (!heldElsewhere)
            held = true;
        return held;
    }
    void unlock() override { held = false; }
};

} // namespace quorvin::test
