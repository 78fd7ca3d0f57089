#pragma once
// The desktop session's message bus. One program per session owns the program's well-known name
// and serves its object there; any other start finds that program by the name and talks to it.
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace quorvin {

// The result of a call: its text (a reply's or an error's message) and how it went.
struct BusOutcome {
    enum class Status {
        Ok,
        Partial,   // the reclaim ran and gave back only a part of what was asked (the report line)
        Nothing,   // the reclaim ran and gave back nothing of what was asked (the report line)
        Failed,    // the call ran and failed (the message says why)
        Invalid,   // the call's arguments were refused before anything ran
        NoProgram, // nobody owns the name (or it went away)
        NoAnswer,  // the owner did not answer the call
    };
    Status status = Status::Ok;
    QString text;
};

// What the program serves on the bus; the session bus calls it from the event loop.
class BusServer {
public:
    virtual ~BusServer() = default;
    using Reply = std::function<void(const BusOutcome&)>;
    // Reclaims as a click on the button would, with the window's target or, when given, an amount
    // in megabytes ("12.5"), by the chosen method. Calls reply once: with the report line when
    // the reclaim ended (Ok, Partial or Nothing), or with the error's message when it failed,
    // before the program's own error box opens; the reply may come later, from the event loop.
    virtual void freeNow(const std::optional<QString>& amountMB, const Reply& reply) = 0;
    // Restores and raises the main window; Failed while the program is ending, when there is no
    // window left to show.
    virtual BusOutcome show() = 0;
    // The read-only properties by name: AvailableKiB, TotalKiB (qint64), Percent (int),
    // TargetFreeRam, AutoRecoverLevel, AutoRecoverTimer (texts as the window shows them).
    virtual QVariantMap properties() const = 0;
};

class SessionBus {
public:
    virtual ~SessionBus() = default;

    enum class Claim {
        Owned,         // this process holds the name now
        HeldByAnother, // another process holds it
        NoBus,         // no session bus to be found
    };
    // Tries to own the well-known name, without queueing for it.
    virtual Claim claimName() = 0;
    // Exports the server's object under the program's path. False when it could not be exported.
    virtual bool serve(BusServer& server) = 0;
    // PropertiesChanged with the properties whose values changed, and their new values.
    virtual void announceChanged(const QVariantMap& changed) = 0;
    // The Reclaimed signal: a reclaim's figures by name and its report line.
    virtual void announceReclaimed(const QVariantMap& record, const QString& line) = 0;

    // Whether the program that owns the name answers at all, within a few seconds: a program that
    // does not is not asked to do anything (NoAnswer). Ok when it read one of its properties.
    virtual BusOutcome pingRunning() = 0;
    // Asks the program that owns the name to show its window.
    virtual BusOutcome showRunning() = 0;
    // Asks the program that owns the name to reclaim, and waits for it to finish.
    virtual BusOutcome freeNowRunning(const std::optional<QString>& amountMB) = 0;
};

} // namespace quorvin
