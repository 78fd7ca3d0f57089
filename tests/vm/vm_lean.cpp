// Run inside the test machine: the programs of a scripted desktop session that the loop keeping
// the session lean must leave alone.
//   vm_lean workset FILE OFFSET-MiB SIZE-MiB SECONDS  maps the file's range and reads every page
//       of it once a second (a working set); at the end prints its major faults after the first
//       pass and the pages it maps
//   vm_lean idle SIZE-MiB SECONDS                     an idle program holding anonymous memory
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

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

int workset(const char* file, long offsetMiB, long sizeMiB, long seconds) {
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::printf("VMTEST FAIL workset: cannot open %s\n", file);
        return 1;
    }
    const auto bytes = static_cast<std::size_t>(sizeMiB * MiB);
    void* map = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, offsetMiB * MiB);
    if (map == MAP_FAILED) {
        std::printf("VMTEST FAIL workset: cannot map: %s\n", std::strerror(errno));
        return 1;
    }
    const auto* pages = static_cast<const volatile char*>(map);
    const long page = ::sysconf(_SC_PAGESIZE);
    unsigned sum = 0;
    long faultsAfterFirst = 0;
    const double start = now();
    for (long pass = 0; now() - start < static_cast<double>(seconds); ++pass) {
        for (std::size_t at = 0; at < bytes; at += static_cast<std::size_t>(page))
            sum += static_cast<unsigned char>(pages[at]);
        if (pass == 0)
            faultsAfterFirst = majorFaults();
        ::usleep(1'000'000);
    }
    std::printf("VMTEST workset majfaults=%ld pages=%ld seconds=%.0f (%u)\n",
                majorFaults() - faultsAfterFirst, static_cast<long>(bytes) / page,
                now() - start, sum & 1);
    return 0;
}

int idle(long sizeMiB, long seconds) {
    auto* block = static_cast<char*>(std::malloc(static_cast<std::size_t>(sizeMiB * MiB)));
    if (!block)
        return 1;
    std::memset(block, 0x5a, static_cast<std::size_t>(sizeMiB * MiB));
    ::sleep(static_cast<unsigned>(seconds));
    std::free(block);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "workset" && argc == 6)
        return workset(argv[2], std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5]));
    if (mode == "idle" && argc == 4)
        return idle(std::atol(argv[2]), std::atol(argv[3]));
    std::fprintf(stderr, "usage: vm_lean workset FILE OFFSET-MiB SIZE-MiB SECONDS | idle MiB S\n");
    return 2;
}
