/*
 * Appends a reclaim's line only while the settings ask for it, looking the setting up again for
 * each record.
 */
#include "app/reclaim_log.h"

#include "settings/settings_schema.h"

namespace quorvin {

bool reclaimLogKept(ProfileService& profiles) {
    // Without a stored value this reads as false, so nothing is logged.
    return profiles.open(kSettingsFile)->ReadBool(kExtrasSection, kKeepReclaimLog, false);
}

std::optional<LogProblem> keepInLog(ProfileService& profiles, ReclaimLogFile& log,
                                    const ReclaimRecord& record) {
    if (!reclaimLogKept(profiles))
        return std::nullopt;
    return log.append(reclaimLogLine(record, QDateTime::currentDateTime()));
}

QString logWriteError(const LogProblem& problem) {
    return QStringLiteral("the reclaim log could not be written: ") + problem.text();
}

} // namespace quorvin
