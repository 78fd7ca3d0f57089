#pragma once
// "Report each reclaim": tells the user what each reclaim did, as a desktop notification or,
// where no notification service answers, as the tray icon's balloon.
//
// A reclaim that was asked for (a click, a request on the bus) is told at once. The automatic
// recovery can reclaim every second; so that the desktop is not flooded, its reclaims are told
// at most once in any kQuietMs after the last report: those within that time are added up and
// told together once it is over (how many there were, what they freed and took, the figures
// before the first and after the last).
#include "memory/reclaim_record.h"
#include "platform/monotonic_clock.h"
#include "platform/notifications.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

namespace quorvin {

class ReclaimReporter : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kQuietMs = 10'000;
    // Shows a report another way; false where it cannot (no tray either).
    using Fallback = std::function<bool(const QString& summary, const QString& body)>;

    ReclaimReporter(Notifications& notifications, MonotonicClock& clock, Fallback fallback,
                    QObject* parent = nullptr);

    // Off: nothing is reported, and reclaims waiting to be told are forgotten.
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }

    // One finished reclaim: told now, or, when automatic, added to those told once the quiet
    // time is over.
    void add(const ReclaimRecord& record);
    // Tells what is waiting if the quiet time is over (its timer's job; tests call it after
    // moving the clock on).
    void flushDue();

    const QTimer& flushTimer() const { return flush_; }
    int waiting() const { return pending_.count; }
    // Whether the last report reached nobody: no notification service answered and there was
    // no other way to show it.
    bool lastUnseen() const { return unseen_; }

signals:
    // lastUnseen() changed.
    void unseenChanged(bool unseen);

private:
    void show(const ReclaimTally& tally, std::int64_t nowMs);
    void setUnseen(bool unseen);

    Notifications& notifications_;
    MonotonicClock& clock_;
    Fallback fallback_;
    bool enabled_ = false;
    ReclaimTally pending_;
    std::optional<std::int64_t> lastShownMs_;
    bool unseen_ = false;
    QTimer flush_;
};

} // namespace quorvin
