#pragma once
// Keeping the session lean: the loop with the services it needs, one loop per session (whoever
// holds the session's lean lock runs it; a window and `quorvin --lean` take turns), and
// `quorvin --lean`, the loop without a window.
#include "memory/lean_loop.h"
#include "platform/profile.h"
#include "platform/reclaim_log.h"
#include "platform/session_lock.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace quorvin {

// What one run of the loop talks to, made afresh for each start: the loop's thread has services
// of its own, never the GUI thread's.
struct LeanServices {
    std::unique_ptr<KernelReclaimer> kernel;
    std::unique_ptr<SessionPressure> pressure;
    std::unique_ptr<PressureWatch> watch;
    std::unique_ptr<MonotonicClock> clock;
};
// Nothing, with the reason in `whyNot`, where the session offers no kernel reclaim.
using MakeLeanServices = std::function<std::optional<LeanServices>(std::string& whyNot)>;

// The session's loop, started and stopped from one thread (the GUI thread, or --lean's).
class SessionLeaner {
public:
    SessionLeaner(MakeLeanServices make, SessionLock& lock,
                  std::int64_t reportEveryMicros = 60'000'000);
    ~SessionLeaner();
    SessionLeaner(const SessionLeaner&) = delete;
    SessionLeaner& operator=(const SessionLeaner&) = delete;

    enum class Started { Running, HeldElsewhere, NotOffered };
    // Starts the loop; reports go to `report` on the loop's thread. The reason it cannot run goes
    // to `whyNot` where it is not offered.
    Started start(bool cacheOnly, std::function<void(const LeanReport&)> report,
                  std::string& whyNot);
    // Stops the loop (its last report is made) and lets the lock go.
    void stop();
    bool running() const { return run_ != nullptr; }

private:
    struct Run;
    MakeLeanServices make_;
    SessionLock& lock_;
    std::int64_t reportEveryMicros_;
    std::unique_ptr<Run> run_;
};

// A report of `quorvin --lean`: its line to `out`, and where the settings ask for the reclaim log
// and the report gave something back, the same reclaim the window would log (a line to `err` when
// it could not be written). On the loop's thread.
void reportLean(const LeanReport& report, ProfileService& profiles, ReclaimLogFile& log,
                std::FILE* out, std::FILE* err);

// `quorvin --lean`: waits for the session's lean lock, runs the loop with the stored "Cache
// only", prints a line a minute and a last one on SIGTERM or SIGINT, then returns 0; 1 where the
// session offers no kernel reclaim. The reports go to the reclaim log as reportLean() says.
int runLean(SessionLeaner& leaner, ProfileService& profiles, ReclaimLogFile& log);

} // namespace quorvin
