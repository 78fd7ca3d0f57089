#include "app/reclaim_log.h"

#include "settings/settings_schema.h"

namespace quorvin {

bool reclaimLogKept(ProfileService& profiles) {
    return profiles.open(kSettingsFile)->ReadBool(kExtrasSection, kKeepReclaimLog, false);
}

bool keepInLog(ProfileService& profiles, ReclaimLogFile& log, const ReclaimRecord& record) {
    if (!reclaimLogKept(profiles))
        return true;
    return log.append(reclaimLogLine(record, QDateTime::currentDateTime()));
}

} // namespace quorvin
