/*
 * Takes bus calls on the connection's thread, refuses those the object does not accept and passes
 * the rest to the receiver's thread in bounded number. handleMessage lets answeredHere judge
 * interface, member and signature, then adds the call to the waiting totals and posts it to the
 * handler as a GateCall. A reply, or the end of the last reference, takes it off the totals and
 * sends the message back to the gate's thread to be freed. Gate and calls share one block under a
 * mutex, so either may outlive the other.
 */
#include "platform/linux/bus_gate.h"

#include "platform/bus_names.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QThread>

namespace quorvin {

namespace {

const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");

// The properties the object has, whether or not they hold a value now.
const QStringList kPropertyNames{
    QStringLiteral("AvailableKiB"),     QStringLiteral("TotalKiB"),
    QStringLiteral("Percent"),          QStringLiteral("TargetFreeRam"),
    QStringLiteral("AutoRecoverLevel"), QStringLiteral("AutoRecoverTimer"),
    QStringLiteral("PressureSome"),     QStringLiteral("PressureFull"),
};

// Interfaces only, with no node element around them. The program's own methods and properties are
// listed again in kMethods and kPropertyNames, so a change here needs the same change there.
const char kIntrospection[] = R"(  <interface name="org.veltoquorvin.Quorvin">
    <method name="FreeNow">
      <arg name="line" type="s" direction="out"/>
    </method>
    <method name="FreeNowAmount">
      <arg name="megabytes" type="s" direction="in"/>
      <arg name="line" type="s" direction="out"/>
    </method>
    <method name="Show"/>
    <signal name="Reclaimed">
      <arg name="record" type="a{sv}"/>
      <arg name="line" type="s"/>
    </signal>
    <property name="AvailableKiB" type="x" access="read"/>
    <property name="TotalKiB" type="x" access="read"/>
    <property name="Percent" type="i" access="read"/>
    <property name="TargetFreeRam" type="s" access="read"/>
    <property name="AutoRecoverLevel" type="s" access="read"/>
    <property name="AutoRecoverTimer" type="s" access="read"/>
    <property name="PressureSome" type="d" access="read"/>
    <property name="PressureFull" type="d" access="read"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="values" type="a{sv}" direction="out"/>
    </method>
    <method name="Set">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="in"/>
    </method>
    <signal name="PropertiesChanged">
      <arg name="interface_name" type="s"/>
      <arg name="changed_properties" type="a{sv}"/>
      <arg name="invalidated_properties" type="as"/>
    </signal>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect">
      <arg name="xml_data" type="s" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Peer">
    <method name="Ping"/>
    <method name="GetMachineId">
      <arg name="machine_uuid" type="s" direction="out"/>
    </method>
  </interface>
)";

// What a call holds while it waits: its texts twice (as the message carries them and as read
// out of it), and a little for the rest.
qint64 heldBytes(const QDBusMessage& message) {
    // Three bytes a character stand for two in a QString and one in the message, for ASCII text:
    // an argument of 1000 characters counts 16 + 3000 = 3016. Other types count a flat 16, but the
    // calls answeredHere lets through carry only strings.
    qint64 bytes = 512 + 3 * (message.service().size() + message.path().size() +
                              message.interface().size() + message.member().size());
    for (const QVariant& argument : message.arguments())
        bytes +=
            16 + (argument.typeId() == QMetaType::QString ? 3 * argument.toString().size() : 0);
    return bytes;
}

void sendError(const QDBusConnection& connection, const QDBusMessage& message,
               QDBusError::ErrorType type, const QString& text) {
    if (message.isReplyRequired())
        connection.send(message.createErrorReply(type, text));
}

} // namespace

// Held by the gate and by each GateCall. The mutex covers receiver, handler, gate and waiting,
// which change while both threads use them; bounds is set once in make().
struct GateCall::Shared {
    std::mutex mutex;
    QObject* receiver = nullptr; // none once closed
    BusGate::Handler handler;
    BusGate* gate = nullptr; // none once it has gone
    GateBounds bounds{0, 0};
    GateBounds waiting{0, 0};
};

GateCall::GateCall(std::shared_ptr<Shared> shared, QDBusMessage message, QDBusConnection connection,
                   qint64 bytes)
    : shared_(std::move(shared)), message_(std::move(message)), connection_(std::move(connection)),
      bytes_(bytes) {}

GateCall::~GateCall() {
    release();
}

// Only the first reply is sent. The call counts as waiting until then, and release() may move the
// message away, so whatever is needed from message() has to be read before.
void GateCall::reply(const QDBusMessage& answer) {
    if (!released_ && message_.isReplyRequired())
        connection_.send(answer);
    release();
}

void GateCall::replyError(const QString& name, const QString& text) {
    reply(message_.createErrorReply(name, text));
}

void GateCall::release() {
    // The destructor comes here again after a reply; without this test the totals would be lowered
    // twice.
    if (released_)
        return;
    released_ = true;
    // Held until the message is posted: ~BusGate clears the gate pointer under the same mutex, so
    // the gate cannot go between the test and the post.
    const std::lock_guard lock(shared_->mutex);
    shared_->waiting.calls -= 1;
    shared_->waiting.bytes -= bytes_;
    // Freed where libdbus may start reading again: a message freed on another thread than the
    // connection's could leave the connection deaf for good, had libdbus stopped reading.
    if (shared_->gate)
        QMetaObject::invokeMethod(
            shared_->gate, [message = std::move(message_)] { (void)message; },
            Qt::QueuedConnection);
}

BusGate::BusGate(std::shared_ptr<GateCall::Shared> shared) : shared_(std::move(shared)) {}

BusGate* BusGate::make(const QDBusConnection& connection, QObject* receiver, Handler handler,
                       GateBounds bounds) {
    auto shared = std::make_shared<GateCall::Shared>();
    shared->receiver = receiver;
    shared->handler = std::move(handler);
    shared->bounds = bounds;
    // Made without a parent, which moveToThread requires. If the connection has no interface
    // object, the gate stays on the calling thread.
    auto* gate = new BusGate(shared);
    shared->gate = gate;
    // The connection's own objects live on QtDBus's thread, which reads the connection.
    if (QDBusConnectionInterface* own = connection.interface(); own && own->thread())
        gate->moveToThread(own->thread());
    return gate;
}

BusGate::~BusGate() {
    const std::lock_guard lock(shared_->mutex);
    shared_->gate = nullptr;
}

void BusGate::close() {
    {
        // The lock ends with this block: the gate's thread may be waiting for it in handleMessage,
        // and the blocking call below would then never return. Calls already queued find an empty
        // handler and are dropped.
        const std::lock_guard lock(shared_->mutex);
        shared_->receiver = nullptr;
        shared_->handler = {};
    }
    // QtDBus hears of a registered object's end through a blocking call to its own thread, which
    // would wait for itself there: the gate comes back to this thread to end.
    if (thread() != QThread::currentThread()) {
        // An object can be moved away only by the thread it lives on, so the move runs there while
        // this thread waits.
        QThread* here = QThread::currentThread();
        QMetaObject::invokeMethod(
            this, [this, here] { moveToThread(here); }, Qt::BlockingQueuedConnection);
    }
    delete this;
}

GateBounds BusGate::waiting() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->waiting;
}

QString BusGate::introspect(const QString&) const {
    return QLatin1String(kIntrospection);
}

// False means the window has to answer; true means the call is finished, even where no reply was
// wanted and nothing was sent.
bool BusGate::answeredHere(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString interface = message.interface();
    const QString member = message.member();
    const QString signature = message.signature();
    const QString ours = QLatin1String(bus::kInterface);
    // D-Bus lets a call leave out its interface, so the member name must do. This comes before the
    // program's own interface, whose branch also takes an empty one and would refuse "Get" as
    // unknown.
    const bool properties = interface == kProperties ||
                            (interface.isEmpty() &&
                             (member == QLatin1String("Get") || member == QLatin1String("GetAll") ||
                              member == QLatin1String("Set")));
    if (properties) {
        const QVariantList arguments = message.arguments();
        // Sends the error itself when the interface is another one. Get and GetAll therefore
        // return the opposite: a good name gives false and goes to the window, a bad one has been
        // answered.
        const auto propertiesOf = [&](const QString& name) {
            if (name.isEmpty() || name == ours)
                return true;
            sendError(connection, message, QDBusError::UnknownInterface,
                      QStringLiteral("No such interface '%1'").arg(name.left(80)));
            return false;
        };
        if (member == QLatin1String("Get") && signature == QLatin1String("ss"))
            return !propertiesOf(arguments.value(0).toString());
        if (member == QLatin1String("GetAll") && signature == QLatin1String("s"))
            return !propertiesOf(arguments.value(0).toString());
        // Set never reaches the window: it ends in an error whichever interface and property it
        // names.
        if (member == QLatin1String("Set") && signature == QLatin1String("ssv")) {
            if (propertiesOf(arguments.value(0).toString())) {
                const QString name = arguments.value(1).toString();
                if (kPropertyNames.contains(name))
                    sendError(connection, message, QDBusError::PropertyReadOnly,
                              QStringLiteral("%1 is read-only").arg(name));
                else
                    sendError(connection, message, QDBusError::UnknownProperty,
                              QStringLiteral("No such property '%1'").arg(name.left(80)));
            }
            return true;
        }
        sendError(connection, message, QDBusError::UnknownMethod,
                  QStringLiteral("No such method '%1' (signature '%2') in %3")
                      .arg(member, signature.left(80), kProperties));
        return true;
    }
    if (interface.isEmpty() || interface == ours) {
        struct Method {
            const char* name;
            const char* signature;
            const char* takes;
        };
        static const Method kMethods[] = {
            {"FreeNow", "", "no arguments"},
            {"FreeNowAmount", "s", "one text, the megabytes"},
            {"Show", "", "no arguments"},
        };
        for (const Method& m : kMethods) {
            if (member != QLatin1String(m.name))
                continue;
            // The exact match lets the handler count on the arguments' number and types.
            // FreeNowAmount sent with an integer is told "FreeNowAmount takes one text, the
            // megabytes".
            if (signature == QLatin1String(m.signature))
                return false;
            sendError(connection, message, QDBusError::InvalidArgs,
                      QStringLiteral("%1 takes %2").arg(member, QLatin1String(m.takes)));
            return true;
        }
        sendError(connection, message, QDBusError::UnknownMethod,
                  QStringLiteral("No such method '%1' (signature '%2') in %3")
                      .arg(member.left(80), signature.left(80), ours));
        return true;
    }
    sendError(connection, message, QDBusError::UnknownInterface,
              QStringLiteral("No such interface '%1'").arg(interface.left(80)));
    return true;
}

bool BusGate::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // QtDBus answers from introspect().
    if ((message.interface().isEmpty() || message.interface() == kIntrospectable) &&
        message.member() == QLatin1String("Introspect"))
        return false;
    if (answeredHere(message, connection))
        return true;
    const qint64 bytes = heldBytes(message);
    std::unique_lock lock(shared_->mutex);
    if (!shared_->receiver) {
        lock.unlock();
        sendError(connection, message, QDBusError::UnknownObject,
                  QStringLiteral("Velto Quorvin is closing"));
        return true;
    }
    GateBounds& waiting = shared_->waiting;
    // A call may fill a bound exactly: with 64 allowed, the 64th passes (63 + 1) and the next is
    // refused (64 + 1). One larger than the whole byte bound is refused even when nothing waits.
    if (waiting.calls + 1 > shared_->bounds.calls ||
        waiting.bytes + bytes > shared_->bounds.bytes) {
        const int calls = waiting.calls;
        lock.unlock();
        sendError(connection, message, QDBusError::LimitsExceeded,
                  QStringLiteral("Velto Quorvin is busy: %1 calls wait for it; try again later")
                      .arg(calls));
        return true;
    }
    waiting.calls += 1;
    waiting.bytes += bytes;
    std::shared_ptr<GateCall> call(new GateCall(shared_, message, connection, bytes));
    // Posted with the lock held, so close() cannot clear the receiver in between. The posted
    // function takes the same mutex first, so it cannot let go of the call before the local
    // reference here is gone; were that the last one, its release() would lock a mutex this thread
    // holds.
    QMetaObject::invokeMethod(
        shared_->receiver,
        [shared = shared_, call]() mutable {
            Handler handler;
            {
                // Copied so that the handler runs without the lock: a reply inside it calls
                // release(), which takes this mutex.
                const std::lock_guard held(shared->mutex);
                handler = shared->handler;
            }
            if (handler)
                handler(std::move(call));
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace quorvin
