#include "platform/linux/dbus_session_bus.h"

#include "platform/bus_names.h"
#include "platform/linux/bus_address.h"
#include "platform/linux/bus_gate.h"
#include "platform/linux/libdbus.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusSignature>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QThread>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace quorvin {

namespace {

const QString kService = QLatin1String(bus::kService);
const QString kPath = QLatin1String(bus::kPath);
const QString kInterface = QLatin1String(bus::kInterface);
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// A program that answers at all reads a property at once: a few seconds tell a hung one.
constexpr int kPingTimeoutMs = 5'000;
// Showing a window is quick.
constexpr int kShowTimeoutMs = 10'000;
// A reclaim of many gigabytes on a machine that has to page out can take minutes; meanwhile the
// program is asked this often whether it still answers.
constexpr int kFreeNowTimeoutMs = 30 * 60'000;
constexpr int kStillThereEveryMs = 1'000;
// How often a serving connection is checked, and made again when it was lost or never made.
constexpr int kWatchMs = 5'000;
// How long a bus checked in the background may take to answer; how long a check just started is
// waited for before the window goes on.
constexpr int kRetryAnswerMs = 25'000;
constexpr int kRetryWaitMs = 100;
// How long a program that owns the name may take to serve its object.
constexpr int kStartingMs = 10'000;
// The bus daemon itself answers at once.
constexpr int kBusAnswersMs = 2'000;

// The program's calls are a few bytes. A message larger than this ends the connection (libdbus
// drops a connection that sends it more than it takes), and the watchdog makes a new one.
constexpr long kMostMessageBytes = 1 << 20;
// What libdbus may hold of messages read and not yet freed before it stops reading. The gate
// frees what it refuses at once and bounds what waits for the window far below this, so the
// connection pauses only while the gate's own thread catches up.
constexpr long kMostHeldBytes = 16L << 20;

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

// Whether the bus still knows an owner of the program's name. Where the bus does not say, the
// name counts as held.
bool nameHeld(const QDBusConnection& connection) {
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << kService;
    const QDBusMessage reply = connection.call(ask, QDBus::Block, kBusAnswersMs);
    return reply.type() != QDBusMessage::ReplyMessage || reply.arguments().value(0).toBool();
}

QDBusMessage methodCall(const QString& interface, const QString& method,
                        const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    message.setArguments(arguments);
    // Nothing is started for the name: only a program already running answers.
    message.setAutoStartService(false);
    return message;
}

// What a reply to one of the program's calls says.
BusOutcome outcomeOf(const QDBusConnection& connection, const QDBusMessage& reply) {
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

BusOutcome call(const QDBusConnection& connection, const QString& interface, const QString& method,
                const QVariantList& arguments, int timeoutMs) {
    if (!connection.isConnected())
        return {BusOutcome::Status::NoProgram, {}};
    const QDBusMessage message = methodCall(interface, method, arguments);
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
    return outcomeOf(connection, reply);
}

// Says a text on stderr the first time only.
void sayOnce(bool& said, const QString& text) {
    if (said)
        return;
    said = true;
    std::fprintf(stderr, "quorvin: %s\n", text.toLocal8Bit().constData());
}

} // namespace

// A check of the bus in the background: the thread that makes it and the watchdog share it.
struct DBusSessionBus::Check {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<bool> answered;
    QByteArray address;
};

// A connection of its own, closed before the application object goes: QtDBus's shared one would
// still deliver messages on its thread while the program ends, into types already gone.
DBusSessionBus::DBusSessionBus(std::optional<QByteArray> address)
    : address_(std::move(address)), connection_(connect()) {}

QDBusConnection DBusSessionBus::connect() {
    const QString name = registeredTypes(QStringLiteral("quorvin-session-%1").arg(++connections_));
    if (!address_)
        return QDBusConnection(name); // not connected
    QDBusConnection connection =
        QDBusConnection::connectToBus(QString::fromLocal8Bit(*address_), name);
    if (connection.isConnected())
        libdbus::limitConnection(connection.internalPointer(), kMostMessageBytes, kMostHeldBytes);
    return connection;
}

DBusSessionBus::~DBusSessionBus() {
    watchdog_.reset();
    if (gate_) {
        connection_.unregisterObject(kPath);
        gate_->close();
    }
    receiver_.reset();
    QDBusConnection::disconnectFromBus(connection_.name());
}

bool DBusSessionBus::exportObject() {
    if (!gate_)
        gate_ = BusGate::make(connection_, receiver_.get(),
                              [this](const std::shared_ptr<GateCall>& c) { serveCall(c); });
    return connection_.registerVirtualObject(kPath, gate_, QDBusConnection::SingleNode);
}

void DBusSessionBus::watch() {
    if (connection_.isConnected())
        return;
    // Lost (a message larger than the connection takes: libdbus ends the connection; the bus
    // daemon went away) or never made (no bus answered at the start). The bus is checked on a
    // thread of its own, so that one that does not answer holds nothing here. One that answers
    // does so in a moment: a check just started is waited for briefly, so that a lost connection
    // is made again in the same round; a longer one is looked at in later rounds.
    int waitMs = 0;
    if (!check_) {
        waitMs = kRetryWaitMs;
        const std::optional<QByteArray> address = sessionBusAddress();
        if (!address)
            return;
        check_ = std::make_shared<Check>();
        check_->address = *address;
        std::thread([check = check_] {
            const bool answered = busAnswers(check->address, kRetryAnswerMs);
            const std::lock_guard lock(check->mutex);
            check->answered = answered;
            check->done.notify_all();
        }).detach();
    }
    std::optional<bool> answered;
    {
        std::unique_lock lock(check_->mutex);
        check_->done.wait_for(lock, std::chrono::milliseconds(waitMs),
                              [this] { return check_->answered.has_value(); });
        answered = check_->answered;
    }
    if (!answered)
        return; // still under way: looked at again at the next round
    const QByteArray address = check_->address;
    check_.reset();
    if (!*answered)
        return;
    if (gate_)
        connection_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(connection_.name());
    address_ = address;
    connection_ = connect();
    if (!connection_.isConnected() || !connection_.interface())
        return;
    // A program that took the name meanwhile keeps it; this one waits in the queue for it, and
    // the bus hands it over when that one ends.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> claim =
        connection_.interface()->registerService(kService, QDBusConnectionInterface::QueueService,
                                                 QDBusConnectionInterface::DontAllowReplacement);
    if (!claim.isValid())
        sayOnce(saidRefused_, QStringLiteral("the session bus refused the name %1 (%2); this "
                                             "program serves its object without it")
                                  .arg(kService, claim.error().message()));
    else if (claim.value() == QDBusConnectionInterface::ServiceQueued)
        sayOnce(saidQueued_, QStringLiteral("another program took the name %1 while this one "
                                            "was off the bus; this one waits for it")
                                 .arg(kService));
    if (!exportObject())
        sayOnce(saidNotServed_, QStringLiteral("the object %1 could not be served again on the "
                                               "session bus: %2")
                                    .arg(kPath, connection_.lastError().message()));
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
    if (server_)
        return true;
    server_ = &server;
    receiver_ = std::make_unique<QObject>();
    if (connection_.isConnected() && !exportObject()) {
        sayOnce(saidNotServed_,
                QStringLiteral("the object %1 could not be served on the session bus: %2")
                    .arg(kPath, connection_.lastError().message()));
        return false;
    }
    watchdog_ = std::make_unique<QTimer>();
    watchdog_->setTimerType(Qt::VeryCoarseTimer);
    QObject::connect(watchdog_.get(), &QTimer::timeout, [this] { watch(); });
    watchdog_->start(kWatchMs);
    return true;
}

void DBusSessionBus::serveCall(const std::shared_ptr<GateCall>& call) {
    const QDBusMessage& message = call->message();
    const QString member = message.member();
    if (message.interface() == kProperties || member == QLatin1String("Get") ||
        member == QLatin1String("GetAll")) {
        const QVariantMap properties = server_->properties();
        if (member == QLatin1String("GetAll")) {
            call->reply(message.createReply(QVariant::fromValue(properties)));
            return;
        }
        const QString name = message.arguments().value(1).toString();
        const auto it = properties.constFind(name);
        if (it != properties.cend())
            call->reply(message.createReply(QVariant::fromValue(QDBusVariant(*it))));
        else if (name.startsWith(QLatin1String("Pressure")))
            call->replyError(QDBusError::errorString(QDBusError::UnknownProperty),
                             QStringLiteral("%1: the kernel keeps no pressure figures").arg(name));
        else
            call->replyError(QDBusError::errorString(QDBusError::UnknownProperty),
                             QStringLiteral("No such property '%1'").arg(name.left(80)));
        return;
    }
    if (member == QLatin1String("Show")) {
        const BusOutcome shown = server_->show();
        if (shown.status == BusOutcome::Status::Ok)
            call->reply(message.createReply());
        else
            call->replyError(QLatin1String(bus::kFailed), shown.text);
        return;
    }
    std::optional<QString> amount;
    if (member == QLatin1String("FreeNowAmount"))
        amount = message.arguments().value(0).toString();
    // The reply goes out when the reclaim is over, or as soon as it failed: the program's error
    // box may stay open long after.
    server_->freeNow(amount, [call](const BusOutcome& outcome) {
        switch (outcome.status) {
        case BusOutcome::Status::Ok:
            call->reply(call->message().createReply(outcome.text));
            break;
        case BusOutcome::Status::Invalid:
            call->replyError(QDBusError::errorString(QDBusError::InvalidArgs), outcome.text);
            break;
        case BusOutcome::Status::Partial:
            call->replyError(QLatin1String(bus::kPartial), outcome.text);
            break;
        case BusOutcome::Status::Nothing:
            call->replyError(QLatin1String(bus::kNothing), outcome.text);
            break;
        default:
            call->replyError(QLatin1String(bus::kFailed), outcome.text);
            break;
        }
    });
}

void DBusSessionBus::announceChanged(const QVariantMap& changed) {
    if (!gate_ || changed.isEmpty() || !connection_.isConnected())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, kProperties, QStringLiteral("PropertiesChanged"));
    signal << kInterface << changed << QStringList();
    connection_.send(signal);
}

void DBusSessionBus::announceReclaimed(const QVariantMap& record, const QString& line) {
    if (!gate_ || !connection_.isConnected())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Reclaimed"));
    signal << record << line;
    connection_.send(signal);
}

BusOutcome DBusSessionBus::pingRunning() {
    return call(connection_, kProperties, QStringLiteral("Get"),
                {kInterface, QStringLiteral("Percent")}, kPingTimeoutMs);
}

BusOutcome DBusSessionBus::showRunning() {
    return call(connection_, kInterface, QStringLiteral("Show"), {}, kShowTimeoutMs);
}

BusOutcome DBusSessionBus::freeNowRunning(const std::optional<QString>& amountMB) {
    if (!connection_.isConnected())
        return {BusOutcome::Status::NoProgram, {}};
    const QDBusMessage message =
        amountMB ? methodCall(kInterface, QStringLiteral("FreeNowAmount"), {*amountMB})
                 : methodCall(kInterface, QStringLiteral("FreeNow"), {});
    const QDBusPendingCall pending = connection_.asyncCall(message, kFreeNowTimeoutMs);
    // A reclaim may take long, but the program answers meanwhile (the kernel's runs on a worker;
    // the ballast holds the window a tenth of a second a gigabyte): one that stops answering is
    // not waited for.
    for (;;) {
        QElapsedTimer waited;
        waited.start();
        while (!pending.isFinished() && waited.elapsed() < kStillThereEveryMs)
            QThread::msleep(20);
        if (pending.isFinished())
            break;
        const BusOutcome ping = pingRunning();
        if (ping.status == BusOutcome::Status::NoAnswer)
            return {BusOutcome::Status::NoAnswer,
                    QStringLiteral("it stopped answering while it was asked to reclaim (%1); it "
                                   "may still reclaim once it answers again")
                        .arg(ping.text)};
    }
    return outcomeOf(connection_, pending.reply());
}

} // namespace quorvin
