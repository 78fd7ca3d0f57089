#pragma once
// quorvin --history: the logged reclaims, oldest first, one line each (local time, trigger,
// report line), or with --json the log's own lines. Needs neither a display nor the program.
#include "memory/record_figures.h"
#include "platform/reclaim_log.h"

#include <QString>

namespace quorvin {

// "2026-12-25 16:28:48  click         freed 1.2 GB in 0.41 s: ...", in local time.
QString historyLine(const LoggedReclaim& reclaim);

// What --history prints: nothing when nothing is logged; lines that cannot be read are left out.
QString historyText(ReclaimLogFile& log, bool json);

// The mode itself: prints historyText of the user's log; exit code 0.
int historyMode(ReclaimLogFile& log, bool json);

} // namespace quorvin
