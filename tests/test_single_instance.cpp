// A start that finds the program's name taken hands over to the program that holds it.
#include "app/single_instance.h"
#include "support/fake_session_bus.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

using namespace quorvin;
using namespace quorvin::test;

namespace {

using Status = BusOutcome::Status;

// A bus whose claims and Show answers follow a script; the last entry repeats.
class ScriptedBus : public FakeSessionBus {
public:
    std::vector<Claim> claims;
    std::vector<Status> shows;
    std::size_t claimed = 0;
    Claim claimName() override { return claims[std::min(claimed++, claims.size() - 1)]; }
    BusOutcome showRunning() override {
        const std::size_t n = static_cast<std::size_t>(showAsked++);
        return {shows.empty() ? Status::Ok : shows[std::min(n, shows.size() - 1)], {}};
    }
};

struct Attempt {
    HandOver outcome;
    int pings;
    int shows;
    std::int64_t waitedMs;
};

Attempt handOverOn(ScriptedBus& bus) {
    FakeMonotonicClock clock;
    const std::int64_t start = clock.ms;
    const HandOver outcome = handOver(bus, clock, [&clock](int ms) { clock.ms += ms; });
    return {outcome, bus.pingAsked, bus.showAsked, clock.ms - start};
}

TEST(HandOver, OwnedOrNoBusRunsHereAndAsksNobody) {
    for (const SessionBus::Claim claim : {SessionBus::Claim::Owned, SessionBus::Claim::NoBus}) {
        ScriptedBus bus;
        bus.claims = {claim};
        const Attempt r = handOverOn(bus);
        EXPECT_EQ(r.outcome, HandOver::RunHere);
        EXPECT_EQ(r.pings + r.shows, 0);
    }
}

TEST(HandOver, ARunningProgramThatAnswersShowsItsWindow) {
    ScriptedBus bus;
    bus.claims = {SessionBus::Claim::HeldByAnother};
    bus.pingAnswer = BusOutcome{Status::Ok, {}};
    const Attempt r = handOverOn(bus);
    EXPECT_EQ(r.outcome, HandOver::ShownThere);
    EXPECT_EQ(r.shows, 1);
    EXPECT_EQ(r.waitedMs, 0);
}

TEST(HandOver, AProgramThatDoesNotAnswerThePingIsNeitherAskedNorWaitedFor) {
    ScriptedBus bus;
    bus.claims = {SessionBus::Claim::HeldByAnother};
    bus.pingAnswer = BusOutcome{Status::NoAnswer, "Did not receive a reply"};
    const Attempt r = handOverOn(bus);
    EXPECT_EQ(r.outcome, HandOver::NoAnswer);
    EXPECT_EQ(r.pings, 1);
    EXPECT_EQ(r.shows, 0);
    EXPECT_EQ(r.waitedMs, 0);
}

TEST(HandOver, AProgramThatIsEndingIsWaitedForAndThisStartRunsOnceTheNameIsFree) {
    // It refuses to show (its window is closing) twice, then lets the name go.
    ScriptedBus bus;
    bus.claims = {SessionBus::Claim::HeldByAnother, SessionBus::Claim::HeldByAnother,
                  SessionBus::Claim::Owned};
    bus.pingAnswer = BusOutcome{Status::Ok, {}};
    bus.shows = {Status::Failed};
    const Attempt r = handOverOn(bus);
    EXPECT_EQ(r.outcome, HandOver::RunHere);
    EXPECT_EQ(r.shows, 2);

    // One that never lets go is given up once patience runs out, not waited on for ever, and
    // said to be closing: it answered, so "does not answer" would be untrue.
    ScriptedBus stuck;
    stuck.claims = {SessionBus::Claim::HeldByAnother};
    stuck.pingAnswer = BusOutcome{Status::Ok, {}};
    stuck.shows = {Status::Failed};
    const Attempt s = handOverOn(stuck);
    EXPECT_EQ(s.outcome, HandOver::Closing);
    EXPECT_GT(s.waitedMs, kHandOverPatienceMs);
    EXPECT_LE(s.waitedMs, kHandOverPatienceMs + 200);
}

} // namespace
