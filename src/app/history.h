#pragma once
// The memory history and the reclaim log, as the extras offer them: the ring the ticks add to,
// the marks of this run's reclaims, the log written where "Keep a reclaim log" is on, and the
// history window, made the first time "History…" opens it. Each opening reads the log afresh on a
// thread of its own, keeping only the reclaims of the window's span; the window shows this run's
// reclaims at once and the log's when they are read. With the window closed a tick costs the
// ring's one store.
#include "memory/memory_history.h"
#include "platform/reclaim_log.h"

#include <QMetaObject>
#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <thread>
#include <utility>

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
    // The span the window shows and the log is read for: an hour unless told otherwise.
    void setSpan(std::int64_t spanMs);
    // Shows the window (made now the first time), raised; a window not already shown starts
    // reading the log.
    void open();
    HistoryWindow* window() const { return window_; }
    // Whether the log read at the last opening is still on its way.
    bool reading() const { return reading_; }
    // The marks the window shows: the log's reclaims of the span as read when it opened, and
    // this run's reclaims that are not among them.
    std::vector<HistoryMark> marks() const;
    // Draws the window afresh with the ring's samples; runs each tick while it is shown.
    void refresh();

signals:
    // The log read at an opening is in: its marks are shown.
    void logRead();

private:
    void reclaimed(const ReclaimRecord& record);
    void startReading();
    void logArrived(int generation, std::vector<HistoryMark> marks, QString status);

    struct RunMark {
        HistoryMark mark;
        bool logged = false;
    };
    TForm1& form_;
    Extras& extras_;
    ReclaimLogFile& log_;
    std::function<std::int64_t()> wallMs_;
    std::int64_t spanMs_ = kHistorySpanMs;
    HistoryRing ring_;
    std::deque<RunMark> runMarks_;
    std::vector<HistoryMark> logMarks_;
    // The log's reclaims by second and report line, which this run's logged ones are told by.
    std::set<std::pair<std::int64_t, QString>> logKeys_;
    std::uint64_t marksRevision_ = 0;
    std::uint64_t shownRevision_ = ~std::uint64_t{0};
    HistoryWindow* window_ = nullptr;
    QMetaObject::Connection ticks_;
    std::thread reader_;
    int readGeneration_ = 0;
    bool reading_ = false;
};

} // namespace quorvin
