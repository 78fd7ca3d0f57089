// Run inside the test machine: the programs of a scripted desktop session that the loop keeping
// the session lean must leave alone.
//   vm_lean workset FILE OFFSET-MiB SIZE-MiB SECONDS [FAULTS-FILE [READ-MiB]]  maps the file's
//       range and reads every page of it once a second (a working set), and with READ-MiB the
//       next READ-MiB of the file too, with read(), as most programs read their files; at the
//       end prints its major faults after the first pass and the pages it maps; with
//       FAULTS-FILE, writes there after every pass how many of its pages (mapped and read) had
//       to come back from the disk since the first pass (run it as root for that count)
//   vm_lean idle SIZE-MiB SECONDS  an idle program holding anonymous memory
//   vm_lean alloc SIZE-MiB         the next program starting: allocates and writes SIZE-MiB,
//       prints how long it took, the system's "full" memory stall and the pages the kernel
//       reclaimed meanwhile, the share of it given as huge pages, and the time and share of the
//       same allocation again at once, with that memory just freed (the machine's pace at that
//       moment, as a reference)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr long MiB = 1024 * 1024;

long majorFaults() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_majflt;
}

double now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The pages of a file mapping that are not in memory now. The mapping is only looked at, never
// touched, so it maps nothing in and keeps nothing from being reclaimed. For a file the caller
// may not write, the kernel tells the truth only to its owner or root and reports every page in
// memory to anyone else: the counting working set runs as root.
long missingPages(void* map, std::size_t bytes, long page) {
    if (bytes == 0)
        return 0;
    std::vector<unsigned char> in(bytes / static_cast<std::size_t>(page));
    if (::mincore(map, bytes, in.data()) != 0)
        return 0;
    long missing = 0;
    for (unsigned char c : in)
        missing += (c & 1) ? 0 : 1;
    return missing;
}

int workset(const char* file, long offsetMiB, long sizeMiB, long seconds, const char* faults,
            long readMiB) {
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::printf("VMTEST FAIL workset: cannot open %s\n", file);
        return 1;
    }
    const auto bytes = static_cast<std::size_t>(sizeMiB * MiB);
    void* map = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, offsetMiB * MiB);
    const auto readBytes = static_cast<std::size_t>(readMiB * MiB);
    const off_t readAt = (offsetMiB + sizeMiB) * MiB;
    void* readView =
        readBytes ? ::mmap(nullptr, readBytes, PROT_READ, MAP_SHARED, fd, readAt) : nullptr;
    if (map == MAP_FAILED || readView == MAP_FAILED) {
        std::printf("VMTEST FAIL workset: cannot map: %s\n", std::strerror(errno));
        return 1;
    }
    const auto* pages = static_cast<const volatile char*>(map);
    const long page = ::sysconf(_SC_PAGESIZE);
    std::vector<char> buffer(static_cast<std::size_t>(MiB));
    unsigned sum = 0;
    long faultsAfterFirst = 0;
    long missingAfterFirst = 0;
    const double start = now();
    for (long pass = 0; now() - start < static_cast<double>(seconds); ++pass) {
        if (pass > 0)
            missingAfterFirst +=
                missingPages(map, bytes, page) + missingPages(readView, readBytes, page);
        for (std::size_t at = 0; at < bytes; at += static_cast<std::size_t>(page))
            sum += static_cast<unsigned char>(pages[at]);
        for (std::size_t at = 0; at < readBytes; at += buffer.size())
            if (::pread(fd, buffer.data(), buffer.size(), readAt + static_cast<off_t>(at)) > 0)
                sum += static_cast<unsigned char>(buffer[0]);
        if (pass == 0)
            faultsAfterFirst = majorFaults();
        if (faults) {
            const std::string tmp = std::string(faults) + ".tmp";
            if (std::FILE* f = std::fopen(tmp.c_str(), "w")) {
                std::fprintf(f, "%ld\n", missingAfterFirst);
                std::fclose(f);
                std::rename(tmp.c_str(), faults);
            }
        }
        ::usleep(1'000'000);
    }
    std::printf("VMTEST workset majfaults=%ld pages=%ld seconds=%.0f (%u)\n",
                majorFaults() - faultsAfterFirst, static_cast<long>(bytes) / page, now() - start,
                sum & 1);
    return 0;
}

// The "full" total of /proc/pressure/memory, microseconds; -1 without PSI.
long long fullStallMicros() {
    std::FILE* f = std::fopen("/proc/pressure/memory", "r");
    if (!f)
        return -1;
    char line[256];
    long long total = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "full ", 5) == 0)
            if (const char* t = std::strstr(line, "total="))
                total = std::atoll(t + 6);
    std::fclose(f);
    return total;
}

// Counters of /proc/vmstat: the pages reclaimed since boot, by kswapd and by allocating
// programs, and the huge pages that page faults were given.
struct VmCounters {
    long long reclaimedPages = 0;
    long long hugeFaults = 0;
};
VmCounters vmCounters() {
    VmCounters c;
    std::FILE* f = std::fopen("/proc/vmstat", "r");
    if (!f)
        return c;
    char name[64];
    long long value = 0;
    while (std::fscanf(f, "%63s %lld", name, &value) == 2) {
        if (std::strcmp(name, "pgsteal_kswapd") == 0 || std::strcmp(name, "pgsteal_direct") == 0)
            c.reclaimedPages += value;
        if (std::strcmp(name, "thp_fault_alloc") == 0)
            c.hugeFaults = value;
    }
    std::fclose(f);
    return c;
}

// Anonymous memory of `bytes`, every page written through a volatile pointer: a block written
// and freed unread is otherwise left out whole by the compiler. Null when the mapping is refused.
void* mapWritten(std::size_t bytes) {
    void* map = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        return nullptr;
    auto* block = static_cast<volatile char*>(map);
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    for (std::size_t at = 0; at < bytes; at += page)
        block[at] = 0x5a;
    return map;
}

// The seconds that mapping and writing `bytes` took, or a negative figure when it was refused.
double allocateOnce(std::size_t bytes) {
    const double start = now();
    void* map = mapWritten(bytes);
    if (!map)
        return -1;
    const double took = now() - start;
    ::munmap(map, bytes);
    return took;
}

int alloc(long sizeMiB) {
    const auto bytes = static_cast<std::size_t>(sizeMiB * MiB);
    const long long full0 = fullStallMicros();
    const VmCounters c0 = vmCounters();
    const double took = allocateOnce(bytes);
    const long long full1 = fullStallMicros();
    const VmCounters c1 = vmCounters();
    const double again = allocateOnce(bytes);
    const VmCounters c2 = vmCounters();
    if (took < 0 || again < 0)
        return 1;
    const long long hugeBytes = 2 * MiB;
    std::printf("seconds=%.4f full_ms=%.1f reclaimed_mib=%lld huge_pct=%lld ref_seconds=%.4f "
                "ref_huge_pct=%lld\n",
                took, full0 < 0 || full1 < 0 ? -1.0 : static_cast<double>(full1 - full0) / 1000,
                (c1.reclaimedPages - c0.reclaimedPages) * ::sysconf(_SC_PAGESIZE) / MiB,
                100 * (c1.hugeFaults - c0.hugeFaults) * hugeBytes / static_cast<long long>(bytes),
                again,
                100 * (c2.hugeFaults - c1.hugeFaults) * hugeBytes / static_cast<long long>(bytes));
    return 0;
}

int idle(long sizeMiB, long seconds) {
    const auto bytes = static_cast<std::size_t>(sizeMiB * MiB);
    void* map = mapWritten(bytes);
    if (!map)
        return 1;
    ::sleep(static_cast<unsigned>(seconds));
    ::munmap(map, bytes);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "workset" && argc >= 6 && argc <= 8)
        return workset(argv[2], std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5]),
                       argc >= 7 ? argv[6] : nullptr, argc == 8 ? std::atol(argv[7]) : 0);
    if (mode == "alloc" && argc == 3)
        return alloc(std::atol(argv[2]));
    if (mode == "idle" && argc == 4)
        return idle(std::atol(argv[2]), std::atol(argv[3]));
    std::fprintf(stderr, "usage: vm_lean workset FILE OFFSET-MiB SIZE-MiB SECONDS [FAULTS-FILE "
                         "[READ-MiB]] | "
                         "idle MiB SECONDS | alloc MiB\n");
    return 2;
}
