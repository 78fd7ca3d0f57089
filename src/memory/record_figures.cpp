/*
 * Turns a reclaim record into a map of named figures, and that map into one line of JSON for a log
 * that can be read back. The log line adds the time and the report sentence to the figures.
 * Reading back recovers just the time, trigger and sentence, so the figures serve other readers of
 * the log.
 */
#include "memory/record_figures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace quorvin {

QVariantMap recordFigures(const ReclaimRecord& r) {
    QVariantMap m{
        {QStringLiteral("method"), methodName(r.method)},
        {QStringLiteral("askedBytes"), qlonglong{r.askedBytes}},
        {QStringLiteral("peakBytes"), qlonglong{r.peakBytes}},
        {QStringLiteral("elapsedMicros"), qlonglong{r.elapsedMicros}},
    };
    // The name lands inside each key: "Before" gives availableBeforeKiB, freeBeforeKiB and
    // swapUsedBeforeKiB. A missing snapshot adds no keys, so absent stays distinct from zero.
    const auto put = [&m](const char* name, const std::optional<MemorySnapshot>& s) {
        if (!s)
            return;
        const QString when = QLatin1String(name);
        m.insert(QStringLiteral("available%1KiB").arg(when), qlonglong{s->availableKiB});
        m.insert(QStringLiteral("free%1KiB").arg(when), qlonglong{s->freeKiB});
        m.insert(QStringLiteral("swapUsed%1KiB").arg(when), qlonglong{s->swapUsedKiB});
    };
    put("Before", r.before);
    put("After", r.after);
    if (r.cgroupBeforeBytes)
        m.insert(QStringLiteral("cgroupBeforeBytes"), qlonglong{*r.cgroupBeforeBytes});
    if (r.cgroupAfterBytes)
        m.insert(QStringLiteral("cgroupAfterBytes"), qlonglong{*r.cgroupAfterBytes});
    if (r.pressureSome)
        m.insert(QStringLiteral("pressureSome"), *r.pressureSome);
    if (r.pressureFull)
        m.insert(QStringLiteral("pressureFull"), *r.pressureFull);
    m.insert(QStringLiteral("complete"), r.complete);
    // A session that grew during the run counts as 0 freed: 100 before and 120 after gives 0, not
    // -20.
    if (r.cgroupBeforeBytes && r.cgroupAfterBytes)
        m.insert(QStringLiteral("freedBytes"),
                 qlonglong{std::max<std::int64_t>(*r.cgroupBeforeBytes - *r.cgroupAfterBytes, 0)});
    if (!r.shortOf.isEmpty())
        m.insert(QStringLiteral("shortOf"), r.shortOf);
    if (r.toSwapBytes) {
        m.insert(QStringLiteral("toSwapBytes"), qlonglong{*r.toSwapBytes});
        m.insert(QStringLiteral("compressedSwap"), r.compressedSwap);
    }
    if (!r.trigger.isEmpty())
        m.insert(QStringLiteral("trigger"), r.trigger);
    return m;
}

QByteArray reclaimLogLine(const ReclaimRecord& record, const QDateTime& when) {
    QJsonObject o = QJsonObject::fromVariantMap(recordFigures(record));
    // ISODate text carries no offset for a plain local time, so the time is first pinned to its
    // own offset and stays unambiguous when read elsewhere.
    o.insert(QStringLiteral("time"),
             when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODate));
    o.insert(QStringLiteral("line"), reportLine(record));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A trailing newline is a control character too, so the caller must strip it. The cast keeps UTF-8
// bytes from 0x80 up from counting as negative.
std::optional<LoggedReclaim> parseReclaimLogLine(const QByteArray& line) {
    // JSON has no raw control characters; the parser would let them through into the text.
    if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<uchar>(c) < 0x20; }))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    // Malformed or empty text gives a null document, which also ends here.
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
    // Optional, since the writer omits an empty trigger; a missing one reads as empty.
    r.trigger = o.value(QLatin1String("trigger")).toString();
    r.line = text.toString();
    return r;
}

} // namespace quorvin
