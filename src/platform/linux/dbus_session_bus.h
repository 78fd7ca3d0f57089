#pragma once
// The session bus through QtDBus. The object is served through an adaptor, so the bus's own
// introspection describes its methods, properties and signal.
#include "platform/session_bus.h"

#include <QDBusConnection>
#include <QObject>
#include <QTimer>
#include <memory>

namespace quorvin {

class QuorvinAdaptor;

class DBusSessionBus : public SessionBus {
public:
    // Connects to the session bus settleSessionBus() chose; the application object must exist and
    // outlive this. Once serving, a lost connection is made again within a few seconds.
    DBusSessionBus();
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
    void watch();

    int connections_ = 0;
    QDBusConnection connection_;
    std::unique_ptr<QObject> object_; // what the adaptor hangs on, once served
    QuorvinAdaptor* adaptor_ = nullptr;
    std::unique_ptr<QTimer> watchdog_;
};

} // namespace quorvin
