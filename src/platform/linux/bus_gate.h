#pragma once
// The program's object on the bus, as its connection's thread sees it. QtDBus reads the
// connection and hands out its calls on a thread of its own, which nothing of the windows ever
// holds; the gate lives there. It answers at once what needs no window (the introspection data,
// a call the object does not have or whose arguments it does not take, a property to set), and
// hands every other call to the window's thread, but only as many calls and bytes as are bounded
// here: what is over the bound is refused at once (LimitsExceeded where a reply is asked for,
// dropped where none is), so a window held for long (an X server that stalls) never gathers
// calls without end. A call handed on counts until its reply has gone, and the message is freed
// on the gate's thread, where libdbus's count of what the connection holds may start it reading
// again.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace quorvin {

// What waits for the window: calls handed on and not yet replied to, and their bytes.
struct GateBounds {
    int calls;
    qint64 bytes;
};
inline constexpr GateBounds kGateBounds{64, 8 << 20};

// A call handed to the window's thread. reply() sends the answer (none where the caller asked
// for none) and lets the call go; a call dropped without a reply lets it go too.
class GateCall {
public:
    ~GateCall();
    GateCall(const GateCall&) = delete;
    GateCall& operator=(const GateCall&) = delete;

    const QDBusMessage& message() const { return message_; }
    void reply(const QDBusMessage& answer);
    void replyError(const QString& name, const QString& text);

private:
    friend class BusGate;
    struct Shared;
    GateCall(std::shared_ptr<Shared> shared, QDBusMessage message, QDBusConnection connection,
             qint64 bytes);
    void release();

    std::shared_ptr<Shared> shared_;
    QDBusMessage message_;
    QDBusConnection connection_;
    qint64 bytes_;
    bool released_ = false;
};

class BusGate : public QDBusVirtualObject {
    Q_OBJECT
public:
    using Handler = std::function<void(std::shared_ptr<GateCall>)>;
    // Calls go to `handler`, run in the thread of `receiver`. Lives on the thread of
    // `connection`'s own objects from then on; ends with close().
    static BusGate* make(const QDBusConnection& connection, QObject* receiver, Handler handler,
                         GateBounds bounds = kGateBounds);
    // No call goes to the handler any more, and the gate is deleted. Unregister it from its
    // connections first; call from the thread that made it.
    void close();

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

    // What waits for the window now.
    GateBounds waiting() const;

private:
    explicit BusGate(std::shared_ptr<GateCall::Shared> shared);
    ~BusGate() override;
    // Answers at once what needs no window; true when it did.
    static bool answeredHere(const QDBusMessage& message, const QDBusConnection& connection);

    std::shared_ptr<GateCall::Shared> shared_;
};

} // namespace quorvin
