#include "app/history_mode.h"

#include "app/reclaim_log.h"

#include <cstdio>

namespace quorvin {

QString historyLine(const LoggedReclaim& r) {
    return QStringLiteral("%1  %2  %3")
        .arg(r.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             (r.trigger.isEmpty() ? QStringLiteral("-") : r.trigger).leftJustified(12), r.line);
}

QString historyText(ReclaimLogFile& log, bool json) {
    QString out;
    for (const QByteArray& line : log.lines()) {
        const std::optional<LoggedReclaim> reclaim = parseReclaimLogLine(line);
        if (!reclaim)
            continue;
        out += json ? QString::fromUtf8(line) : historyLine(*reclaim);
        out += QLatin1Char('\n');
    }
    return out;
}

int historyMode(ReclaimLogFile& log, bool json) {
    std::fputs(historyText(log, json).toLocal8Bit().constData(), stdout);
    return 0;
}

} // namespace quorvin
