#pragma once
// The reclaim log where the settings ask for it ("Keep a reclaim log" in [Extras]): one line per
// reclaim (memory/record_figures.h) appended to the log file.
#include "memory/record_figures.h"
#include "platform/profile.h"
#include "platform/reclaim_log.h"

namespace quorvin {

// Whether the settings file asks for the log ("Keep a reclaim log=1" in [Extras]).
bool reclaimLogKept(ProfileService& profiles);

// Appends the record's line stamped now, where the settings ask for the log. Nothing when it was
// written or not due; else the file and why not.
std::optional<LogProblem> keepInLog(ProfileService& profiles, ReclaimLogFile& log,
                                    const ReclaimRecord& record);

// "the reclaim log could not be written: <path>: <reason>"
QString logWriteError(const LogProblem& problem);

} // namespace quorvin
