// Reclaim speed through the real Linux ballast bitmaps, against the plainest honest baseline
// (one mapping, memset on one thread, unmap), with the machine's write bandwidth over memory that
// is already committed as the ceiling.
//
//   bench_reclaim [--pressure[=GiB]] [--runs=N] [--sizes=MiB,MiB,...]
//   [--hugepages=always|never|both] [--idle=SECONDS]
//
// The first run of each kind is labelled cold, the others hot (run back to back). A virtual
// machine hands freed memory back to its host after a few seconds idle, and committing it again
// is slower: --idle waits that long before every run, and every run is then cold.
// --pressure fills the page cache with a file of that many GiB (default: MemFree less 1 GiB) in
// $TMPDIR or /var/tmp before every run, so the runs exceed MemFree and the kernel must drop cache.
#include "memory/reclaim.h"
#include "platform/errors.h"
#include "platform/linux/file_reads.h"
#include "platform/linux/fill_pool.h"
#include "platform/linux/linux_bitmaps.h"
#include "platform/linux/linux_memory.h"
#include "platform/linux/meminfo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quorvin;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double GiB = 1024.0 * 1024.0 * 1024.0;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Finds a figure of this process by its label, which must include the colon, since the number is
// read from straight after it. Gives -1 if the file can't be read or the label isn't there.
std::int64_t statusKiB(const char* name) {
    char buffer[8192];
    const auto n = readSmallFile("/proc/self/status", buffer, sizeof buffer);
    if (!n)
        return -1;
    const std::string_view text(buffer, *n);
    const std::size_t at = text.find(name);
    if (at == std::string_view::npos)
        return -1;
    return std::strtoll(buffer + at + std::strlen(name), nullptr, 10);
}
std::int64_t rssKiB() {
    return statusKiB("VmRSS:");
}

// Memory of this process backed by huge pages, summed by the kernel over all its mappings. On -1
// printRun() leaves the share out; the 14 is the length of the label.
std::int64_t hugeKiB() {
    char buffer[8192];
    const auto n = readSmallFile("/proc/self/smaps_rollup", buffer, sizeof buffer);
    if (!n)
        return -1;
    const std::string_view text(buffer, *n);
    const std::size_t at = text.find("AnonHugePages:");
    return at == std::string_view::npos ? -1 : std::strtoll(buffer + at + 14, nullptr, 10);
}

// An unreadable file gives a result with no figures set, so callers read each one with
// value_or(0).
MeminfoKiB meminfo() {
    char buffer[8192];
    const auto n = readSmallFile("/proc/meminfo", buffer, sizeof buffer);
    return n ? parseMeminfo(std::string_view(buffer, *n)) : MeminfoKiB{};
}

// One run of either kind. When refused is set, printRun() prints only the refusal and uses none of
// the other figures.
struct RunFigures {
    double commitSeconds = 0, releaseSeconds = 0;
    double bytes = 0;
    std::int64_t rssBefore = 0, rssHeld = 0, rssAfter = 0, hugeHeld = 0;
    bool refused = false;
};

RunFigures engineRun(LinuxBitmapFactory& factory, std::int64_t mib, int depth) {
    RunFigures f;
    const ReclaimPlan plan = *reclaimPlan(static_cast<std::int32_t>(mib), 0, depth);
    // The rate is worked out from what the plan really holds, not from the MiB asked for.
    f.bytes = static_cast<double>(plan.heldBytes());
    // Owns the images until the clear() below. They must all stay alive together, as the resident
    // set at its height is the sum of them.
    std::vector<std::unique_ptr<Bitmap>> held;
    f.rssBefore = rssKiB();
    const auto t0 = Clock::now();
    try {
        // Thrown inside the try so that a budget too small for the whole plan and a failure to
        // create one image end the same way, as a refused run. Images made before such a failure
        // stay in held and are released by the clear() below.
        if (!factory.fits(static_cast<std::uint64_t>(f.bytes)))
            throw OutOfResources();
        for (const ImageSize& i : plan.images) {
            held.push_back(factory.create(i.width, i.height, depth));
            held.back()->fillRect(0, 0, i.width, i.height, 0xFF);
        }
    } catch (const OutOfResources&) {
        f.refused = true;
    }
    const auto t1 = Clock::now();
    // Both figures have to be read before held is cleared, while the bitmaps still occupy their
    // memory.
    f.rssHeld = rssKiB();
    f.hugeHeld = hugeKiB();
    held.clear();
    const auto t2 = Clock::now();
    f.rssAfter = rssKiB();
    f.commitSeconds = seconds(t0, t1);
    f.releaseSeconds = seconds(t1, t2);
    return f;
}

RunFigures baselineRun(std::int64_t mib) {
    RunFigures f;
    // Shifting by 20 turns MiB into bytes: 256 becomes 268435456.
    const std::size_t bytes = static_cast<std::size_t>(mib) << 20;
    f.bytes = static_cast<double>(bytes);
    f.rssBefore = rssKiB();
    const auto t0 = Clock::now();
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        f.refused = true;
        return f;
    }
    // The mapping alone takes no memory; this write makes the kernel supply each page as it is
    // first touched, so the time covers committing and filling on a single thread.
    std::memset(p, 0xFF, bytes);
    const auto t1 = Clock::now();
    f.rssHeld = rssKiB();
    ::munmap(p, bytes);
    const auto t2 = Clock::now();
    f.rssAfter = rssKiB();
    f.commitSeconds = seconds(t0, t1);
    f.releaseSeconds = seconds(t1, t2);
    return f;
}

// A second pass with the engine's threads over a bitmap already committed.
double ceilingGiBs(LinuxBitmapFactory& factory, std::int64_t mib) {
    try {
        auto bitmap = factory.create(mib * 256, 1024, 32); // mib MiB
        // The clock starts only after the bitmap exists, which keeps the cost of creating it out
        // of the ceiling. 1024 MiB written in 0.1 s gives 10 GiB/s.
        const auto t0 = Clock::now();
        bitmap->fillRect(0, 0, mib * 256, 1024, 0x00);
        const auto t1 = Clock::now();
        return static_cast<double>(mib) / 1024.0 / seconds(t0, t1);
    } catch (const OutOfResources&) {
        // Zero stands for no ceiling, and printRun() then leaves out the percentage.
        return 0;
    }
}

// These three are set by main() from the options and read by fillPageCache(). An empty file name
// means that no pressure was asked for.
std::string pressureFile;
double pressureGiB = 0;
double idleSeconds = 0;

// Writes the file once and then reads it back before each run, so the page cache holds it.
void fillPageCache() {
    // The wait comes before the test for a pressure file, so --idle works without --pressure too.
    if (idleSeconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
    if (pressureFile.empty())
        return;
    const std::size_t chunk = 8 << 20;
    std::vector<char> buffer(chunk, 'q');
    const std::uint64_t want = static_cast<std::uint64_t>(pressureGiB * GiB);
    int fd = ::open(pressureFile.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0) {
        std::perror("pressure file");
        std::exit(1);
    }
    // Seeking to the end gives the file's present size and also puts the offset where the missing
    // part is to be appended. On later calls the file is already long enough and nothing is
    // written.
    const off_t have = ::lseek(fd, 0, SEEK_END);
    if (static_cast<std::uint64_t>(have) < want) {
        // Writes whole chunks of 8 MiB, so the file can end up to one chunk past the size wanted:
        // 20 MiB wanted gives 24. If a write fails, the file stays shorter and the run goes on
        // with what there is.
        for (std::uint64_t done = static_cast<std::uint64_t>(have); done < want; done += chunk)
            if (::write(fd, buffer.data(), chunk) < 0)
                break;
    }
    ::lseek(fd, 0, SEEK_SET);
    // The data read is thrown away; the reading itself is what brings the file into the page
    // cache. It depends on the offset having been set back to the start.
    while (::read(fd, buffer.data(), chunk) > 0) {
    }
    ::close(fd);
    const MeminfoKiB m = meminfo();
    std::printf("  page cache filled: MemFree %.2f GiB, Cached %.2f GiB, MemAvailable %.2f GiB\n",
                m.memFree.value_or(0) / 1048576.0, m.cached.value_or(0) / 1048576.0,
                m.memAvailable.value_or(0) / 1048576.0);
}

// Prints one run on one line. A baseline or ceiling of 0 means there is none to compare with, and
// that column is dropped, which also avoids dividing by zero.
void printRun(const char* what, const RunFigures& f, double baselineGiBs, double ceiling) {
    if (f.refused) {
        std::printf("  %-22s refused (Out of system resources)\n", what);
        return;
    }
    // For example, 4 GiB committed in 0.8 s is 5.00 GiB/s; against a baseline of 2.5 the ratio is
    // 2.00, and against a ceiling of 20 it is 25%.
    const double gibs = f.bytes / GiB / f.commitSeconds;
    const double gib = f.bytes / GiB;
    std::printf("  %-22s %6.2f GiB/s", what, gibs);
    if (baselineGiBs > 0)
        std::printf("  ratio %.2f", gibs / baselineGiBs);
    if (ceiling > 0)
        std::printf("  %3.0f%% of ceiling", 100.0 * gibs / ceiling);
    std::printf("  release %.2f ms (%.2f ms/GiB)", f.releaseSeconds * 1e3,
                f.releaseSeconds * 1e3 / gib);
    // The huge page figure is in KiB and the run's size in bytes, hence the 1024: 786432 KiB in a
    // run of 1 GiB is 75%.
    if (f.hugeHeld >= 0)
        std::printf("  huge %.0f%%", 100.0 * f.hugeHeld * 1024.0 / f.bytes);
    // Memory counts as given back if the resident set ends within 16 MiB of where it began, in
    // either direction; 300 KiB left over is still "back".
    const std::int64_t leftKiB = f.rssAfter - f.rssBefore;
    std::printf("  RSS after %+lld KiB%s\n", static_cast<long long>(leftKiB),
                std::llabs(leftKiB) < 16 * 1024 ? " (back)" : " (NOT BACK)");
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::int64_t> sizes{256, 1024, 4096};
    std::string huge = "always";
    bool pressure = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.starts_with("--pressure")) {
            pressure = true;
            // "--pressure=" is 11 characters long, so only a longer argument carries a size.
            // Without one pressureGiB stays 0, which makes the code below choose the size itself.
            if (a.size() > 11)
                pressureGiB = std::atof(a.c_str() + 11);
        } else if (a.starts_with("--idle=")) {
            idleSeconds = std::atof(a.c_str() + 7);
        } else if (a.starts_with("--runs=")) {
            runs = std::max(1, std::atoi(a.c_str() + 7));
        } else if (a.starts_with("--sizes=")) {
            sizes.clear();
            for (const char* p = a.c_str() + 8; *p;) {
                // strtoll stores the end of the number in p itself, so the loop goes on from there
                // after stepping over a comma.
                sizes.push_back(std::strtoll(p, const_cast<char**>(&p), 10));
                if (*p == ',')
                    ++p;
            }
        } else if (a.starts_with("--hugepages=")) {
            huge = a.substr(12);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--pressure[=GiB]] [--runs=N] [--sizes=MiB,...] "
                         "[--hugepages=always|never|both] [--idle=SECONDS]\n",
                         argv[0]);
            return 2;
        }
    }
    if (pressure) {
        const char* tmp = std::getenv("TMPDIR");
        pressureFile = std::string(tmp ? tmp : "/var/tmp") + "/bench_reclaim.pressure";
        // Picks MemFree less 1 GiB but never under 1 GiB: 6 GiB free gives 5, and 1.5 GiB free
        // gives 1.
        if (pressureGiB <= 0)
            pressureGiB = std::max(1.0, meminfo().memFree.value_or(0) / 1048576.0 - 1.0);
    }

    const unsigned cores = std::thread::hardware_concurrency();
    const MeminfoKiB m = meminfo();
    std::printf("machine: %u cores, MemTotal %.1f GiB, MemAvailable %.1f GiB, fill threads %u\n",
                cores, m.memTotal.value_or(0) / 1048576.0, m.memAvailable.value_or(0) / 1048576.0,
                fillThreadCount(SIZE_MAX));
    {
        CommitBudgetReader reader;
        const auto t0 = Clock::now();
        std::uint64_t budget = 0;
        // With 1000 calls, the total in seconds times 1000 is the microseconds of one call: 0.02 s
        // in all is 20 us each. The same holds for the memory figures below.
        for (int i = 0; i < 1000; ++i)
            budget = reader.budgetBytes();
        std::printf("commit budget now %.2f GiB; one check %.1f us\n", budget / GiB,
                    seconds(t0, Clock::now()) * 1e3);
        LinuxMemoryManager manager;
        const auto t1 = Clock::now();
        for (int i = 0; i < 1000; ++i)
            manager.memManInfo();
        std::printf("memory figures: one reading %.1f us\n", seconds(t1, Clock::now()) * 1e3);
    }
    if (pressure)
        std::printf("pressure: page cache filled from %s (%.1f GiB) before every run\n",
                    pressureFile.c_str(), pressureGiB);

    struct Mode {
        const char* name;
        HugePages pages;
    };
    std::vector<Mode> modes;
    if (huge == "always" || huge == "both")
        modes.push_back({"huge pages", HugePages::Always});
    if (huge == "never" || huge == "both")
        modes.push_back({"small pages", HugePages::Never});

    for (const std::int64_t mib : sizes) {
        std::printf("\n%lld MiB (target %lld.0 MB, depth 32, twelve images)\n",
                    static_cast<long long>(mib), static_cast<long long>(mib));
        // Keeps the quickest baseline run, so the engine's ratios are measured against the best
        // result of the plain way. It stays 0 if every baseline was refused, and no ratio is
        // printed then.
        double baseline = 0;
        for (int run = 0; run < runs; ++run) {
            fillPageCache();
            const RunFigures b = baselineRun(mib);
            // With an idle wait before every run none follows straight on another, so all are
            // labelled cold.
            const char* label = run == 0 || idleSeconds > 0 ? "baseline cold" : "baseline hot";
            printRun(label, b, 0, 0);
            if (!b.refused)
                baseline = std::max(baseline, b.bytes / GiB / b.commitSeconds);
        }
        for (const Mode& mode : modes) {
            // The page mode is handed over when the factory is made, so each mode gets a factory
            // of its own, used for its ceiling and all its runs.
            LinuxBitmapFactory factory("/", mode.pages);
            std::printf("  [%s%s]\n", mode.name,
                        mode.pages == HugePages::Always && !factory.hugePagesOffered()
                            ? ": not offered by the kernel"
                            : "");
            fillPageCache();
            // Measured once per size and mode, before the engine's runs, as each of their lines is
            // printed with its share of it.
            const double ceiling = ceilingGiBs(factory, mib);
            std::printf("  %-22s %6.2f GiB/s (second pass, %u threads)\n", "ceiling", ceiling,
                        fillThreadCount(static_cast<std::size_t>(mib) << 20));
            for (int run = 0; run < runs; ++run) {
                fillPageCache();
                const RunFigures e = engineRun(factory, mib, 32);
                printRun(run == 0 || idleSeconds > 0 ? "engine cold" : "engine hot", e, baseline,
                         ceiling);
            }
        }
    }
    // The file is kept through all sizes and modes, so that it is written only once, and removed
    // at the end.
    if (pressure)
        ::unlink(pressureFile.c_str());
    return 0;
}
