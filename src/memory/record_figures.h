#pragma once
// A reclaim's record by name: the figures the bus announces with each reclaim, and the line the
// reclaim log keeps of it (the same figures, with its time and report line), read back as well.
#include "memory/reclaim_record.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace quorvin {

// A record's figures by name: method, askedBytes, peakBytes, elapsedMicros, complete, and where
// known availableBeforeKiB / availableAfterKiB, freeBeforeKiB / freeAfterKiB,
// swapUsedBeforeKiB / swapUsedAfterKiB, cgroupBeforeBytes / cgroupAfterBytes, freedBytes,
// pressureSome / pressureFull, shortOf, toSwapBytes / compressedSwap, trigger.
QVariantMap recordFigures(const ReclaimRecord& record);

// The log's line of a record: one JSON object of its figures with its time (ISO 8601 with the
// offset from UTC) and its report line, keys in order, without a newline:
// {"askedBytes":..,"line":"freed ..","method":"ballast","time":"2026-12-25T16:28:48+01:00",
//  "trigger":"click",...}
QByteArray reclaimLogLine(const ReclaimRecord& record, const QDateTime& when);

struct LoggedReclaim {
    QDateTime time;
    QString trigger; // empty when the line names none
    QString line;
};

// A line of the log read back; nothing for a line that is not such an object (a line cut short,
// another program's scribble, raw control bytes that no JSON writer leaves unescaped), so one
// bad line never hides the others.
std::optional<LoggedReclaim> parseReclaimLogLine(const QByteArray& line);

} // namespace quorvin
