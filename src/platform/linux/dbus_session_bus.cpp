#include "platform/linux/dbus_session_bus.h"

#include "platform/bus_names.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusSignature>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <dlfcn.h>

namespace quorvin {

namespace {

const QString kService = QLatin1String(bus::kService);
const QString kPath = QLatin1String(bus::kPath);
const QString kInterface = QLatin1String(bus::kInterface);

// Showing a window is quick; a reclaim of many gigabytes on a machine that has to page out can
// take minutes.
// A program that answers at all reads a property at once: a few seconds tell a hung one.
constexpr int kPingTimeoutMs = 5'000;
constexpr int kShowTimeoutMs = 10'000;
constexpr int kFreeNowTimeoutMs = 30 * 60'000;
// How often a serving connection is checked, and made again when it was lost.
constexpr int kWatchMs = 5'000;
// How long a program that owns the name may take to serve its object.
constexpr int kStartingMs = 10'000;
// The bus daemon itself answers at once.
constexpr int kBusAnswersMs = 2'000;

// QtDBus registers its own types lazily, and its bus thread can meet a message before they are
// registered ("Trying to construct an instance of an invalid type" on stderr, a reply that cannot
// be read). Registering them before the first connection closes that window.
QString registeredTypes(QString name) {
    qRegisterMetaType<QDBusArgument>();
    qRegisterMetaType<QDBusMessage>();
    qRegisterMetaType<QDBusError>();
    qRegisterMetaType<QDBusObjectPath>();
    qRegisterMetaType<QDBusSignature>();
    qRegisterMetaType<QDBusVariant>();
    qRegisterMetaType<QDBusUnixFileDescriptor>();
    qRegisterMetaType<QList<QDBusObjectPath>>();
    qRegisterMetaType<QList<QDBusSignature>>();
    qRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
    return name;
}

// The program's calls are a few bytes. A message larger than this ends the connection (libdbus
// drops a connection that sends it more than it takes), and the watchdog makes a new one.
constexpr long kMostMessageBytes = 1 << 20;
// What may wait unread on the connection. Left at libdbus's 63 MiB, one large message made
// libdbus stop reading until the message was freed, and QtDBus, which frees it on the GUI
// thread, can never start reading again from there: the program went deaf on the bus for good.
constexpr long kMostWaitingBytes = 512L << 20;

// libdbus's own limits on a connection, which QtDBus does not offer: looked up in libdbus, which
// QtDBus has loaded.
void limitMessages(const QDBusConnection& connection) {
    using Setter = void (*)(void*, long);
    static const auto maxMessage =
        reinterpret_cast<Setter>(::dlsym(RTLD_DEFAULT, "dbus_connection_set_max_message_size"));
    static const auto maxReceived =
        reinterpret_cast<Setter>(::dlsym(RTLD_DEFAULT, "dbus_connection_set_max_received_size"));
    void* raw = connection.internalPointer();
    if (!raw || !maxMessage || !maxReceived)
        return;
    maxMessage(raw, kMostMessageBytes);
    maxReceived(raw, kMostWaitingBytes);
}

// Whether the bus still knows an owner of the program's name. Where the bus does not say, the
// name counts as held.
bool nameHeld(QDBusConnection& connection) {
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << kService;
    const QDBusMessage reply = connection.call(ask, QDBus::Block, kBusAnswersMs);
    return reply.type() != QDBusMessage::ReplyMessage || reply.arguments().value(0).toBool();
}

BusOutcome call(QDBusConnection& connection, const QString& interface, const QString& method,
                const QVariantList& arguments, int timeoutMs) {
    if (!connection.isConnected())
        return {BusOutcome::Status::NoProgram, {}};
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    message.setArguments(arguments);
    // Nothing is started for the name: only a program already running answers.
    message.setAutoStartService(false);
    // The program takes its name before it has made its window and object: a call in between
    // finds the name but no object yet, and is tried again for a while.
    QDBusMessage reply;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        reply = connection.call(message, QDBus::Block, timeoutMs);
        if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
            waited.elapsed() > kStartingMs)
            break;
        QThread::msleep(50);
    }
    if (reply.type() == QDBusMessage::ReplyMessage) {
        const QVariantList values = reply.arguments();
        return {BusOutcome::Status::Ok, values.isEmpty() || !values.front().canConvert<QString>()
                                            ? QString()
                                            : values.front().toString()};
    }
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return {BusOutcome::Status::NoProgram, reply.errorMessage()};
    if (name == QLatin1String(bus::kFailed))
        return {BusOutcome::Status::Failed, reply.errorMessage()};
    if (name == QLatin1String(bus::kPartial))
        return {BusOutcome::Status::Partial, reply.errorMessage()};
    if (name == QLatin1String(bus::kNothing))
        return {BusOutcome::Status::Nothing, reply.errorMessage()};
    if (name == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs"))
        return {BusOutcome::Status::Invalid, reply.errorMessage()};
    // The bus says NoReply both for a program that let the time run out and for one that left
    // the bus without replying (it ended while it was asked): only the first still holds the name.
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") && !nameHeld(connection))
        return {BusOutcome::Status::NoProgram, reply.errorMessage()};
    return {BusOutcome::Status::NoAnswer, reply.errorMessage()};
}

} // namespace

// The program's object as the bus sees it.
class QuorvinAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.veltoquorvin.Quorvin")
    Q_PROPERTY(qlonglong AvailableKiB READ availableKiB)
    Q_PROPERTY(qlonglong TotalKiB READ totalKiB)
    Q_PROPERTY(int Percent READ percent)
    Q_PROPERTY(QString TargetFreeRam READ targetFreeRam)
    Q_PROPERTY(QString AutoRecoverLevel READ autoRecoverLevel)
    Q_PROPERTY(QString AutoRecoverTimer READ autoRecoverTimer)
public:
    QuorvinAdaptor(QObject* parent, BusServer& server, const QDBusConnection& connection)
        : QDBusAbstractAdaptor(parent), server_(server), connection_(connection) {}

    // The connection replies go out on, after a new one was made.
    void setConnection(const QDBusConnection& connection) { connection_ = connection; }

    qlonglong availableKiB() const { return value("AvailableKiB").toLongLong(); }
    qlonglong totalKiB() const { return value("TotalKiB").toLongLong(); }
    int percent() const { return value("Percent").toInt(); }
    QString targetFreeRam() const { return value("TargetFreeRam").toString(); }
    QString autoRecoverLevel() const { return value("AutoRecoverLevel").toString(); }
    QString autoRecoverTimer() const { return value("AutoRecoverTimer").toString(); }

public slots:
    // The report line of the reclaim; an error reply with the message when it failed. QtDBus
    // hands a slot that takes the message calls with any arguments: they are refused here.
    QString FreeNow(const QDBusMessage& message) {
        if (refusedArguments(message))
            return {};
        freeNow(std::nullopt, message);
        return {};
    }
    // The same with an amount of its own ("12", "12.5"); the window's amounts stay as they are.
    QString FreeNowAmount(const QString& megabytes, const QDBusMessage& message) {
        freeNow(megabytes, message);
        return {};
    }
    void Show(const QDBusMessage& message) {
        if (refusedArguments(message))
            return;
        const BusOutcome shown = server_.show();
        if (shown.status != BusOutcome::Status::Ok) {
            message.setDelayedReply(true);
            connection_.send(message.createErrorReply(QLatin1String(bus::kFailed), shown.text));
        }
    }

signals:
    void Reclaimed(const QVariantMap& record, const QString& line);

private:
    QVariant value(const char* name) const {
        return server_.properties().value(QLatin1String(name));
    }

    bool refusedArguments(const QDBusMessage& message) {
        if (message.arguments().isEmpty())
            return false;
        message.setDelayedReply(true);
        connection_.send(message.createErrorReply(
            QDBusError::InvalidArgs,
            QStringLiteral("%1 takes no arguments").arg(message.member())));
        return true;
    }

    void freeNow(const std::optional<QString>& amount, const QDBusMessage& message) {
        // The reply goes out when the reclaim is over, or as soon as it failed: the program's
        // error box may stay open long after.
        message.setDelayedReply(true);
        server_.freeNow(amount, [this, message](const BusOutcome& outcome) {
            QDBusMessage reply;
            switch (outcome.status) {
            case BusOutcome::Status::Ok:
                reply = message.createReply(outcome.text);
                break;
            case BusOutcome::Status::Invalid:
                reply = message.createErrorReply(QDBusError::InvalidArgs, outcome.text);
                break;
            case BusOutcome::Status::Partial:
                reply = message.createErrorReply(QLatin1String(bus::kPartial), outcome.text);
                break;
            case BusOutcome::Status::Nothing:
                reply = message.createErrorReply(QLatin1String(bus::kNothing), outcome.text);
                break;
            default:
                reply = message.createErrorReply(QLatin1String(bus::kFailed), outcome.text);
                break;
            }
            connection_.send(reply);
        });
    }

    BusServer& server_;
    QDBusConnection connection_;
};

// A connection of its own, closed before the application object goes: QtDBus's shared one would
// still deliver messages on its thread while the program ends, into types already gone. Only to a
// bus that answers: settleSessionBus() has made the address say none for one that does not.
DBusSessionBus::DBusSessionBus() : connection_(connect()) {}

QDBusConnection DBusSessionBus::connect() {
    const QString name = registeredTypes(QStringLiteral("quorvin-session-%1").arg(++connections_));
    if (qgetenv("DBUS_SESSION_BUS_ADDRESS") == "disabled:")
        return QDBusConnection(name); // not connected
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    limitMessages(connection);
    return connection;
}

DBusSessionBus::~DBusSessionBus() {
    if (object_)
        connection_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(connection_.name());
}

void DBusSessionBus::watch() {
    if (connection_.isConnected())
        return;
    // Lost: a message larger than the connection takes (libdbus ends the connection, and QtDBus
    // never reads from the socket again), or the bus daemon went away. A new connection serves
    // the object again, under the name where nobody else has taken it meanwhile.
    connection_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(connection_.name());
    connection_ = connect();
    if (!connection_.isConnected())
        return;
    claimName();
    connection_.registerObject(kPath, object_.get(), QDBusConnection::ExportAdaptors);
    adaptor_->setConnection(connection_);
}

SessionBus::Claim DBusSessionBus::claimName() {
    if (!connection_.isConnected() || !connection_.interface())
        return Claim::NoBus;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        connection_.interface()->registerService(kService,
                                                 QDBusConnectionInterface::DontQueueService,
                                                 QDBusConnectionInterface::DontAllowReplacement);
    // A bus that does not answer is no bus to share: the program runs on its own.
    if (!reply.isValid())
        return Claim::NoBus;
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? Claim::Owned
                                                                        : Claim::HeldByAnother;
}

bool DBusSessionBus::serve(BusServer& server) {
    if (object_)
        return true;
    auto object = std::make_unique<QObject>();
    auto* adaptor = new QuorvinAdaptor(object.get(), server, connection_);
    if (!connection_.registerObject(kPath, object.get(), QDBusConnection::ExportAdaptors))
        return false;
    object_ = std::move(object);
    adaptor_ = adaptor;
    watchdog_ = std::make_unique<QTimer>();
    watchdog_->setTimerType(Qt::VeryCoarseTimer);
    QObject::connect(watchdog_.get(), &QTimer::timeout, [this] { watch(); });
    watchdog_->start(kWatchMs);
    return true;
}

void DBusSessionBus::announceChanged(const QVariantMap& changed) {
    if (!object_ || changed.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    signal << kInterface << changed << QStringList();
    connection_.send(signal);
}

void DBusSessionBus::announceReclaimed(const QVariantMap& record, const QString& line) {
    if (adaptor_)
        emit adaptor_->Reclaimed(record, line);
}

BusOutcome DBusSessionBus::pingRunning() {
    return call(connection_, QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("Get"), {kInterface, QStringLiteral("Percent")}, kPingTimeoutMs);
}

BusOutcome DBusSessionBus::showRunning() {
    return call(connection_, kInterface, QStringLiteral("Show"), {}, kShowTimeoutMs);
}

BusOutcome DBusSessionBus::freeNowRunning(const std::optional<QString>& amountMB) {
    if (amountMB)
        return call(connection_, kInterface, QStringLiteral("FreeNowAmount"), {*amountMB},
                    kFreeNowTimeoutMs);
    return call(connection_, kInterface, QStringLiteral("FreeNow"), {}, kFreeNowTimeoutMs);
}

} // namespace quorvin

#include "dbus_session_bus.moc"
