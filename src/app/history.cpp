#include "app/history.h"

#include "app/extras.h"
#include "app/form1.h"
#include "app/history_window.h"
#include "app/reclaim_log.h"

#include <QAction>
#include <QDateTime>
#include <QtGlobal>

namespace quorvin {

namespace {

// This run's marks older than the graph's hour are of no more use.
constexpr std::size_t kRunMarks = 3600;

} // namespace

std::int64_t wallClockMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

History::History(TForm1& form, Extras& extras, ReclaimLogFile& log,
                 std::function<std::int64_t()> wallMs)
    : QObject(&form), form_(form), extras_(extras), log_(log), wallMs_(std::move(wallMs)),
      ring_(wallMs_) {
    form_.history = &ring_;
    connect(&form_, &TForm1::reclaimed, this, &History::reclaimed);
    connect(&extras_, &Extras::leanReclaimed, this, &History::reclaimed);
    connect(extras_.historyAction(), &QAction::triggered, this, &History::open);
}

// Destroyed with the form, whose ticks are over by then: the form is not touched here, as it
// is no longer whole.
History::~History() {
    delete window_;
}

void History::reclaimed(const ReclaimRecord& record) {
    const std::int64_t now = wallMs_();
    RunMark m{{now, record.trigger, reportLine(record)}, false};
    if (extras_.keepReclaimLogAction()->isChecked()) {
        const std::optional<LogProblem> problem =
            log_.append(reclaimLogLine(record, QDateTime::fromMSecsSinceEpoch(now)));
        m.logged = !problem;
        if (problem)
            qWarning("quorvin: %s", qUtf8Printable(logWriteError(*problem)));
    }
    runMarks_.push_back(std::move(m));
    if (runMarks_.size() > kRunMarks)
        runMarks_.pop_front();
}

std::vector<HistoryMark> History::marks() const {
    std::vector<HistoryMark> out = logMarks_;
    for (const RunMark& m : runMarks_)
        if (!m.logged || m.mark.timeMs >= openedMs_)
            out.push_back(m.mark);
    return out;
}

void History::open() {
    if (!window_) {
        window_ = new HistoryWindow;
        connect(window_, &HistoryWindow::hidden, this, [this] { disconnect(ticks_); });
    }
    if (!window_->isVisible()) {
        openedMs_ = wallMs_();
        logMarks_.clear();
        for (const QByteArray& line : log_.read().lines)
            if (const std::optional<LoggedReclaim> r = parseReclaimLogLine(line))
                logMarks_.push_back({r->time.toMSecsSinceEpoch(), r->trigger, r->line});
        disconnect(ticks_);
        ticks_ = connect(&form_, &TForm1::eventHandled, this, &History::refresh);
    }
    refresh();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void History::refresh() {
    if (window_)
        window_->setData(ring_.samples(), marks(), wallMs_());
}

} // namespace quorvin
