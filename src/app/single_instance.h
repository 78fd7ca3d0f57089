#pragma once
// One program per desktop session: a start that finds the program's name taken on the session
// bus brings up the running program's window instead of making one of its own.
#include "platform/monotonic_clock.h"
#include "platform/session_bus.h"

#include <functional>

namespace quorvin {

enum class HandOver {
    RunHere,    // this start owns the name now, or there is no bus to share: it runs the window
    ShownThere, // the running program showed its window
    NoAnswer,   // the running program owns the name but does not answer
    Closing,    // the running program answers, but is closing and has not let the name go
};

// How long a start waits for a running program that is still starting, or ending.
inline constexpr std::int64_t kHandOverPatienceMs = 10'000;

// Claims the name; where another program holds it, asks that one to show its window. The holder
// may still be starting (the name is taken before its window is made) or be ending (it refuses
// to show, then lets the name go): both are asked again, every tenth of a second, until patience
// runs out (Closing where it still refused to show then). A holder that does not answer at all is
// not waited for beyond the bus's short ping.
HandOver handOver(SessionBus& bus, MonotonicClock& clock, const std::function<void(int ms)>& sleep);

} // namespace quorvin
