#pragma once
// The user's processes grouped by program on Linux, from /proc/PID/status and /proc/PID/exe.
//
// The figures are status's counters (VmRSS, RssAnon, RssFile, RssShmem, VmSwap), not
// smaps_rollup's: the kernel keeps the counters as pages come and go, so reading them costs a
// few microseconds a process, where smaps_rollup walks every mapping's page tables under the
// process's memory lock each time it is read (milliseconds for a large program, every 2 s, and
// stalling its page faults meanwhile). The price is that shared pages count in each process
// (smaps_rollup's Pss would split them); the window says so.
#include "platform/program_groups.h"

#include <optional>
#include <string_view>

namespace quorvin {

struct ProcessStatus {
    std::string name;                 // Name: (what the process calls itself, at most 15 bytes)
    std::optional<std::uint32_t> uid; // the real user of Uid:
    // In KiB; nothing where the line is missing (a kernel thread or zombie has no VmRSS).
    std::optional<std::uint64_t> residentKiB, anonKiB, fileKiB, shmemKiB, swapKiB;
    bool operator==(const ProcessStatus&) const = default;
};

// The lines of /proc/PID/status that matter here; others are ignored.
ProcessStatus parseProcessStatus(std::string_view text);

// What a user recognises as the program: the file name of the executable's path (as /proc/PID/exe
// reads, " (deleted)" after a replaced file left off), or the process name where the executable
// cannot be read.
std::string programName(std::string_view exePath, std::string_view processName);

class LinuxProgramLister : public ProgramLister {
public:
    static constexpr std::size_t kMaxProcesses = 65536;
    // The processes under root's /proc whose real user is `uid`.
    LinuxProgramLister(std::string root, std::uint32_t uid);
    LinuxProgramLister();
    std::vector<ProgramGroup> programs() override;

private:
    std::string root_;
    std::uint32_t uid_;
};

} // namespace quorvin
