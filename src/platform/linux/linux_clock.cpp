/*
 * Turns the local wall clock into a count of days whose fraction is the time of day.
 */
#include "platform/linux/linux_clock.h"

#include <QDate>
#include <QDateTime>

namespace quorvin {

TDateTime toDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    static const qint64 epochDay = QDate(1899, 12, 30).toJulianDay();
    const qint64 days = QDate(year, month, day).toJulianDay() - epochDay;
    const double ms = ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec;
    // 1899-12-31 12:00 gives 1 + 43,200,000 / 86,400,000 = 1.5.
    return static_cast<double>(days) + ms / 86'400'000.0;
}

TDateTime LinuxClock::now() {
    // Date and time come from one reading, so midnight cannot fall between them.
    const QDateTime t = QDateTime::currentDateTime();
    const QDate d = t.date();
    const QTime tm = t.time();
    return toDateTime(d.year(), d.month(), d.day(), tm.hour(), tm.minute(), tm.second(), tm.msec());
}

} // namespace quorvin
