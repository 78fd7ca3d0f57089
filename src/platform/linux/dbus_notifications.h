#pragma once
// Notifications through the freedesktop notification service (org.freedesktop.Notifications on
// the session bus), as every Linux desktop provides it. Calls are asynchronous, so a slow or
// hung service never holds up the window; an error reply, a missing service or no session bus at
// all counts as no service.
#include "platform/notifications.h"

#include <QDBusConnection>
#include <QObject>
#include <optional>

namespace quorvin {

class DBusNotifications : public Notifications {
public:
    // The service's app name and icon name the bubbles carry.
    static constexpr const char* kAppName = "Velto Quorvin";
    static constexpr const char* kIconName = "velto-quorvin";
    // How long a call may wait for the service before it counts as not answering.
    static constexpr int kCallTimeoutMs = 5000;

    // On the session bus, reached only when the first notification is sent.
    DBusNotifications();
    explicit DBusNotifications(QDBusConnection bus);
    ~DBusNotifications() override;

    void notify(const QString& summary, const QString& body,
                std::function<void()> onNoService) override;

private:
    std::optional<QDBusConnection> bus_;
    QObject context_;     // owns the calls under way, so none outlives this object
    uint replacesId_ = 0; // the bubble shown last, replaced by the next one
};

} // namespace quorvin
