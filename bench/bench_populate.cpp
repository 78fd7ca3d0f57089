// What the ballast engine's fill pass costs over committing alone. The engine commits each run
// of a bitmap with MADV_POPULATE_WRITE (the kernel hands out zeroed pages) and then writes 0xFF
// over it; this compares that (through LinuxBitmap itself) with MADV_POPULATE_WRITE alone on the
// same number of threads and with a write of one byte a page, and checks by the resident set and
// MemFree that both commit the same bytes.
//
//   bench_populate [--sizes=MiB,MiB,...] [--runs=N]
#include "platform/linux/file_reads.h"
#include "platform/linux/fill_pool.h"
#include "platform/linux/linux_bitmaps.h"
#include "platform/linux/linux_memory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quorvin;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t MiB = 1024 * 1024;
constexpr std::size_t hugeBytes = 2 * MiB;

// Reads the process's resident set from the "VmRSS:" line; the 6 skips that label, and strtoll
// passes over the blanks and stops at the unit. Gives -1 if the file can't be read or has no such
// line.
std::int64_t rssKiB() {
    const std::optional<std::string> s = readWholeFile("/proc/self/status");
    const std::size_t at = s ? s->find("VmRSS:") : std::string::npos;
    return at == std::string::npos ? -1 : std::strtoll(s->c_str() + at + 6, nullptr, 10);
}

// The free memory of the whole machine, not of this process, so what other programs take or give
// back in the meantime shows up in differences of it.
std::int64_t memFreeKiB() {
    const std::optional<MemorySnapshot> s = LinuxMemoryManager().snapshot();
    return s ? s->freeKiB : -1;
}

// One measured run. Both memory figures count upwards as memory is committed: the resident set
// after less before, and MemFree before less after.
struct Figures {
    double seconds = 0;
    double releaseSeconds = 0;
    std::int64_t rssGainKiB = 0;
    std::int64_t freeDropKiB = 0;
};

// A mapping aligned to huge pages, as the engine makes one, committed without the fill: by
// MADV_POPULATE_WRITE, or by writing one byte of each page, in pieces dealt out to the engine's
// number of threads.
enum class Commit { Populate, Touch };

Figures commitOnly(std::size_t bytes, Commit how) {
    const std::size_t reserved = bytes + hugeBytes;
    void* raw =
        ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return {};
    // Rounds the mapping's start up to the next 2 MiB boundary: a mapping at 3 MiB gives data at 4
    // MiB. This skips less than 2 MiB, which is why the reservation is one huge page larger than
    // asked: data + bytes stays inside it. The unmapping below must use raw and reserved, not
    // data.
    auto* data = reinterpret_cast<std::uint8_t*>(
        (reinterpret_cast<std::uintptr_t>(raw) + hugeBytes - 1) / hugeBytes * hugeBytes);
    ::madvise(data, bytes / hugeBytes * hugeBytes, MADV_HUGEPAGE);
    const std::int64_t rss0 = rssKiB(), free0 = memFreeKiB();
    const auto t0 = Clock::now();
    const unsigned threads = fillThreadCount(bytes);
    std::atomic<std::size_t> next{0};
    // Workers share the work through one atomic offset: each fetch_add claims a separate 8 MiB
    // piece, so no two threads commit the same range. For 256 MiB there are 32 pieces. Each worker
    // ends when the offset it draws is at or past the end, and the last piece is cut to what
    // remains.
    auto worker = [&] {
        constexpr std::size_t piece = 4 * hugeBytes;
        for (std::size_t at; (at = next.fetch_add(piece)) < bytes;) {
            const std::size_t n = std::min(piece, bytes - at);
            if (how == Commit::Populate) {
                ::madvise(data + at, n, MADV_POPULATE_WRITE);
            } else {
                // One write in each 4096-byte page is enough to make the kernel back it. Where a
                // huge page backs the range, the first write brings in all of it and the later
                // ones only store a byte.
                for (std::size_t b = 0; b < n; b += 4096)
                    data[at + b] = 0xFF;
            }
        }
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread is a worker too. The time measured includes starting
    // and joining the threads.
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
    Figures f;
    f.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    f.rssGainKiB = rssKiB() - rss0;
    f.freeDropKiB = free0 - memFreeKiB();
    // The release has its own clock, started after the memory figures are read, so that reading
    // them counts neither as commit nor as release.
    const auto t1 = Clock::now();
    ::munmap(raw, reserved);
    f.releaseSeconds = std::chrono::duration<double>(Clock::now() - t1).count();
    return f;
}

// The engine's own commit: populate and write every byte 0xFF.
Figures populateAndFill(std::size_t bytes) {
    const std::int64_t rss0 = rssKiB(), free0 = memFreeKiB();
    const auto t0 = Clock::now();
    // The width is chosen so that the pixels come to the bytes asked: 1024 rows at 4 bytes a pixel
    // make 4096 bytes per unit of width. 256 MiB gives a width of 65536.
    auto bitmap = std::make_unique<LinuxBitmap>(static_cast<std::int64_t>(bytes / 4096), 1024, 32,
                                                bytes, true);
    Figures f;
    f.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    f.rssGainKiB = rssKiB() - rss0;
    f.freeDropKiB = free0 - memFreeKiB();
    const auto t1 = Clock::now();
    // Destroying the bitmap is the release being timed; it must live until here, or the resident
    // set read above would not include it.
    bitmap.reset();
    f.releaseSeconds = std::chrono::duration<double>(Clock::now() - t1).count();
    return f;
}

// Picks the run with the middle commit time and returns all its figures together, rather than a
// median of each field. With an even count it takes the upper of the middle two: of 4 runs, the
// third quickest. The list must not be empty.
Figures median(std::vector<Figures> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const Figures& a, const Figures& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes{256, 1024, 4096};
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--runs=", 0) == 0) {
            // At least one run, since median() needs one; atoi gives 0 for text that is no number.
            runs = std::max(1, std::atoi(a.c_str() + 7));
        } else if (a.rfind("--sizes=", 0) == 0) {
            // A list given on the command line replaces the default sizes instead of adding to
            // them.
            sizes.clear();
            for (const char* p = a.c_str() + 8; *p;) {
                char* end = nullptr;
                sizes.push_back(std::strtoull(p, &end, 10));
                p = *end == ',' ? end + 1 : end;
            }
        } else {
            std::fprintf(stderr, "usage: %s [--sizes=MiB,...] [--runs=N]\n", argv[0]);
            return 2;
        }
    }
    std::printf("Committing ballast, hot, median of %d runs, %u threads at most\n", runs,
                fillThreadCount(SIZE_MAX));
    std::printf("  %8s  %-22s %8s %8s %10s %12s %12s\n", "MiB", "how", "seconds", "GiB/s",
                "release s", "RSS +MiB", "MemFree -MiB");
    for (const std::size_t mib : sizes) {
        const std::size_t bytes = mib * MiB;
        std::vector<Figures> a, b, c;
        // The three ways take turns within each round, so a slow drift in the machine's state
        // falls on all of them and not on one.
        for (int r = 0; r < runs; ++r) {
            a.push_back(commitOnly(bytes, Commit::Populate));
            c.push_back(commitOnly(bytes, Commit::Touch));
            b.push_back(populateAndFill(bytes));
        }
        const Figures pa = median(a), pb = median(b), pc = median(c);
        auto row = [&](const char* how, const Figures& f) {
            std::printf("  %8zu  %-22s %8.4f %8.2f %10.4f %12.1f %12.1f\n", mib, how, f.seconds,
                        static_cast<double>(bytes) / (1 << 30) / f.seconds, f.releaseSeconds,
                        static_cast<double>(f.rssGainKiB) / 1024,
                        static_cast<double>(f.freeDropKiB) / 1024);
        };
        row("populate alone", pa);
        row("a byte a page alone", pc);
        row("engine: + fill 0xFF", pb);
        const double fastest = std::min(pa.seconds, pc.seconds);
        // Compares the engine's resident gain with that of each plain commit and allows 4096 KiB,
        // that is 4 MiB, either way. Gains of 1048576 and 1050000 KiB differ by 1424 and count as
        // alike. The MemFree figures are only printed and have no part in this verdict.
        std::printf("  %8s  the engine takes %.2fx the time of the quicker commit alone; "
                    "committed alike: %s\n",
                    "", pb.seconds / fastest,
                    std::llabs(pa.rssGainKiB - pb.rssGainKiB) <= 4096 &&
                            std::llabs(pc.rssGainKiB - pb.rssGainKiB) <= 4096
                        ? "yes"
                        : "NO");
    }
    return 0;
}
