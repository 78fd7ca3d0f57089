/*
 * Sends each notification as an asynchronous Notify call and handles the reply later, when the
 * event loop delivers it. The id from a successful reply is kept and sent with the next call, so
 * that the new bubble takes the old one's place.
 */
#include "platform/linux/dbus_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace quorvin {

DBusNotifications::DBusNotifications() = default;

DBusNotifications::DBusNotifications(QDBusConnection bus) : bus_(std::move(bus)) {}

DBusNotifications::~DBusNotifications() = default;

void DBusNotifications::notify(const QString& summary, const QString& body,
                               std::function<void()> onNoService) {
    if (!bus_)
        bus_ = QDBusConnection::sessionBus();
    // Here onNoService runs before notify returns; after a failed call it runs later, from the
    // reply handler.
    if (!bus_->isConnected()) {
        if (onNoService)
            onNoService();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    // Lets the desktop group the bubbles under the program's launcher.
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("velto-quorvin"));
    // A report, not an alarm.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(0));
    // A replaces id of 0 asks for a new bubble, the empty list offers no actions, and -1 leaves
    // the display time to the service.
    call << QString::fromLatin1(kAppName) << replacesId_ << QString::fromLatin1(kIconName)
         << summary << body << QStringList() << hints << qint32(-1);

    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call, kCallTimeoutMs), &context_);
    // With context_ as receiver, the handler cannot run once this object is gone, which its
    // captured this relies on.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_,
                     [this, onNoService = std::move(onNoService)](QDBusPendingCallWatcher* w) {
                         const QDBusPendingReply<uint> reply = *w;
                         w->deleteLater();
                         if (reply.isError()) {
                             if (onNoService)
                                 onNoService();
                             return;
                         }
                         replacesId_ = reply.value();
                     });
}

} // namespace quorvin
