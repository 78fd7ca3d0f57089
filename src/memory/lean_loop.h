#pragma once
// The loop that keeps the session lean: on its own thread, reads the session's figures, asks the
// control law for a step, asks the kernel for it, and sleeps until the next tick or until the
// kernel reports a stall. The window and `quorvin --lean` run the same loop.
#include "memory/lean_control.h"
#include "memory/reclaim_record.h"
#include "platform/kernel_reclaim.h"
#include "platform/monotonic_clock.h"
#include "platform/session_pressure.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quorvin {

// What the loop did since its last report.
struct LeanReport {
    std::int64_t sinceMicros = 0; // of the report's span
    int steps = 0;
    std::uint64_t givenBackBytes = 0; // what the session's memory.current fell by in the steps
    std::optional<std::uint64_t> sessionBytes;
    std::uint64_t floorBytes = 0;
    PressureFigures pressure;
    bool triggered = false; // a PSI trigger wakes the loop (else it reads on the tick alone)
    std::string error;      // the last refusal of the span, empty when none
    bool last = false;      // the loop's last report, made as it stops
};

// "lean: gave back 112.0 MiB in 58 steps in 60 s; session 128.3 MiB, floor 64.0 MiB; pressure
// some 0.00% full 0.00%": one line for people. Without pressure figures the pressure part says
// "no pressure figures"; without a session figure the session part is left out; a loop the
// kernel's trigger wakes says so, and a refusal ends the line.
std::string leanLine(const LeanReport& report);

// A report that gave something back as one reclaim by the kernel, for the history and the log:
// trigger "lean", asked and held what went back over the report's span, its pressure figures and
// leanLine() as its line. Nothing for a report of a span that gave nothing back.
std::optional<ReclaimRecord> leanRecord(const LeanReport& report);

// Gathers reports into spans of at least `spanMicros`, the loop's last report ending one early: a
// window that hears from the loop every few seconds (for its pressure figures) keeps one reclaim
// a minute, as `quorvin --lean` does. The span's figures are its reports' sums, its session,
// floor and pressure the latest report's that has them, its error the last refusal.
class LeanSpans {
public:
    explicit LeanSpans(std::int64_t spanMicros = 60'000'000) : spanMicros_(spanMicros) {}
    // The gathered span once `report` completes it, else nothing.
    std::optional<LeanReport> add(const LeanReport& report);

private:
    std::int64_t spanMicros_;
    LeanReport gathered_;
};

class LeanLoop {
public:
    // Reports go to `report` (from the loop's thread) every `reportEveryMicros`, and once more
    // when the loop stops. `cacheOnly` asks for page cache alone where the kernel offers it.
    LeanLoop(KernelReclaimer& kernel, SessionPressure& session, PressureWatch& watch,
             MonotonicClock& clock, bool cacheOnly, std::function<void(const LeanReport&)> report,
             LeanConstants constants = {}, std::int64_t reportEveryMicros = 60'000'000);
    ~LeanLoop();
    LeanLoop(const LeanLoop&) = delete;
    LeanLoop& operator=(const LeanLoop&) = delete;

    // Starts the thread (once); stop() wakes it and waits for it to end.
    void start();
    void stop();
    bool running() const { return thread_.joinable(); }

    // One tick: read, decide, step. The milliseconds until the next one. For the thread, and
    // for tests that drive the loop by hand.
    std::int64_t tick();

private:
    void run();
    void flush(std::int64_t nowMicros);

    KernelReclaimer& kernel_;
    SessionPressure& session_;
    PressureWatch& watch_;
    MonotonicClock& clock_;
    bool cacheOnly_;
    std::function<void(const LeanReport&)> report_;
    LeanControl control_;
    std::int64_t reportEveryMicros_;
    std::optional<bool> cacheOnlyOffered_;
    LeanReport pending_;
    std::int64_t reportedAtMicros_ = -1;
    std::thread thread_;
};

} // namespace quorvin
