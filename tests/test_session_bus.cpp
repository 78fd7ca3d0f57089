// The program's object on a private session bus, as another program there sees it.
#include "platform/bus_names.h"
#include "platform/linux/dbus_session_bus.h"
#include "support/private_bus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QTest>
#include <gtest/gtest.h>

using namespace quorvin;
using quorvin::test::PrivateBus;

namespace {

// Serves a small set of figures on a private bus and reads them back through a second connection,
// as a foreign program would. Server is the program's side and answers from a map that the test
// can change at any time. The test claims the name, serves the object and then sends its calls
// through ask(), which keeps the event loop running because the same thread has to answer them.
class Server : public BusServer {
public:
    QVariantMap figures;
    void freeNow(const std::optional<QString>&, const Reply& reply) override {
        reply({BusOutcome::Status::Ok, QStringLiteral("freed")});
    }
    BusOutcome show() override { return {}; }
    // Returns the map as it is at the time of the call, so a figure removed after serve() is gone
    // from the next read.
    QVariantMap properties() const override { return figures; }
};

// Calls the program's object from a connection of its own; the object's thread (this one) goes
// on handling events meanwhile.
QDBusMessage ask(const QDBusConnection& from, const QString& interface, const QString& method,
                 const QVariantList& arguments) {
    // The interface is a parameter because the calls go to the standard D-Bus interfaces on this
    // object, not to the program's own.
    QDBusMessage message = QDBusMessage::createMethodCall(
        QLatin1String(bus::kService), QLatin1String(bus::kPath), interface, method);
    message.setArguments(arguments);
    const QDBusPendingCall pending = from.asyncCall(message, 10'000);
    // The wait is longer than the call's own 10 s limit, so an unanswered call ends as an error
    // reply before the wait gives up. A blocking call here would stop this thread from ever
    // answering it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 15'000));
    return pending.reply();
}

const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kInterface = QLatin1String(bus::kInterface);

TEST(SessionBusObject, EveryPropertyIsReadableAndDescribedThePressureFiguresAmongThem) {
    // Declared first so that it is destroyed last, after the connections that use it.
    const PrivateBus daemon;
    DBusSessionBus bus(daemon.address().toLocal8Bit());
    // Later calls are addressed to this name, so there is no point in going on without it.
    ASSERT_EQ(bus.claimName(), SessionBus::Claim::Owned);
    Server server;
    // Holds integers, a string and fractions, but only five of the eight properties described
    // further down.
    server.figures = {{QStringLiteral("AvailableKiB"), qlonglong{2'000'000}},
                      {QStringLiteral("Percent"), 25},
                      {QStringLiteral("TargetFreeRam"), QStringLiteral("12.5")},
                      {QStringLiteral("PressureSome"), 1.25},
                      {QStringLiteral("PressureFull"), 0.5}};
    ASSERT_TRUE(bus.serve(server));
    const QDBusConnection peer = daemon.connect(QStringLiteral("peer"));

    for (auto it = server.figures.cbegin(); it != server.figures.cend(); ++it) {
        const QDBusMessage got =
            ask(peer, kProperties, QStringLiteral("Get"), {kInterface, it.key()});
        ASSERT_EQ(got.type(), QDBusMessage::ReplyMessage)
            << it.key().toStdString() << ": " << got.errorMessage().toStdString();
        // Get wraps its result in a D-Bus variant, which has to be unwrapped before the values can
        // be compared.
        EXPECT_EQ(got.arguments().value(0).value<QDBusVariant>().variant(), it.value())
            << it.key().toStdString();
    }
    const QDBusMessage all = ask(peer, kProperties, QStringLiteral("GetAll"), {kInterface});
    ASSERT_EQ(all.type(), QDBusMessage::ReplyMessage) << all.errorMessage().toStdString();
    // The map arrives still in its wire form, and qdbus_cast turns it into a QVariantMap.
    const QVariantMap values = qdbus_cast<QVariantMap>(all.arguments().value(0));
    // Both key lists are sorted, so this compares the sets: GetAll leaves out what has no value
    // and adds nothing.
    EXPECT_EQ(values.keys(), server.figures.keys());

    const QDBusMessage xml = ask(peer, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                 QStringLiteral("Introspect"), {});
    const QString text = xml.arguments().value(0).toString();
    // TotalKiB and the two AutoRecover names have no value in this test, so the description must
    // not depend on which figures are present.
    for (const char* name :
         {"AvailableKiB", "TotalKiB", "Percent", "TargetFreeRam", "AutoRecoverLevel",
          "AutoRecoverTimer", "PressureSome", "PressureFull"})
        EXPECT_TRUE(text.contains(QStringLiteral("<property name=\"%1\"").arg(QLatin1String(name))))
            << name;
    EXPECT_TRUE(text.contains(QLatin1String("<signal name=\"Reclaimed\">")));

    // Where the kernel keeps no pressure figures they are absent, never 0, and the read says why.
    server.figures.remove(QStringLiteral("PressureSome"));
    const QDBusMessage absent =
        ask(peer, kProperties, QStringLiteral("Get"), {kInterface, QStringLiteral("PressureSome")});
    EXPECT_EQ(absent.errorName(), QLatin1String("org.freedesktop.DBus.Error.UnknownProperty"));
    // The search is case-sensitive, so the name PressureSome alone would not satisfy it; the
    // message has to speak of pressure in words.
    EXPECT_TRUE(absent.errorMessage().contains(QLatin1String("pressure")));
    // Nothing can be set.
    const QDBusMessage set =
        ask(peer, kProperties, QStringLiteral("Set"),
            {kInterface, QStringLiteral("Percent"), QVariant::fromValue(QDBusVariant(3))});
    // Percent exists and can be read, so the refusal must be about writing, not about an unknown
    // name.
    EXPECT_EQ(set.errorName(), QLatin1String("org.freedesktop.DBus.Error.PropertyReadOnly"));
}

} // namespace
