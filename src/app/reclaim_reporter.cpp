/*
 * Shows requested reclaims at once and gathers automatic ones in pending_ until the quiet time is
 * over. Both add() and the single-shot timer end in flushDue(), which either shows the tally or
 * arms the timer for what remains. Every report passes through show(), so a requested one also
 * restarts the quiet time.
 */
#include "app/reclaim_reporter.h"

#include <QPointer>
#include <algorithm>
#include <utility>

namespace quorvin {

ReclaimReporter::ReclaimReporter(Notifications& notifications, MonotonicClock& clock,
                                 Fallback fallback, QObject* parent)
    : QObject(parent), notifications_(notifications), clock_(clock),
      fallback_(std::move(fallback)) {
    flush_.setSingleShot(true);
    connect(&flush_, &QTimer::timeout, this, &ReclaimReporter::flushDue);
}

void ReclaimReporter::setEnabled(bool on) {
    enabled_ = on;
    if (!on) {
        pending_ = {};
        flush_.stop();
    }
}

void ReclaimReporter::add(const ReclaimRecord& record) {
    if (!enabled_)
        return;
    if (!record.automatic) {
        // Asked for just now: told on its own at once; automatic ones waiting go on waiting.
        ReclaimTally one;
        one.add(record);
        show(one, clock_.nowMs());
        return;
    }
    pending_.add(record);
    flushDue();
}

void ReclaimReporter::flushDue() {
    if (pending_.count == 0)
        return;
    const std::int64_t now = clock_.nowMs();
    if (!lastShownMs_ || now - *lastShownMs_ >= kQuietMs) {
        flush_.stop();
        show(std::exchange(pending_, {}), now);
        return;
    }
    // With the last report at 50,000 ms and now at 53,000, the timer gets 7,000. A timer already
    // running is left alone: if a requested report has moved lastShownMs_ on meanwhile, it fires
    // early and is armed again here for the rest.
    if (!flush_.isActive())
        flush_.start(static_cast<int>(
            std::clamp<std::int64_t>(*lastShownMs_ + kQuietMs - now, 1, kQuietMs)));
}

void ReclaimReporter::show(const ReclaimTally& tally, std::int64_t nowMs) {
    const QString summary = tallySummary(tally);
    const QString body = tallyLine(tally);
    lastShownMs_ = nowMs;
    setUnseen(false);
    // The callback holds copies and a guarded pointer, so it can run after this object is gone.
    notifications_.notify(
        summary, body,
        [self = QPointer<ReclaimReporter>(this), fallback = fallback_, summary, body] {
            const bool shown = fallback && fallback(summary, body);
            if (self)
                self->setUnseen(!shown);
        });
}

void ReclaimReporter::setUnseen(bool unseen) {
    if (unseen == unseen_)
        return;
    unseen_ = unseen;
    emit unseenChanged(unseen);
}

} // namespace quorvin
