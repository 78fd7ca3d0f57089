// Run inside the test machine (bench/vm_reclaim.sh boots it): one way of freeing memory per run,
// with the page cache first filled from a file on a real disk. Prints one "VMBENCH" line: the
// method, what was asked, the free memory gained, the time taken and the program's own resident
// set before, at the peak and after.
//
//   bench_vm_reclaim kernel|ballast|ballast-raw|drop_caches FILE FILL-MiB ASK-MiB
//
// kernel: the session's memory.reclaim (run it as the user inside the session);
// ballast: the program's own engine, bitmaps of MemFree + ASK (within its commit budget), written
// and released; ballast-raw: the same bitmap of MemFree + ASK without the budget's check;
// drop_caches: root's "echo 1 > /proc/sys/vm/drop_caches", the reference.
#include "memory/reclaim.h"
#include "platform/errors.h"
#include "platform/linux/kernel_reclaim.h"
#include "platform/linux/linux_bitmaps.h"
#include "vm_guest.h"

#include <chrono>
#include <cstring>
#include <memory>

using namespace quorvin;
using namespace quorvin::vm;
using Clock = std::chrono::steady_clock;

namespace {

std::int64_t freeNow() {
    return memFreeBytes() + perCpuListBytes();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: %s kernel|ballast|ballast-raw|drop_caches FILE FILL-MiB ASK-MiB\n",
                     argv[0]);
        return 2;
    }
    const std::string method = argv[1];
    const std::uint64_t fill = std::strtoull(argv[3], nullptr, 10) * MiB;
    const std::uint64_t ask = std::strtoull(argv[4], nullptr, 10) * MiB;
    readIntoCache(argv[2], 0, fill);

    const std::int64_t free0 = freeNow();
    const std::uint64_t rss0 = ownRssBytes();
    std::uint64_t rssPeak = rss0;
    std::uint64_t asked = ask;
    std::string note;
    const auto t0 = Clock::now();
    try {
        if (method == "kernel") {
            const KernelReclaimResult r = LinuxKernelReclaimer().reclaim(ask, false);
            if (r.partial)
                note = " partial";
        } else if (method == "ballast") {
            // The target that would make the engine push ASK out of the cache: all that is free
            // now and ASK more, cut to what its commit budget allows, as the program would
            // otherwise refuse the run. Nine tenths of the budget: the engine checks it again
            // before each bitmap, and the room shrinks as the ballast grows.
            const std::uint64_t budget = CommitBudgetReader().budgetBytes() / 10 * 9;
            const std::uint64_t wanted = static_cast<std::uint64_t>(memFreeBytes()) + ask;
            const auto targetMB = static_cast<std::int32_t>(std::min(wanted, budget) / MiB);
            note = " held_mib=" + std::to_string(targetMB) +
                   (budget < wanted ? " (cut to the commit budget)" : "");
            LinuxBitmapFactory factory;
            const ReclaimPlan plan = *reclaimPlan(targetMB, 0, 32);
            if (!factory.fits(static_cast<std::uint64_t>(plan.heldBytes())))
                throw OutOfResources();
            std::vector<std::unique_ptr<Bitmap>> held;
            for (const ImageSize& i : plan.images) {
                held.push_back(factory.create(i.width, i.height, 32));
                held.back()->fillRect(0, 0, i.width, i.height, 0xFF);
            }
            rssPeak = ownRssBytes();
        } else if (method == "ballast-raw") {
            // The same bitmaps made without the budget's check: what occupying MemFree + ASK costs.
            const std::uint64_t bytes = static_cast<std::uint64_t>(memFreeBytes()) + ask;
            note = " held_mib=" + std::to_string(bytes / MiB);
            const auto width = static_cast<std::int64_t>(bytes / 4096);
            LinuxBitmap bitmap(width, 1024, 32, bytes, true);
            bitmap.fillRect(0, 0, width, 1024, 0xFF);
            rssPeak = ownRssBytes();
        } else if (method == "drop_caches") {
            asked = fill;
            const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY);
            if (fd < 0 || ::write(fd, "1", 1) != 1)
                throw Error(std::string("drop_caches: ") + std::strerror(errno));
            ::close(fd);
        } else {
            std::fprintf(stderr, "unknown method %s\n", method.c_str());
            return 2;
        }
    } catch (const std::exception& e) {
        note += std::string(" error: ") + e.what();
    }
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    const std::int64_t gained = freeNow() - free0;
    const std::uint64_t rss1 = ownRssBytes();
    std::printf("VMBENCH %s asked_mib=%.1f gained_mib=%.1f seconds=%.4f rss_mib=%.1f/%.1f/%.1f%s\n",
                method.c_str(), mib(static_cast<std::int64_t>(asked)), mib(gained), secs,
                mib(static_cast<std::int64_t>(rss0)), mib(static_cast<std::int64_t>(rssPeak)),
                mib(static_cast<std::int64_t>(rss1)), note.c_str());
    return note.find("error") == std::string::npos ? 0 : 1;
}
