// Run inside the test machine, on a real kernel with a real delegated user manager: one case of
// the kernel reclaim per run, chosen on the command line. Prints one "VMTEST check" line per check
// and a "VMTEST case" line with the verdict, which the host reads from the console.
#include "platform/errors.h"
#include "platform/linux/kernel_reclaim.h"
#include "vm_guest.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace quorvin;
using namespace quorvin::vm;

namespace {

// Points into argv[1] once main has set it. The check lines and the closing case line print it, so
// it must be set before the first check.
const char* gCase = "";
// Starts true and is only ever lowered by check, so one failed check fails the run even when later
// ones succeed.
bool gPassed = true;

void check(bool ok, const std::string& what) {
    std::printf("VMTEST check %s %s: %s\n", ok ? "ok" : "FAIL", gCase, what.c_str());
    gPassed = gPassed && ok;
}

std::string figures(const KernelReclaimResult& r) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "asked %.1f MiB, current %.1f -> %.1f MiB, reclaimed %.1f MiB%s",
                  mib(r.askedBytes), mib(r.currentBeforeBytes), mib(r.currentAfterBytes),
                  mib(r.reclaimedBytes()), r.partial ? ", partial" : "");
    return text;
}

// Turns a refused request into its message, so that callers can compare it with the expected text.
// A request that goes through yields "(no error)", which matches no expected reason. Exceptions of
// other types pass on to main, which records them as a failed check.
template <typename F> std::string refusal(F&& f) {
    try {
        f();
    } catch (const KernelReclaimError& e) {
        return e.what();
    }
    return "(no error)";
}

const std::string kNotDelegated =
    "The program does not run under your own service manager (user@1000.service)";
const std::string kSlice = "/sys/fs/cgroup/user.slice/user-1000.slice";

// The steps build on each other: the 192 MiB of page cache read first feed both the plain and the
// cache-only request, and the program's own memory is mapped only afterwards, so it cannot blur
// the earlier figures.
void delegated(const std::string& file, bool cacheOnlyExpected) {
    LinuxKernelReclaimer kernel;
    const KernelReclaimState s = kernel.state();
    check(s.available, "available in init.scope under user@1000.service" +
                           (s.whyNot.empty() ? "" : " (" + s.whyNot + ")"));
    // The failed check is already recorded, so main still reports the case as failed; the requests
    // below need an available reclaimer.
    if (!s.available)
        return;
    check(s.cacheOnlyOffered == cacheOnlyExpected,
          std::string("cache only ") + (s.cacheOnlyOffered ? "offered" : "not offered"));
    const std::string manager = kernel.managerFolder().value_or("");

    const std::uint64_t before = cgroupCurrent(manager);
    readIntoCache(file, 0, 192 * MiB);
    const std::uint64_t filled = cgroupCurrent(manager);
    // An unreadable memory.current counts as 0, so this check fails then too. Pages that were
    // already cached would not be charged again, so the range must not be in the cache beforehand.
    check(filled >= before + 180 * MiB, "192 MiB read from disk are charged to the session (" +
                                            std::to_string((filled - before) / MiB) + " MiB)");

    // Both starting figures are taken right before the request. Freed pages may sit on the
    // processors' lists instead of in MemFree, so the gain is the sum of both changes: 60 MiB in
    // MemFree and 34 MiB on the lists make 94 MiB.
    const std::int64_t free0 = memFreeBytes();
    const std::int64_t lists0 = perCpuListBytes();
    const KernelReclaimResult plain = kernel.reclaim(96 * MiB, false);
    const std::int64_t freeGained = memFreeBytes() - free0;
    const std::int64_t gained = freeGained + perCpuListBytes() - lists0;
    const auto reclaimed = static_cast<std::int64_t>(plain.reclaimedBytes());
    check(!plain.partial && reclaimed >= static_cast<std::int64_t>(90 * MiB), figures(plain));
    // Ties the cgroup's own figure to what the machine really gained. For 96 MiB reclaimed, the
    // gain must lie between 86.4 MiB and 121.6 MiB, that is 105.6 plus 16 for other activity on
    // the machine.
    check(gained >= reclaimed * 9 / 10 &&
              gained <= reclaimed * 11 / 10 + 16 * static_cast<std::int64_t>(MiB),
          "free memory rose by " + std::to_string(gained / static_cast<std::int64_t>(MiB)) +
              " MiB (MemFree by " + std::to_string(freeGained / static_cast<std::int64_t>(MiB)) +
              ", the rest on the processors' free lists)");

    if (cacheOnlyExpected) {
        const KernelReclaimResult cache = kernel.reclaim(32 * MiB, true);
        check(!cache.partial && cache.reclaimedBytes() >= 28 * MiB,
              "cache only: " + figures(cache));
    } else {
        check(refusal([&] { kernel.reclaim(32 * MiB, true); }) ==
                  "This kernel cannot keep a reclaim to the page cache",
              "cache only refused where the kernel does not know it");
    }

    // Only programs' memory left and no swap: the kernel takes the cache there is and says EAGAIN.
    readIntoCache(file, 192 * MiB, 32 * MiB);
    const std::size_t anonBytes = 64 * MiB;
    void* anon =
        ::mmap(nullptr, anonBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Untouched anonymous memory has no pages of its own and is not charged; writing it makes the
    // 64 MiB real and gives a pattern to verify after the reclaim.
    std::memset(anon, 0x5A, anonBytes);
    const KernelReclaimResult partial = kernel.reclaim(1024 * MiB, false);
    // At least 24 of the 32 MiB of cache just read must go, while the cgroup must still hold the
    // 64 MiB that cannot be evicted without swap.
    check(partial.partial && partial.reclaimedBytes() >= 24 * MiB &&
              partial.currentAfterBytes >= anonBytes,
          "more than there is: " + figures(partial));
    check(static_cast<unsigned char*>(anon)[anonBytes - 1] == 0x5A,
          "the program's memory is whole");
    ::munmap(anon, anonBytes);
}

void notWritable() {
    LinuxKernelReclaimer kernel;
    const KernelReclaimState s = kernel.state();
    const std::string why = "Your session's memory.reclaim is not writable by you";
    check(!s.available && s.whyNot == why, "not offered: " + s.whyNot);
    check(refusal([&] { kernel.reclaim(MiB, false); }) == why, "a request says why");
}

void session(const std::string& file) {
    LinuxKernelReclaimer kernel;
    const KernelReclaimState s = kernel.state();
    check(!s.available && s.whyNot == kNotDelegated, "not offered in a session scope: " + s.whyNot);
    // This range, 224 to 288 MiB, starts where the reads of the delegated case end, so that case
    // has not already brought it into the cache.
    readIntoCache(file, 224 * MiB, 64 * MiB);
    const std::uint64_t before = cgroupCurrent(kSlice);
    const std::string why = refusal([&] { kernel.reclaim(64 * MiB, false); });
    const std::uint64_t after = cgroupCurrent(kSlice);
    check(why == kNotDelegated, "a request says why: " + why);
    // Only a loss counts, with 4 MiB allowed for noise: from 300 MiB, 296 passes and 295 fails.
    // Growth passes. Adding to the later figure avoids an unsigned subtraction that could wrap.
    check(after + 4 * MiB >= before, "the slice kept its memory (" + std::to_string(before / MiB) +
                                         " -> " + std::to_string(after / MiB) + " MiB)");
    // The slice's file is writable here on purpose: a stray write would have reclaimed.
    const int fd = ::open((kSlice + "/memory.reclaim").c_str(), O_WRONLY);
    // Must come after the measurement, because this write itself reclaims from the slice. Its
    // success shows that the memory stayed for lack of a request, not for lack of permission.
    check(fd >= 0 && ::write(fd, "1M", 2) == 2, "the slice could have been written");
    if (fd >= 0)
        ::close(fd);
}

std::int64_t swapUsedBytes() {
    const std::optional<MemorySnapshot> s = LinuxMemoryManager().snapshot();
    return s ? s->swapUsedKiB * 1024 : -1;
}

// With swap: "cache only" leaves the programs' memory where it is, a plain request swaps it out.
void withSwap(const std::string& file, bool cacheOnlyExpected) {
    LinuxKernelReclaimer kernel;
    check(kernel.state().available, "available with swap");
    const std::size_t anonBytes = 96 * MiB;
    auto* anon = static_cast<unsigned char*>(
        ::mmap(nullptr, anonBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    std::memset(anon, 0x5A, anonBytes);
    const auto mibOf = [](std::int64_t bytes) {
        return std::to_string(bytes / static_cast<std::int64_t>(MiB));
    };
    if (cacheOnlyExpected) {
        readIntoCache(file, 0, 32 * MiB);
        const std::int64_t swap0 = swapUsedBytes();
        // Asks for far more than the 32 MiB of cache just read, so the request has to end partial
        // instead of being met from the programs' memory.
        const KernelReclaimResult cache = kernel.reclaim(256 * MiB, true);
        const std::int64_t swapped = swapUsedBytes() - swap0;
        // Little new swap and a resident set still covering the 96 MiB show together that the
        // anonymous pages stayed in memory.
        check(cache.partial && cache.reclaimedBytes() >= 24 * MiB &&
                  swapped < static_cast<std::int64_t>(4 * MiB) && ownRssBytes() >= anonBytes,
              "cache only: " + figures(cache) + ", swap +" + mibOf(swapped) + " MiB");
    }
    // A fresh starting figure, so that swap used during the cache-only step is not counted here.
    const std::int64_t swap0 = swapUsedBytes();
    const KernelReclaimResult plain = kernel.reclaim(48 * MiB, false);
    const std::int64_t swapped = swapUsedBytes() - swap0;
    // Of the 48 MiB asked, 32 must show up as swap; the remainder may come from page cache.
    check(plain.reclaimedBytes() >= 40 * MiB && swapped >= static_cast<std::int64_t>(32 * MiB),
          "programs' memory to swap: " + figures(plain) + ", swap +" + mibOf(swapped) + " MiB");
    // Reading these bytes brings their pages back from swap if they were moved out, so the first
    // and last page are checked after the round trip.
    check(anon[0] == 0x5A && anon[anonBytes - 1] == 0x5A, "the program's memory comes back whole");
    ::munmap(anon, anonBytes);
}

// A user's program at work: its own memory and a mapping of a file, both touched every second,
// for the given seconds. Checks nothing; the run script measures the machine around it once it
// has said "VMTEST busy ready" (its memory written and the mapping read once).
int busy(const std::string& file, std::uint64_t anonMiB, std::uint64_t mapMiB, int seconds) {
    const std::uint64_t anonBytes = anonMiB * MiB;
    const std::uint64_t mapBytes = mapMiB * MiB;
    auto* anon = static_cast<unsigned char*>(
        ::mmap(nullptr, anonBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    auto* mapped = fd < 0 ? MAP_FAILED : ::mmap(nullptr, mapBytes, PROT_READ, MAP_SHARED, fd, 0);
    if (anon == MAP_FAILED || mapped == MAP_FAILED) {
        std::printf("VMTEST check FAIL busy: cannot map its memory\n");
        return 1;
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    std::memset(anon, 0x5A, anonBytes);
    volatile unsigned sum = 0;
    for (int s = 0; s < seconds; ++s) {
        for (std::uint64_t at = 0; at < anonBytes; at += page)
            anon[at] = static_cast<unsigned char>(anon[at] + 1);
        for (std::uint64_t at = 0; at < mapBytes; at += page)
            sum = sum + static_cast<const unsigned char*>(mapped)[at];
        if (s == 0) {
            std::printf("VMTEST busy ready\n");
            std::fflush(stdout);
        }
        ::sleep(1);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Handled before the case setup, so this mode prints no case line; its exit status is all it
    // reports apart from a mapping failure.
    if (argc == 6 && std::strcmp(argv[1], "busy") == 0)
        return busy(argv[2], std::strtoull(argv[3], nullptr, 10),
                    std::strtoull(argv[4], nullptr, 10), std::atoi(argv[5]));
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s delegated|not-writable|session|swap FILE [cache-only]\n"
                     "       %s busy FILE ANON-MIB MAP-MIB SECONDS\n",
                     argv[0], argv[0]);
        return 2;
    }
    gCase = argv[1];
    const std::string file = argv[2];
    try {
        if (std::strcmp(gCase, "delegated") == 0)
            delegated(file, argc > 3 && std::strcmp(argv[3], "cache-only") == 0);
        else if (std::strcmp(gCase, "not-writable") == 0)
            notWritable();
        else if (std::strcmp(gCase, "session") == 0)
            session(file);
        else if (std::strcmp(gCase, "swap") == 0)
            withSwap(file, argc > 3 && std::strcmp(argv[3], "cache-only") == 0);
        else
            check(false, "unknown case");
    } catch (const std::exception& e) {
        // An exception becomes a failed check, so the closing case line is still printed for the
        // host.
        check(false, std::string("error: ") + e.what());
    }
    std::printf("VMTEST case %s %s\n", gCase, gPassed ? "passed" : "failed");
    return gPassed ? 0 : 1;
}
