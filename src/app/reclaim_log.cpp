/*
 * Turns a finished reclaim into one compact JSON line and a stored line back into text for
 * display. Writing goes through keepInLog(), which checks the setting before it formats and
 * appends; reading goes through parseReclaimLogLine(), whose result historyLine() lays out. No
 * state is held between calls.
 */
#include "app/reclaim_log.h"

#include "app/window_bus.h"
#include "settings/settings_schema.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

namespace quorvin {

QByteArray reclaimLogLine(const ReclaimRecord& record, const QDateTime& when) {
    QJsonObject o = QJsonObject::fromVariantMap(recordFigures(record));
    // Qt::ISODate leaves the offset out for a plain local time, so the time is first tied to its
    // own offset (+01:00, say).
    o.insert(QStringLiteral("time"),
             when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODate));
    o.insert(QStringLiteral("line"), reportLine(record));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<LoggedReclaim> parseReclaimLogLine(const QByteArray& line) {
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue time = o.value(QLatin1String("time"));
    const QJsonValue text = o.value(QLatin1String("line"));
    if (!time.isString() || !text.isString())
        return std::nullopt;
    LoggedReclaim r;
    r.time = QDateTime::fromString(time.toString(), Qt::ISODate);
    if (!r.time.isValid())
        return std::nullopt;
    r.trigger = o.value(QLatin1String("trigger")).toString();
    r.line = text.toString();
    return r;
}

QString historyLine(const LoggedReclaim& r) {
    // One arg() call fills all three places, so a "%1" inside the report line stays as it is. A
    // trigger longer than 12 characters is not cut.
    return QStringLiteral("%1  %2  %3")
        .arg(r.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             (r.trigger.isEmpty() ? QStringLiteral("-") : r.trigger).leftJustified(12), r.line);
}

bool reclaimLogKept(ProfileService& profiles) {
    return profiles.open(kSettingsFile)->ReadBool(kExtrasSection, kKeepReclaimLog, false);
}

bool keepInLog(ProfileService& profiles, ReclaimLogFile& log, const ReclaimRecord& record) {
    if (!reclaimLogKept(profiles))
        return true;
    return log.append(reclaimLogLine(record, QDateTime::currentDateTime()));
}

} // namespace quorvin
