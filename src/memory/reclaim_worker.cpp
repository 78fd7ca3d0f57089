/*
 * Carries each run from start() through a thread to end(), which a queued call brings back to the
 * worker's own thread. A non-null thread_ marks a run under way. It and the stored callbacks have
 * no lock, so start(), join() and wait() belong on that thread.
 */
#include "memory/reclaim_worker.h"

#include <QCoreApplication>
#include <QThread>
#include <utility>

namespace quorvin {

QString ReclaimOutcome::message() const {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

ReclaimWorker::ReclaimWorker(QObject* parent) : QObject(parent) {}

ReclaimWorker::~ReclaimWorker() {
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
}

bool ReclaimWorker::start(Job job, Done done) {
    if (thread_) {
        joined_.push_back(std::move(done));
        return false;
    }
    starter_ = std::move(done);
    thread_ = QThread::create([this, job = std::move(job)] {
        ReclaimOutcome outcome;
        try {
            outcome.record = job();
        } catch (...) {
            outcome.error = std::current_exception();
        }
        // Queued to the worker's own thread; dropped if the worker is gone by then.
        QMetaObject::invokeMethod(
            this, [this, outcome] { end(outcome); }, Qt::QueuedConnection);
    });
    thread_->start();
    return true;
}

bool ReclaimWorker::join(Done done) {
    if (!thread_)
        return false;
    joined_.push_back(std::move(done));
    return true;
}

void ReclaimWorker::end(const ReclaimOutcome& outcome) {
    // The queued call can arrive before the thread has quite finished, and a running QThread must
    // not be deleted.
    thread_->wait();
    delete std::exchange(thread_, nullptr);
    // Emptied before any callback runs, so one that starts a new run does not mix its listeners
    // with these.
    const std::vector<Done> joined = std::exchange(joined_, {});
    const Done starter = std::exchange(starter_, {});
    for (const Done& d : joined)
        if (d)
            d(outcome);
    if (starter)
        starter(outcome);
    emit finished(outcome);
}

void ReclaimWorker::wait() {
    // Delivering the posted end() is what clears thread_; the loop repeats if a callback started
    // another run.
    while (thread_) {
        thread_->wait();
        QCoreApplication::sendPostedEvents(this);
    }
}

} // namespace quorvin
