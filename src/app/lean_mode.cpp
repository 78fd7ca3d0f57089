/*
 * Runs the session's lean loop for as long as one owner holds the session lock, either inside a
 * host program through SessionLeaner or as a command through runLean. A start builds the services,
 * takes the lock and then starts the loop; a stop undoes this in reverse. Each report the loop
 * hands to runLean's callback goes to reportLean, which prints it and, where it yields a record,
 * keeps that in the reclaim log. runLean blocks its stop signals before the first start and then
 * sleeps until one arrives.
 */
#include "app/lean_mode.h"

#include "app/reclaim_log.h"
#include "settings/settings_schema.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace quorvin {

// The loop is built from the objects the services point to, so services must stay declared first:
// it is then constructed before the loop and destroyed after it.
struct SessionLeaner::Run {
    LeanServices services;
    LeanLoop loop;
    Run(LeanServices s, bool cacheOnly, std::function<void(const LeanReport&)> report,
        std::int64_t reportEveryMicros)
        : services(std::move(s)),
          loop(*services.kernel, *services.pressure, *services.watch, *services.clock, cacheOnly,
               std::move(report), LeanConstants{}, reportEveryMicros) {}
};

SessionLeaner::SessionLeaner(MakeLeanServices make, SessionLock& lock,
                             std::int64_t reportEveryMicros)
    : make_(std::move(make)), lock_(lock), reportEveryMicros_(reportEveryMicros) {}

SessionLeaner::~SessionLeaner() {
    stop();
}

SessionLeaner::Started SessionLeaner::start(bool cacheOnly,
                                            std::function<void(const LeanReport&)> report,
                                            std::string& whyNot) {
    if (run_)
        return Started::Running;
    std::optional<LeanServices> services = make_(whyNot);
    if (!services)
        return Started::NotOffered;
    // Tried only once the services exist, so a start that is not offered leaves the lock untouched
    // for other programs.
    if (!lock_.tryLock())
        return Started::HeldElsewhere;
    run_ = std::make_unique<Run>(std::move(*services), cacheOnly, std::move(report),
                                 reportEveryMicros_);
    run_->loop.start();
    return Started::Running;
}

void SessionLeaner::stop() {
    if (!run_)
        return;
    run_->loop.stop();
    run_.reset();
    // Released last, so another program cannot begin while this loop is still running.
    lock_.unlock();
}

namespace {

void printLine(std::FILE* to, const std::string& line) {
    static std::mutex printing;
    const std::lock_guard<std::mutex> hold(printing);
    std::fputs((line + "\n").c_str(), to);
    std::fflush(to);
}

// Waits up to `seconds` for one of `stopSignals` (blocked in every thread); true when one came.
bool signalled(const sigset_t& stopSignals, long seconds) {
    // An interrupted wait starts over with the full time: 5 seconds interrupted after 4 can last 9
    // in all. A timeout ends it with false.
    const timespec wait{seconds, 0};
    for (;;) {
        if (::sigtimedwait(&stopSignals, nullptr, &wait) > 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

void reportLean(const LeanReport& report, ProfileService& profiles, ReclaimLogFile& log,
                std::FILE* out, std::FILE* err) {
    printLine(out, leanLine(report));
    if (const std::optional<ReclaimRecord> record = leanRecord(report))
        if (const std::optional<LogProblem> problem = keepInLog(profiles, log, *record))
            printLine(err, ("quorvin: " + logWriteError(*problem)).toLocal8Bit().toStdString());
}

int runLean(SessionLeaner& leaner, ProfileService& profiles, ReclaimLogFile& log) {
    // The signals are taken by this thread alone: blocked before the loop's thread starts, so
    // that it inherits the mask, and waited for here.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Read once, so a change to the setting takes effect only at the next run.
    const bool cacheOnly =
        profiles.open(kSettingsFile)->ReadBool(kExtrasSection, kCacheOnly, false);
    std::string whyNot;
    bool toldWaiting = false;
    for (;;) {
        const SessionLeaner::Started started = leaner.start(
            cacheOnly,
            [&profiles, &log](const LeanReport& r) {
                reportLean(r, profiles, log, stdout, stderr);
            },
            whyNot);
        if (started == SessionLeaner::Started::Running)
            break;
        if (started == SessionLeaner::Started::NotOffered) {
            printLine(stderr, "quorvin: " + whyNot);
            return 1;
        }
        if (!toldWaiting)
            printLine(stdout, "lean: another program keeps this session lean; waiting for it");
        toldWaiting = true;
        // Doubles as the pause between attempts: the lock is tried again about every 5 seconds,
        // and a stop signal meanwhile ends the command with success.
        if (signalled(stopSignals, 5))
            return 0;
    }
    printLine(stdout, std::string("lean: keeping the session lean") +
                          (cacheOnly ? ", page cache only where the kernel offers it" : ""));
    // The hour has no meaning of its own; a timeout merely begins another wait.
    while (!signalled(stopSignals, 3600)) {
    }
    leaner.stop(); // the last line
    return 0;
}

} // namespace quorvin
