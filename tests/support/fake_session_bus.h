#pragma once
// A session bus that records what the program announces, and lets a test call the served object
// as another program on the bus would.
#include "platform/session_bus.h"

#include <vector>

namespace quorvin::test {

class FakeSessionBus : public SessionBus {
public:
    Claim claim = Claim::Owned;
    BusServer* server = nullptr;
    std::vector<QVariantMap> changes; // every PropertiesChanged, in order
    struct Reclaimed {
        QVariantMap record;
        QString line;
    };
    std::vector<Reclaimed> reclaims;
    BusOutcome runningAnswer{BusOutcome::Status::NoProgram, {}};
    // What the running program's ping gets; the running answer when not set.
    std::optional<BusOutcome> pingAnswer;
    int pingAsked = 0;
    std::vector<std::optional<QString>> freeNowAsked;
    int showAsked = 0;

    Claim claimName() override { return claim; }
    bool serve(BusServer& s) override {
        server = &s;
        return true;
    }
    void announceChanged(const QVariantMap& changed) override { changes.push_back(changed); }
    void announceReclaimed(const QVariantMap& record, const QString& line) override {
        reclaims.push_back({record, line});
    }
    BusOutcome pingRunning() override {
        ++pingAsked;
        return pingAnswer.value_or(runningAnswer);
    }
    BusOutcome showRunning() override {
        ++showAsked;
        return runningAnswer;
    }
    BusOutcome freeNowRunning(const std::optional<QString>& amountMB) override {
        freeNowAsked.push_back(amountMB);
        return runningAnswer;
    }

    // Calls FreeNow (or FreeNowAmount) on the served object; every reply it gave.
    std::vector<BusOutcome> callFreeNow(const std::optional<QString>& amountMB = std::nullopt) {
        std::vector<BusOutcome> replies;
        server->freeNow(amountMB, [&replies](const BusOutcome& o) { replies.push_back(o); });
        return replies;
    }
};

} // namespace quorvin::test
