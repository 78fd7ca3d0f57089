/*
 * Runs the lean control on a thread of its own: each tick samples the session, lets the control
 * decide, reclaims the step and tells the control what came of it. Results gather in pending_
 * until flush() hands them to the report callback, on that same thread. start() and stop() touch
 * only the thread and the watch, so pending_ needs no lock. The functions above the loop turn a
 * report into a line or a record, and LeanSpans joins short reports into longer ones.
 */
#include "memory/lean_loop.h"

#include "platform/errors.h"

#include <cstdio>

namespace quorvin {
namespace {

std::string mib(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
    return text;
}

// The value must be present; leanLine checks both figures before it calls this.
std::string percent(const std::optional<double>& value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", *value);
    return text;
}

// A trigger when the session stalls for a tenth of the bound over the kernel's shortest window
// for unprivileged triggers: long before the bound is reached.
constexpr std::uint64_t kTriggerWindowMicros = 2'000'000;

} // namespace

std::string leanLine(const LeanReport& r) {
    // Seconds are rounded to the nearest: 1,500,000 microseconds read as 2 s, 1,499,999 as 1 s.
    std::string line = "lean: gave back " + mib(r.givenBackBytes) + " in " +
                       std::to_string(r.steps) + (r.steps == 1 ? " step" : " steps") + " in " +
                       std::to_string((r.sinceMicros + 500'000) / 1'000'000) + " s";
    if (r.sessionBytes)
        line += "; session " + mib(*r.sessionBytes) + ", floor " + mib(r.floorBytes);
    if (r.pressure.someAvg10 && r.pressure.fullAvg10)
        line += "; pressure some " + percent(r.pressure.someAvg10) + " full " +
                percent(r.pressure.fullAvg10);
    else
        line += "; no pressure figures";
    if (r.triggered)
        line += "; a stall trigger of the kernel can wake it early";
    if (!r.error.empty())
        line += "; " + r.error;
    return line;
}

// A report that gave nothing back makes no record, so idle spans leave no entries.
std::optional<ReclaimRecord> leanRecord(const LeanReport& r) {
    if (r.steps == 0 || r.givenBackBytes == 0)
        return std::nullopt;
    ReclaimRecord record;
    record.method = ReclaimMethod::Kernel;
    // Asked and peak are both set to what was given back, not to the sum of the steps' requests.
    record.askedBytes = static_cast<std::int64_t>(r.givenBackBytes);
    record.peakBytes = record.askedBytes;
    // The length of the whole span, waits between ticks included, not the time spent reclaiming.
    record.elapsedMicros = r.sinceMicros;
    if (r.sessionBytes)
        record.cgroupAfterBytes = static_cast<std::int64_t>(*r.sessionBytes);
    setPressure(record, r.pressure);
    record.automatic = true;
    record.trigger = QStringLiteral("lean");
    record.ownLine = QString::fromStdString(leanLine(r));
    return record;
}

// Time, steps and bytes add up, while the figures and the error are the latest known. With a span
// of 600 s and reports of 60 s, nine calls return nothing and the tenth returns the sum; the
// loop's last report closes a span early, so its bytes are not lost.
std::optional<LeanReport> LeanSpans::add(const LeanReport& r) {
    gathered_.sinceMicros += r.sinceMicros;
    gathered_.steps += r.steps;
    gathered_.givenBackBytes += r.givenBackBytes;
    // A report with no tick in it (the loop's last, just after a report) has no figures of its own.
    if (r.sessionBytes) {
        gathered_.sessionBytes = r.sessionBytes;
        gathered_.floorBytes = r.floorBytes;
    }
    if (r.pressure.hasAverages())
        gathered_.pressure = r.pressure;
    gathered_.triggered = r.triggered;
    if (!r.error.empty())
        gathered_.error = r.error;
    gathered_.last = r.last;
    if (gathered_.sinceMicros < spanMicros_ && !r.last)
        return std::nullopt;
    LeanReport span = std::move(gathered_);
    // A move leaves plain counters as they were, so without this the next span would count them
    // again.
    gathered_ = LeanReport{};
    return span;
}

LeanLoop::LeanLoop(KernelReclaimer& kernel, SessionPressure& session, PressureWatch& watch,
                   MonotonicClock& clock, bool cacheOnly,
                   std::function<void(const LeanReport&)> report, LeanConstants constants,
                   std::int64_t reportEveryMicros)
    : kernel_(kernel), session_(session), watch_(watch), clock_(clock), cacheOnly_(cacheOnly),
      report_(std::move(report)), control_(constants), reportEveryMicros_(reportEveryMicros) {}

// Destroying a thread that is still joinable would end the program.
LeanLoop::~LeanLoop() {
    stop();
}

void LeanLoop::start() {
    if (thread_.joinable())
        return;
    thread_ = std::thread([this] { run(); });
}

// Blocks until the tick under way and the last report are done. Must not be called from the report
// callback, which runs on the thread being joined.
void LeanLoop::stop() {
    if (!thread_.joinable())
        return;
    // Before the join, as the loop leaves only when its wait says Stopped.
    watch_.stop();
    thread_.join();
}

void LeanLoop::run() {
    const LeanConstants& c = control_.constants();
    // With the default bound of 0.01 this asks for 0.001 x 2,000,000 = 2,000 microseconds of stall
    // within the window.
    pending_.triggered = watch_.arm(
        static_cast<std::uint64_t>(c.stallBound / 10 * kTriggerWindowMicros), kTriggerWindowMicros);
    for (;;) {
        const std::int64_t next = tick();
        // Any other outcome of the wait leads to the next tick, so the loop also runs without a
        // trigger.
        if (watch_.wait(next) == PressureWatch::Woken::Stopped)
            break;
    }
    pending_.last = true;
    flush(clock_.nowMs() * 1000);
}

void LeanLoop::flush(std::int64_t nowMicros) {
    pending_.sinceMicros = reportedAtMicros_ < 0 ? 0 : nowMicros - reportedAtMicros_;
    if (report_)
        report_(pending_);
    reportedAtMicros_ = nowMicros;
    // Carried over the reset, because the trigger is armed once per run and not again for each
    // report.
    const bool triggered = pending_.triggered;
    pending_ = LeanReport{};
    pending_.triggered = triggered;
}

// Does one round and returns the wait in milliseconds, though the times inside are microseconds.
std::int64_t LeanLoop::tick() {
    const std::int64_t now = clock_.nowMs() * 1000;
    // The first tick opens the report period, so the first regular report covers a full one.
    if (reportedAtMicros_ < 0)
        reportedAtMicros_ = now;
    const LeanConstants& c = control_.constants();
    std::int64_t nextMicros = c.idleIntervalMicros;
    const std::optional<SessionSample> sample = session_.sample();
    if (sample) {
        pending_.sessionBytes = sample->currentBytes;
        pending_.pressure = sample->pressure;
        const LeanDecision d = control_.decide({now, *sample});
        pending_.floorBytes = d.floorBytes;
        nextMicros = d.nextInMicros;
        if (d.stepBytes > 0) {
            try {
                // Asked at the first step and kept from then on.
                if (!cacheOnlyOffered_)
                    cacheOnlyOffered_ = kernel_.state().cacheOnlyOffered;
                const bool askCacheOnly = cacheOnly_ && *cacheOnlyOffered_;
                // Where the kernel cannot keep a step to the page cache, a stored "Cache only"
                // is kept by the session's swap: a step that sent any of its memory there is
                // the last for a while.
                std::optional<std::uint64_t> swapBefore;
                if (cacheOnly_ && !askCacheOnly)
                    swapBefore = kernel_.session().swapBytes;
                const KernelReclaimResult r = kernel_.reclaim(d.stepBytes, askCacheOnly);
                // Reached only when the reclaim did not throw, so a refused step never enters the
                // control's history.
                control_.stepped(now, d.stepBytes, r.reclaimedBytes(), r.partial);
                // Holds at the size before the step, so stepping resumes only once the session has
                // grown past that and the hysteresis, or the hold has run out. Without a swap
                // figure from before the step there is no check.
                if (swapBefore && kernel_.session().swapBytes.value_or(0) > swapBefore.value_or(0))
                    control_.holdAt(now, r.currentBeforeBytes);
                ++pending_.steps;
                pending_.givenBackBytes += r.reclaimedBytes();
                // Replaces the sampled size, so the report shows the session after the step.
                pending_.sessionBytes = r.currentAfterBytes;
            } catch (const KernelReclaimError& e) {
                pending_.error = e.what();
                // A refusal waits the idle interval instead of the short one the decision asked
                // for.
                nextMicros = c.idleIntervalMicros;
            }
        }
    } else {
        // The control is not told, so its next reading is measured against the last good one, over
        // the whole gap.
        pending_.error = "The session's memory figures cannot be read";
        pending_.pressure = session_.pressure();
    }
    // After the step, so that a report due now includes it.
    if (now - reportedAtMicros_ >= reportEveryMicros_)
        flush(now);
    return nextMicros / 1000;
}

} // namespace quorvin
