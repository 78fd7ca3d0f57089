#pragma once
// The memory figures as the window shows them. All arithmetic is 64-bit; every megabyte figure is
// truncated to one decimal, never rounded.
#include "platform/memory_manager.h"

#include <QString>
#include <cstdint>

namespace quorvin {

struct TotalFigures {
    std::int64_t wholeMB = 0; // whole megabytes of the total
    std::int64_t tenths = 0;  // its tenths digit
    std::int64_t totalKB = 0; // the gauge's maximum
    QString text;             // "Total Windows RAM: 16.0 MB"
};

TotalFigures totalFigures(const MemoryPages& pages);
// The available figure of the pages in KB (pages x page size / 1024). FreeKilobytes(TForm1&) is the
// window's step that reads the pages and remembers this figure.
std::int64_t availableKiBOf(const MemoryPages& pages);
// "Available RAM: 4.8 MB"
QString availableText(std::int64_t availableKB);
// The percentage of the total that is available, truncated; 0 while the total is unknown (0).
std::int64_t availablePercent(std::int64_t availableKB, std::int64_t totalKB);
// "30% - 5000KB Free": the title names the available figure "Free".
QString titleText(std::int64_t availableKB, std::int64_t totalKB);

} // namespace quorvin
