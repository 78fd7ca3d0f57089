#pragma once
// Runs a blocking reclaim (a write to memory.reclaim can take seconds) on a thread of its own,
// one at a time, and tells its outcome back on the thread the worker lives on, through the event
// loop. Whoever asks while a run is under way joins that run: it hears that run's outcome and no
// second run starts.
#include "memory/reclaim_record.h"

#include <QObject>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

class QThread;

namespace quorvin {

// What a run ended with: its record, or the error that ended it.
struct ReclaimOutcome {
    std::optional<ReclaimRecord> record;
    std::exception_ptr error;
    // The error's message, empty when there was none.
    QString message() const;
};

class ReclaimWorker : public QObject {
    Q_OBJECT
public:
    // Runs on the worker's thread; its errors become the outcome's.
    using Job = std::function<ReclaimRecord()>;
    using Done = std::function<void(const ReclaimOutcome&)>;

    explicit ReclaimWorker(QObject* parent = nullptr);
    // Waits for a run under way to end; its outcome is then told to nobody.
    ~ReclaimWorker() override;

    bool busy() const { return thread_ != nullptr; }

    // Starts `job` and returns true, or, while a run is under way, starts nothing, returns false
    // and `done` hears that run's outcome. When the run ends, those who joined it hear first, in
    // the order they came, and the one that started it last (it may open a box that waits).
    bool start(Job job, Done done);
    // Hears the outcome of the run under way; false (and nothing heard) when none is.
    bool join(Done done);

    // For tests and the end of the program: blocks until the run under way, if any, has ended
    // and its outcome has been told.
    void wait();

signals:
    // After the outcome of a run has been told to all who asked.
    void finished(const quorvin::ReclaimOutcome& outcome);

private:
    void end(const ReclaimOutcome& outcome);

    QThread* thread_ = nullptr;
    Done starter_;
    std::vector<Done> joined_;
};

} // namespace quorvin
