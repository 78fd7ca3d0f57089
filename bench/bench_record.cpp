// What telling about a reclaim costs: the two memory snapshots a reclaim now reads and its
// report line, beside the read of the same figures every tick already makes and beside one
// reclaim of the default size through the real ballast bitmaps.
//
//   bench_record [--calls=N] [--mib=MiB]
#include "memory/reclaim.h"
#include "memory/reclaim_record.h"
#include "platform/linux/linux_bitmaps.h"
#include "platform/linux/linux_memory.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace quorvin;
using Clock = std::chrono::steady_clock;

namespace {

template <class F> double microsPerCall(int calls, F f) {
    const auto t0 = Clock::now();
    for (int i = 0; i < calls; ++i)
        f();
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / calls;
}

} // namespace

int main(int argc, char** argv) {
    int calls = 20000;
    std::int64_t mib = 256;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--calls=", 8) == 0)
            calls = std::max(1, std::atoi(argv[i] + 8));
        else if (std::strncmp(argv[i], "--mib=", 6) == 0)
            mib = std::max(1, std::atoi(argv[i] + 6));
    }
    LinuxMemoryManager memory;
    volatile std::int64_t sink = 0;

    const double tick =
        microsPerCall(calls, [&] { sink = sink + memory.memManInfo()->availablePages; });
    const double snapshot =
        microsPerCall(calls, [&] { sink = sink + memory.snapshot()->availableKiB; });
    ReclaimRecord record;
    record.before = memory.snapshot();
    record.after = memory.snapshot();
    record.elapsedMicros = 410'000;
    const double line = microsPerCall(calls, [&] { sink = sink + reportLine(record).size(); });

    // One reclaim as the engine runs it, for scale.
    LinuxBitmapFactory factory;
    const ReclaimPlan plan = *reclaimPlan(static_cast<std::int32_t>(mib), 0, 32);
    const auto t0 = Clock::now();
    {
        std::vector<std::unique_ptr<Bitmap>> held;
        for (const ImageSize& i : plan.images) {
            held.push_back(factory.create(i.width, i.height, 32));
            held.back()->fillRect(0, 0, i.width, i.height, 0xFF);
        }
    }
    const double reclaimMicros =
        std::chrono::duration<double, std::micro>(Clock::now() - t0).count();

    const double added = 2 * snapshot + line;
    std::printf("snapshot        %8.2f us per call  (reference: the tick's own read %.2f us)\n",
                snapshot, tick);
    std::printf("report line     %8.2f us per call\n", line);
    std::printf("added to a run  %8.2f us  (reference: one %lld MiB reclaim %.0f us, %.4f%%)\n",
                added, static_cast<long long>(mib), reclaimMicros, 100.0 * added / reclaimMicros);
    return sink == 42 ? 1 : 0;
}
