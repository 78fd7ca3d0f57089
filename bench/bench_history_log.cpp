// Writes a reclaim log as a busy session leaves it: one reclaim every so often over the last
// span, each line written by the program's own writer (so the log rotates as the program's
// does), with figures and a report line like those of a level trigger's ballast reclaims.
//
//   bench_history_log FOLDER [--count=N] [--span=SECONDS] [--limit=BYTES]
//   (defaults: 3600 reclaims over the last 3600 s, the program's own limit)
#include "memory/record_figures.h"
#include "platform/linux/reclaim_log_file.h"

#include <QDateTime>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace quorvin;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: bench_history_log FOLDER [--count=N] [--span=SECONDS] [--limit=BYTES]\n",
                   stderr);
        return 2;
    }
    long count = 3600;
    long spanSeconds = 3600;
    std::int64_t limit = LinuxReclaimLogFile::kDefaultLimitBytes;
    for (int i = 2; i < argc; ++i) {
        if (std::strncmp(argv[i], "--count=", 8) == 0)
            count = std::max(1L, std::atol(argv[i] + 8));
        else if (std::strncmp(argv[i], "--span=", 7) == 0)
            spanSeconds = std::max(1L, std::atol(argv[i] + 7));
        else if (std::strncmp(argv[i], "--limit=", 8) == 0)
            limit = std::max<std::int64_t>(1, std::atoll(argv[i] + 8));
    }
    LinuxReclaimLogFile log(argv[1], limit);
    const std::int64_t nowMs = QDateTime::currentMSecsSinceEpoch();
    const std::int64_t gib = 1024 * 1024; // in KiB
    std::int64_t bytes = 0;
    for (long i = 0; i < count; ++i) {
        ReclaimRecord r;
        r.trigger = QStringLiteral("level");
        r.askedBytes = 512LL << 20;
        r.peakBytes = r.askedBytes;
        r.elapsedMicros = 180'000 + 1000 * (i % 97);
        r.before = MemorySnapshot{2 * gib + (i % 50) * gib / 100, gib / 2, 300 * 1024};
        r.after = MemorySnapshot{r.before->availableKiB + gib / 2, gib, 310 * 1024};
        r.pressureSome = 0.12;
        r.pressureFull = 0.0;
        const std::int64_t atMs = nowMs - spanSeconds * 1000 + (i + 1) * spanSeconds * 1000 / count;
        const QByteArray line = reclaimLogLine(r, QDateTime::fromMSecsSinceEpoch(atMs));
        if (const std::optional<LogProblem> problem = log.append(line)) {
            std::fprintf(stderr, "bench_history_log: %s\n", qPrintable(problem->text()));
            return 1;
        }
        bytes += line.size() + 1;
    }
    std::printf("%ld reclaims over the last %ld s, %lld bytes, in %s\n", count, spanSeconds,
                static_cast<long long>(bytes), log.path().c_str());
    return 0;
}
