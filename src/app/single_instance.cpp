/*
 * Repeats claim, ping and show until the name is free, the holder shows its window or gives no
 * answer, or patience runs out.
 */
#include "app/single_instance.h"

namespace quorvin {

HandOver handOver(SessionBus& bus, MonotonicClock& clock,
                  const std::function<void(int ms)>& sleep) {
    const std::int64_t start = clock.nowMs();
    bool refused = false;
    for (;;) {
        switch (bus.claimName()) {
        case SessionBus::Claim::Owned:
        case SessionBus::Claim::NoBus:
            return HandOver::RunHere;
        case SessionBus::Claim::HeldByAnother:
            break;
        }
        const BusOutcome ping = bus.pingRunning();
        if (ping.status == BusOutcome::Status::NoAnswer)
            return HandOver::NoAnswer;
        if (ping.status == BusOutcome::Status::Ok) {
            const BusOutcome shown = bus.showRunning();
            if (shown.status == BusOutcome::Status::Ok)
                return HandOver::ShownThere;
            if (shown.status == BusOutcome::Status::NoAnswer)
                return HandOver::NoAnswer;
            // Overwritten by each show that gets this far, so the latest refusal decides the
            // result.
            refused = shown.status == BusOutcome::Status::Failed;
        }
        // Tested after the claim and ping, so both happen at least once; at exactly 10,000 ms
        // another round still follows.
        if (clock.nowMs() - start > kHandOverPatienceMs)
            return refused ? HandOver::Closing : HandOver::NoAnswer;
        sleep(100);
    }
}

} // namespace quorvin
