#pragma once
// What one reclaim did: the memory figures just before it and once the memory was given back,
// how much it held at its peak and how long it took. Kept for whoever asks (the bus, the command
// line, a notification); the window itself shows none of it.
#include "platform/memory_manager.h"
#include "platform/session_pressure.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace quorvin {

// How a reclaim frees memory: by occupying it (the default, and the only way where the session
// offers no other), or by asking the kernel to reclaim the session's own memory.
enum class ReclaimMethod { Ballast, Kernel };

// The method's name where one is stored or shown: "ballast" or "kernel".
QString methodName(ReclaimMethod method);
// The method a name stands for; nothing for any other text (case counts).
std::optional<ReclaimMethod> parseReclaimMethod(const QString& name);

struct ReclaimRecord {
    ReclaimMethod method = ReclaimMethod::Ballast;
    std::int64_t askedBytes = 0; // the target the run was asked for
    std::int64_t peakBytes = 0;  // what it held at its peak
    std::optional<MemorySnapshot> before;
    std::optional<MemorySnapshot> after;
    std::int64_t elapsedMicros = 0;
    // With the kernel's own reclaim: the session's cgroup memory.current around the run.
    std::optional<std::int64_t> cgroupBeforeBytes;
    std::optional<std::int64_t> cgroupAfterBytes;
    // The session's memory pressure after the run ("some" and "full" avg10, percent), where the
    // kernel keeps such figures.
    std::optional<double> pressureSome;
    std::optional<double> pressureFull;
    // Whether all that was asked came back. The ballast always holds its whole target; the
    // kernel may take less (it found no more, a signal cut it short, the request was bounded by
    // what the session holds, or it was kept to the page cache).
    bool complete = true;
    // Why not, in a few words for the report line ("the kernel found no more"); empty when
    // complete.
    QString shortOf;
    // What of the session went to swap meanwhile, and whether that swap is compressed memory.
    std::optional<std::int64_t> toSwapBytes;
    bool compressedSwap = false;
    // Started by the automatic recovery, not asked for by a click or a request.
    bool automatic = false;
    // Why it ran: "click", "level", "timer", "bus", "command-line" or "lean"; empty when the one
    // who started it did not say.
    QString trigger;
    // A report line of its own, told in place of the one made from the figures (the lean loop's
    // summary of a minute); empty for the usual line.
    QString ownLine;
    bool operator==(const ReclaimRecord&) const = default;
};

// Puts the session's pressure figures into the record; absent ones stay absent.
void setPressure(ReclaimRecord& record, const PressureFigures& pressure);

// What the run freed: the rise of free memory (with the kernel's reclaim, what the session gave
// back), 0 when it did not rise or a figure is missing.
std::int64_t freedKiB(const ReclaimRecord& record);

// How a run ended for a script: 0 all that was asked came back, 1 nothing did, 3 a part did.
inline constexpr int kExitAll = 0;
inline constexpr int kExitNothing = 1;
inline constexpr int kExitPart = 3;
int exitStatus(const ReclaimRecord& record);

// One line for people, e.g.
// "freed 1.2 GB in 0.41 s: available 3.1 -> 4.3 GB, free 0.8 -> 2.0 GB, swap 0.0 -> 0.0 GB", or
// for the kernel's reclaim what the session gave back of the amount asked, apart from what free
// memory did: "freed 0.1 of 1.0 GB asked from the session in 0.09 s (the kernel found no more),
// free memory +0.1 GB: session 1.3 -> 1.2 GB, available ...".
// Figures in GB (2^30 bytes) to the nearest tenth; without both snapshots, the time alone. With
// the pressure figures, "; pressure some 0.12% full 0.00%" follows. A record with a line of its
// own tells that line.
QString reportLine(const ReclaimRecord& record);

// KiB as GB (2^30 bytes) with one decimal, to the nearest tenth: "4.3".
QString gbText(std::int64_t kib);

// Why a run freed nothing, where its figures tell: nothing was asked (a Target Free RAM of 0.0),
// or all that was asked was free memory already, so the kernel had nothing to drop for it. The
// report line and the summary say so in words after their figures.
enum class WhyNothing { Freed, NothingAsked, WasFree };
WhyNothing whyNothing(const ReclaimRecord& record);

// Several reclaims told as one: how many, what they freed and took together, the figures before
// the first and after the last.
struct ReclaimTally {
    int count = 0;
    std::int64_t totalFreedKiB = 0;
    std::int64_t totalElapsedMicros = 0;
    std::optional<MemorySnapshot> firstBefore;
    std::optional<MemorySnapshot> lastAfter;
    ReclaimRecord last;
    QStringList triggers; // each trigger once, in the order first met
    int nothingAsked = 0; // how many of them asked for nothing
    int wasFree = 0;      // how many found what they asked for free already
    void add(const ReclaimRecord& record);
};

// A notification's summary ("Freed 1.2 GB", "Freed 3.4 GB in 9 reclaims", with the triggers
// after it where the records name them: "Freed 1.2 GB (level)", and why nothing was freed where
// every one of them tells the same: "Freed 0.0 GB (click): nothing was asked") and its body: the
// report line of a single reclaim, or "9 reclaims freed 3.4 GB in 2.10 s: available ..." for
// several. Both need count >= 1.
QString tallySummary(const ReclaimTally& tally);
QString tallyLine(const ReclaimTally& tally);

} // namespace quorvin
