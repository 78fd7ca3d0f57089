#pragma once
// The lines of the reclaim log: one JSON object per reclaim with its time (ISO 8601 with the
// offset from UTC), its trigger, its figures as the bus announces them and its report line.
#include "memory/reclaim_record.h"
#include "platform/profile.h"
#include "platform/reclaim_log.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace quorvin {

// {"askedBytes":..,"line":"freed ..","method":"ballast","time":"2026-12-25T16:28:48+01:00",
//  "trigger":"click",...}, without a newline.
QByteArray reclaimLogLine(const ReclaimRecord& record, const QDateTime& when);

struct LoggedReclaim {
    QDateTime time;
    QString trigger; // empty when the line names none
    QString line;
};

// A line of the log read back; nothing for a line that is not such an object (a line cut short,
// another program's scribble), so one bad line never hides the others.
std::optional<LoggedReclaim> parseReclaimLogLine(const QByteArray& line);

// "2026-12-25 16:28:48  click         freed 1.2 GB in 0.41 s: ...", in local time.
QString historyLine(const LoggedReclaim& reclaim);

// Whether the settings file asks for the log ("Keep a reclaim log=1" in [Extras]).
bool reclaimLogKept(ProfileService& profiles);

// Appends the record's line stamped now, where the settings ask for the log. False when the
// line was due and could not be written.
bool keepInLog(ProfileService& profiles, ReclaimLogFile& log, const ReclaimRecord& record);

} // namespace quorvin
