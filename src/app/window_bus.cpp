#include "app/window_bus.h"

#include "app/command_line.h"
#include "app/form1.h"
#include "memory/monitor.h"
#include "memory/record_figures.h"

#include <QScopedValueRollback>
#include <algorithm>

namespace quorvin {

namespace {

QString tenthsCaption(const TLabel* whole, const TLabel* tenths) {
    return whole->Caption() + QLatin1Char('.') + tenths->Caption();
}

BusOutcome reclaimOutcome(const ReclaimRecord& record) {
    switch (exitStatus(record)) {
    case kExitAll:
        return {BusOutcome::Status::Ok, reportLine(record)};
    case kExitPart:
        return {BusOutcome::Status::Partial, reportLine(record)};
    default:
        return {BusOutcome::Status::Nothing, reportLine(record)};
    }
}

// A caller's text in a reply, cut short: an error does not send a megabyte back.
QString quoted(const QString& text) {
    constexpr qsizetype kMost = 40;
    return text.size() <= kMost ? text : text.left(kMost) + QStringLiteral("...");
}

} // namespace

WindowBus::WindowBus(TForm1& form, SessionBus& bus, MonotonicClock& clock)
    : QObject(&form), form_(form), bus_(bus), clock_(clock) {
    announced_ = properties();
    connect(&form_, &TForm1::eventHandled, this, &WindowBus::announce);
    connect(&form_, &TForm1::reclaimed, this, [this](const ReclaimRecord& record) {
        bus_.announceReclaimed(recordFigures(record), reportLine(record));
    });
}

QVariantMap WindowBus::properties() const {
    std::int64_t availableKB = form_.lastAvailableKB;
    std::int64_t totalKB = form_.Gauge1->MaxValue();
    // Until the first tick the window shows no figures yet; the bus reads them itself rather
    // than tell zeros.
    if (!form_.lastAvailablePercent) {
        const std::optional<MemoryPages> pages = form_.platform.memory.memManInfo();
        if (pages) {
            availableKB = availableKiBOf(*pages);
            totalKB = totalFigures(*pages).totalKB;
        }
    }
    QVariantMap p{
        {QStringLiteral("AvailableKiB"), qlonglong{availableKB}},
        {QStringLiteral("TotalKiB"), qlonglong{totalKB}},
        {QStringLiteral("Percent"), static_cast<int>(availablePercent(availableKB, totalKB))},
        {QStringLiteral("TargetFreeRam"), tenthsCaption(form_.Label10, form_.Label11)},
        {QStringLiteral("AutoRecoverLevel"), tenthsCaption(form_.Label12, form_.Label14)},
        {QStringLiteral("AutoRecoverTimer"), form_.Label15->Caption()},
    };
    // Absent, never 0, where the kernel keeps no pressure figures.
    if (form_.lastPressure.someAvg10)
        p.insert(QStringLiteral("PressureSome"), *form_.lastPressure.someAvg10);
    if (form_.lastPressure.fullAvg10)
        p.insert(QStringLiteral("PressureFull"), *form_.lastPressure.fullAvg10);
    return p;
}

WindowBus::Inputs WindowBus::inputs() const {
    const std::int64_t totalKB = form_.Gauge1->MaxValue();
    return {availablePercent(form_.lastAvailableKB, totalKB),
            totalKB,
            {form_.Label10->Caption(), form_.Label11->Caption(), form_.Label12->Caption(),
             form_.Label14->Caption(), form_.Label15->Caption()},
            form_.lastPressure.someAvg10,
            form_.lastPressure.fullAvg10};
}

void WindowBus::announce() {
    // Before the first tick the properties are read afresh, and compared in full.
    std::optional<Inputs> in;
    if (form_.lastAvailablePercent) {
        in = inputs();
        if (in == announcedInputs_)
            return;
    }
    const QVariantMap now = properties();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (announced_.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    // The available figure moves by a few KiB nearly every second. On its own it is not
    // announced, which would cost every second whether anyone listens or not; it is read when
    // wanted, and goes along with any other change (the percentage, an amount).
    const QString available = QStringLiteral("AvailableKiB");
    if (changed.isEmpty() || (changed.size() == 1 && changed.contains(available))) {
        announcedInputs_ = in; // all but the available figure is as announced
        return;
    }
    // A percentage at a boundary can flip every second; each message wakes the program's bus
    // thread, the bus and every listener. The figures alone wait; with an amount they go at once.
    static const QStringList figures{available, QStringLiteral("Percent"),
                                     QStringLiteral("TotalKiB"), QStringLiteral("PressureSome"),
                                     QStringLiteral("PressureFull")};
    const bool figuresOnly = std::all_of(changed.keyBegin(), changed.keyEnd(),
                                         [](const QString& k) { return figures.contains(k); });
    const std::int64_t nowMs = clock_.nowMs();
    if (figuresOnly && figuresAnnouncedMs_ && nowMs - *figuresAnnouncedMs_ < kFiguresEveryMs)
        return;
    if (figuresOnly || changed.contains(QStringLiteral("Percent")))
        figuresAnnouncedMs_ = nowMs;
    announced_ = now;
    announcedInputs_ = in;
    bus_.announceChanged(changed);
}

BusOutcome WindowBus::show() {
    // A window being closed for good is not brought back: the caller is to start its own.
    if (form_.closing())
        return {BusOutcome::Status::Failed, QStringLiteral("Velto Quorvin is closing")};
    form_.Restore();
    return {};
}

void WindowBus::freeNow(const std::optional<QString>& amountMB, const Reply& reply) {
    std::optional<TenthsMB> amount;
    if (amountMB) {
        amount = parseAmountMB(*amountMB);
        if (!amount) {
            reply({BusOutcome::Status::Invalid,
                   QStringLiteral("'%1' is not an amount of megabytes such as 12 or 12.5")
                       .arg(quoted(*amountMB))});
            return;
        }
    }
    // The reply to a failure goes before the error box opens, which may stay open for long; a
    // second failure while it is open (a tick behind the box) is not this call's.
    bool replied = false;
    std::optional<ReclaimRecord> record;
    const auto failed = connect(&form_, &TForm1::handlerFailed, this, [&](const QString& message) {
        if (replied)
            return;
        replied = true;
        reply({BusOutcome::Status::Failed, message});
    });
    const auto done =
        connect(&form_, &TForm1::reclaimed, this, [&](const ReclaimRecord& r) { record = r; });
    const QScopedValueRollback bus(form_.reclaimTrigger, QStringLiteral("bus"));
    if (amount)
        form_.guard([&] { form_.Reclaim(amount->whole, amount->tenths); });
    else
        form_.guard([&] { form_.Button1->Click(); });
    disconnect(failed);
    disconnect(done);
    if (replied)
        return;
    // The kernel's reclaim runs on: the reply waits for the run's end (this request's, or the
    // one it joined), and goes before any error box that run's end opens.
    if (!record && form_.kernelReclaims->join([reply](const ReclaimOutcome& outcome) {
            if (outcome.error)
                reply({BusOutcome::Status::Failed, outcome.message()});
            else
                reply(reclaimOutcome(*outcome.record));
        }))
        return;
    // Nothing ran: the window is still starting (an error box from its start-up is open, and
    // there is no ballast to fill yet). That is no success to report.
    if (!record)
        reply({BusOutcome::Status::Failed,
               QStringLiteral("Velto Quorvin is still starting: nothing was reclaimed")});
    else
        reply(reclaimOutcome(*record));
}

} // namespace quorvin
