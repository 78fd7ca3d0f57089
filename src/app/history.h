#pragma once
// The memory history and the reclaim log, as the extras offer them: the ring the ticks add to,
// the marks of this run's reclaims, the log written where "Keep a reclaim log" is on, and the
// history window, made the first time "History…" opens it. With the window closed a tick costs
// the ring's one store.
#include "memory/memory_history.h"
#include "platform/reclaim_log.h"

#include <QMetaObject>
#include <QObject>
#include <deque>
#include <functional>

namespace quorvin {

class Extras;
class HistoryWindow;
class TForm1;
struct ReclaimRecord;

std::int64_t wallClockMs();

class History : public QObject {
    Q_OBJECT
public:
    // Follows the form from now on and gives it the ring; owned by the form, and lives as long
    // as the form does.
    History(TForm1& form, Extras& extras, ReclaimLogFile& log,
            std::function<std::int64_t()> wallMs = wallClockMs);
    ~History() override;

    HistoryRing& ring() { return ring_; }
    // Shows the window (made now the first time, with the log read), raised.
    void open();
    HistoryWindow* window() const { return window_; }
    // The marks the window shows: the log's as read when it opened, and this run's reclaims
    // that are not in it.
    std::vector<HistoryMark> marks() const;
    // Draws the window afresh with the ring's samples; runs each tick while it is shown.
    void refresh();

private:
    void reclaimed(const ReclaimRecord& record);

    struct RunMark {
        HistoryMark mark;
        bool logged = false;
    };
    TForm1& form_;
    Extras& extras_;
    ReclaimLogFile& log_;
    std::function<std::int64_t()> wallMs_;
    HistoryRing ring_;
    std::deque<RunMark> runMarks_;
    std::vector<HistoryMark> logMarks_;
    std::int64_t openedMs_ = 0;
    HistoryWindow* window_ = nullptr;
    QMetaObject::Connection ticks_;
};

} // namespace quorvin
