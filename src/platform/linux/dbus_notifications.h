#pragma once
// Notifications through the freedesktop notification service (org.freedesktop.Notifications on
// the session bus), as every Linux desktop provides it. Calls are asynchronous, so a slow or
// hung service never holds up the window; an error reply, a missing service or no session bus at
// all counts as no service.
#include "platform/notifications.h"

#include <QDBusConnection>
#include <QObject>

namespace quorvin {

class DBusNotifications : public Notifications {
public:
    // The service's app name and icon name the bubbles carry.
    static constexpr const char* kAppName = "Velto Quorvin";
    static constexpr const char* kIconName = "velto-quorvin";
    // How long a call may wait for the service before it counts as not answering.
    static constexpr int kCallTimeoutMs = 5000;

    explicit DBusNotifications(QDBusConnection bus = QDBusConnection::sessionBus());
    ~DBusNotifications() override;

    void notify(const QString& summary, const QString& body,
                std::function<void()> onNoService) override;

private:
    QDBusConnection bus_;
    QObject context_;     // owns the calls under way, so none outlives this object
    uint replacesId_ = 0; // the bubble shown last, replaced by the next one
};

} // namespace quorvin
