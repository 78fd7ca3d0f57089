#pragma once
// The user's processes grouped by program, from the process table: what the Apps window shows
// where apps have no cgroups of their own (no user service manager, cgroup v1). Read only: there
// is no unprivileged way to make the kernel reclaim one process's memory.
#include <cstdint>
#include <string>
#include <vector>

namespace quorvin {

struct ProgramGroup {
    std::string program; // the executable's file name ("firefox-esr"); the process name without one
    std::vector<std::uint32_t> pids; // ascending
    // Sums over the processes, in bytes. Resident memory is counted in each process that maps
    // it, so pages two processes share (libraries, shared memory) count twice.
    std::uint64_t residentBytes = 0;
    std::uint64_t anonBytes = 0;  // the programs' own memory (RssAnon)
    std::uint64_t fileBytes = 0;  // mapped files (RssFile)
    std::uint64_t shmemBytes = 0; // shared memory (RssShmem)
    std::uint64_t swapBytes = 0;  // the programs' own memory in swap (VmSwap)
    bool operator==(const ProgramGroup&) const = default;
};

class ProgramLister {
public:
    virtual ~ProgramLister() = default;
    // The user's processes that hold memory (kernel threads and zombies hold none), grouped by
    // program, the largest (resident and swap) first; never throws.
    virtual std::vector<ProgramGroup> programs() = 0;
};

} // namespace quorvin
