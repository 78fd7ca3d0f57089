#include "app/reclaim_reporter.h"

#include <algorithm>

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
    pending_.add(record);
    flushDue();
}

void ReclaimReporter::flushDue() {
    if (pending_.count == 0)
        return;
    const std::int64_t now = clock_.nowMs();
    if (!lastShownMs_ || now - *lastShownMs_ >= kQuietMs) {
        show(now);
        return;
    }
    if (!flush_.isActive())
        flush_.start(static_cast<int>(
            std::clamp<std::int64_t>(*lastShownMs_ + kQuietMs - now, 1, kQuietMs)));
}

void ReclaimReporter::show(std::int64_t nowMs) {
    const QString summary = tallySummary(pending_);
    const QString body = tallyLine(pending_);
    pending_ = {};
    flush_.stop();
    lastShownMs_ = nowMs;
    notifications_.notify(summary, body, [fallback = fallback_, summary, body] {
        if (fallback)
            fallback(summary, body);
    });
}

} // namespace quorvin
