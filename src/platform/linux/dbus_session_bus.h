#pragma once
// The session bus through QtDBus. The program's object is a gate on QtDBus's own thread
// (bus_gate.h), which bounds what waits for the window and answers the introspection itself.
#include "platform/session_bus.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>

namespace quorvin {

class BusGate;
class GateCall;

class DBusSessionBus : public SessionBus {
public:
    // Connects to the bus at `address` (settleSessionBus()'s choice; nothing: no bus for now).
    // The application object must exist and outlive this. Once serving, a lost connection, or a
    // bus that did not answer at the start, is tried again every few seconds in the background,
    // and the name is queued for where another program has taken it meanwhile.
    explicit DBusSessionBus(std::optional<QByteArray> address);
    ~DBusSessionBus() override;

    Claim claimName() override;
    bool serve(BusServer& server) override;
    void announceChanged(const QVariantMap& changed) override;
    void announceReclaimed(const QVariantMap& record, const QString& line) override;
    BusOutcome pingRunning() override;
    BusOutcome showRunning() override;
    BusOutcome freeNowRunning(const std::optional<QString>& amountMB) override;

private:
    QDBusConnection connect();
    bool exportObject();
    void watch();
    void serveCall(const std::shared_ptr<GateCall>& call);

    std::optional<QByteArray> address_;
    int connections_ = 0;
    QDBusConnection connection_;
    BusServer* server_ = nullptr;
    std::unique_ptr<QObject> receiver_; // where the gate's calls are handled
    BusGate* gate_ = nullptr;           // lives on QtDBus's thread
    std::unique_ptr<QTimer> watchdog_;
    struct Check;
    std::shared_ptr<Check> check_; // a check of the bus under way in the background
    // What went wrong on the way back to the bus, each said once on stderr.
    bool saidRefused_ = false;
    bool saidQueued_ = false;
    bool saidNotServed_ = false;
};

} // namespace quorvin
