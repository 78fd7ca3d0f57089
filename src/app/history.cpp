/*
 * Gathers the marks of reclaims from two sources, this run's signals and the log on disk, and
 * passes them with the ring's samples to the window. Opening a window that is not showing starts a
 * thread that reads and parses the log, then queues its result back to this object's own thread,
 * where it is merged. A revision number raised at each change of either list tells a refresh
 * whether the marks must be built again.
 */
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

// This run's marks: a reclaim a second fills the graph's hour.
constexpr std::size_t kRunMarks = 3600;

// Whole seconds, so that a mark timed 5,999 ms and a logged one timed 5,000 ms with the same line
// both get second 5 and count as one reclaim.
std::pair<std::int64_t, QString> keyOf(const HistoryMark& m) {
    return {m.timeMs / 1000, m.line};
}

} // namespace

std::int64_t wallClockMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

History::History(TForm1& form, Extras& extras, ReclaimLogFile& log,
                 std::function<std::int64_t()> wallMs)
    : QObject(&form), form_(form), extras_(extras), log_(log), wallMs_(std::move(wallMs)),
      ring_(wallMs_) {
    // The form holds a bare pointer to a member of this object. The ring itself is built from
    // wallMs_ and not from the parameter, which is already moved from; that relies on wallMs_
    // being declared before ring_.
    form_.history = &ring_;
    connect(&form_, &TForm1::reclaimed, this, &History::reclaimed);
    connect(&extras_, &Extras::leanReclaimed, this, &History::reclaimed);
    connect(extras_.historyAction(), &QAction::triggered, this, &History::open);
}

// Destroyed with the form, whose ticks are over by then: the form is not touched here, as it
// is no longer whole. A read still on its way is waited for; what it sends is dropped with
// this object.
History::~History() {
    // Destroying a thread that is still joinable would end the program.
    if (reader_.joinable())
        reader_.join();
    // The window is made without a parent, so nothing else deletes it.
    delete window_;
}

void History::setSpan(std::int64_t spanMs) {
    spanMs_ = spanMs;
    if (window_)
        window_->setSpan(spanMs);
}

void History::reclaimed(const ReclaimRecord& record) {
    // Read once and used for both the mark and the log line, so that the two fall in the same
    // second and can be matched later.
    const std::int64_t now = wallMs_();
    RunMark m{{now, record.trigger, reportLine(record)}, false};
    if (extras_.keepReclaimLogAction()->isChecked()) {
        const std::optional<LogProblem> problem =
            log_.append(reclaimLogLine(record, QDateTime::fromMSecsSinceEpoch(now)));
        m.logged = !problem;
        if (problem)
            qWarning("quorvin: %s", qUtf8Printable(logWriteError(*problem)));
    }
    // Added even when the log refused the line: logged then stays false, and marks() shows the
    // reclaim whatever the log holds.
    runMarks_.push_back(std::move(m));
    if (runMarks_.size() > kRunMarks)
        runMarks_.pop_front();
    ++marksRevision_;
}

// The log's marks come first and this run's after them, not merged by time; the graph sorts them.
// While the log is being read logKeys_ is empty, so even logged marks of this run are listed.
std::vector<HistoryMark> History::marks() const {
    std::vector<HistoryMark> out = logMarks_;
    for (const RunMark& m : runMarks_)
        if (!m.logged || !logKeys_.contains(keyOf(m.mark)))
            out.push_back(m.mark);
    return out;
}

void History::startReading() {
    // The last read is bounded (the log's two files, each to its size limit), so waiting for
    // one still on its way is short.
    if (reader_.joinable())
        reader_.join();
    // A joined reader may still have a queued result waiting. If that one carries 1 and this read
    // takes 2, logArrived drops the older.
    const int generation = ++readGeneration_;
    // Worked out before the thread starts, which then needs neither the clock nor spanMs_, both
    // used by this object's thread.
    const std::int64_t fromMs = wallMs_() - spanMs_;
    reading_ = true;
    reader_ = std::thread([this, generation, fromMs] {
        const LogLines read = log_.read();
        std::vector<HistoryMark> marks;
        for (const QByteArray& line : read.lines)
            if (const std::optional<LoggedReclaim> r = parseReclaimLogLine(line)) {
                const std::int64_t t = r->time.toMSecsSinceEpoch();
                if (t >= fromMs)
                    marks.push_back({t, r->trigger, r->line});
            }
        QStringList problems;
        for (const LogProblem& p : read.unread)
            problems << p.text();
        QString status;
        if (!problems.isEmpty())
            status = QStringLiteral("The reclaim log could not be read: ") +
                     problems.join(QStringLiteral("; "));
        else if (!read.cut.empty())
            status = QStringLiteral("Only the newest part of the reclaim log was read: ") +
                     read.cut.front().text();
        QMetaObject::invokeMethod(
            this,
            [this, generation, marks = std::move(marks), status]() mutable {
                logArrived(generation, std::move(marks), status);
            },
            Qt::QueuedConnection);
    });
}

void History::logArrived(int generation, std::vector<HistoryMark> marks, QString status) {
    if (generation != readGeneration_)
        return;
    reading_ = false;
    logMarks_ = std::move(marks);
    logKeys_.clear();
    for (const HistoryMark& m : logMarks_)
        logKeys_.insert(keyOf(m));
    ++marksRevision_;
    if (window_)
        window_->setStatus(status);
    refresh();
    emit logRead();
}

void History::open() {
    if (!window_) {
        window_ = new HistoryWindow;
        window_->setSpan(spanMs_);
        connect(window_, &HistoryWindow::hidden, this, [this] { disconnect(ticks_); });
    }
    if (!window_->isVisible()) {
        logMarks_.clear();
        logKeys_.clear();
        ++marksRevision_;
        window_->setStatus(QStringLiteral("Reading the reclaim log\u2026"));
        startReading();
        // Drops an earlier connection first, so that a tick never runs refresh twice.
        disconnect(ticks_);
        ticks_ = connect(&form_, &TForm1::eventHandled, this, &History::refresh);
    }
    refresh();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void History::refresh() {
    if (!window_)
        return;
    // shownRevision_ starts with all bits set, which differs from the first revision, so the first
    // refresh hands over the marks even when there are none.
    if (shownRevision_ != marksRevision_) {
        window_->setMarks(marks());
        shownRevision_ = marksRevision_;
    }
    window_->setSamples(ring_.samples(), wallMs_());
}

} // namespace quorvin
