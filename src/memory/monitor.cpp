/*
 * Computes the memory figures and captions from page counts and KB amounts, using integers alone
 * and holding no state.
 */
#include "memory/monitor.h"

namespace quorvin {

namespace {
constexpr std::int64_t kMB = 1024 * 1024;

QString tenthsText(std::int64_t whole, std::int64_t tenths) {
    return QString::number(whole) + QLatin1Char('.') + QString::number(tenths);
}
} // namespace

TotalFigures totalFigures(const MemoryPages& pages) {
    const std::int64_t bytes = pages.pageSize * pages.totalPages;
    TotalFigures t;
    t.wholeMB = bytes / kMB;
    // Scaling by ten before the division keeps the first decimal, and % 10 isolates it: 16.78 MB
    // gives 167, then 7.
    t.tenths = (bytes * 10 / kMB) % 10;
    t.totalKB = bytes / 1024;
    t.text = QStringLiteral("Total Windows RAM: ") + tenthsText(t.wholeMB, t.tenths) +
             QStringLiteral(" MB");
    return t;
}

std::int64_t availableKiBOf(const MemoryPages& pages) {
    return pages.pageSize * pages.availablePages / 1024;
}

QString availableText(std::int64_t availableKB) {
    // For 5000 KB the whole part is 4 and 50000 / 1024 is 48, so the text reads 4.8 MB.
    return QStringLiteral("Available RAM: ") +
           tenthsText(availableKB / 1024, (availableKB * 10 / 1024) % 10) + QStringLiteral(" MB");
}

std::int64_t availablePercent(std::int64_t availableKB, std::int64_t totalKB) {
    // Multiplied first, since dividing 5000 by 16384 would already give 0 instead of 30.
    return totalKB > 0 ? availableKB * 100 / totalKB : 0;
}

QString titleText(std::int64_t availableKB, std::int64_t totalKB) {
    return QString::number(availablePercent(availableKB, totalKB)) + QStringLiteral("% - ") +
           QString::number(availableKB) + QStringLiteral("KB Free");
}

} // namespace quorvin
