// The user's processes grouped by program, where apps have no cgroups of their own: the status
// lines that matter, the name a user knows, and the grouping, on a fixture /proc and on this one.
#include "platform/linux/proc_programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

using namespace quorvin;

namespace quorvin {
void PrintTo(const ProgramGroup& g, std::ostream* os) {
    *os << "{" << g.program << " pids";
    for (const std::uint32_t pid : g.pids)
        *os << " " << pid;
    *os << ": resident " << g.residentBytes << ", anon " << g.anonBytes << ", file " << g.fileBytes
        << ", shmem " << g.shmemBytes << ", swap " << g.swapBytes << "}";
}
} // namespace quorvin

namespace {

TEST(ProgramGroups, StatusLines) {
    const ProcessStatus s = parseProcessStatus("Name:\tWeb Content\n"
                                               "Umask:\t0022\n"
                                               "Uid:\t1000\t1000\t1000\t1000\n"
                                               "VmPeak:\t 2000000 kB\n"
                                               "VmRSS:\t  300120 kB\n"
                                               "RssAnon:\t  200000 kB\n"
                                               "RssFile:\t   90000 kB\n"
                                               "RssShmem:\t   10120 kB\n"
                                               "VmSwap:\t    5000 kB\n"
                                               "VmRSSX:\t1 kB\n"
                                               "Threads:\t31\n");
    EXPECT_EQ(s, (ProcessStatus{"Web Content", 1000, 300120, 200000, 90000, 10120, 5000}));
    // A kernel thread holds no memory of its own; damaged figures read as missing.
    EXPECT_EQ(parseProcessStatus("Name:\tkthreadd\nUid:\t0\t0\t0\t0\nVmRSS:\t12 MB\n"),
              (ProcessStatus{"kthreadd", 0, {}, {}, {}, {}, {}}));
}

TEST(ProgramGroups, TheNameAUserKnows) {
    const struct {
        const char* exe;
        const char* name;
        const char* program;
    } cases[] = {
        {"/usr/lib/firefox-esr/firefox-esr", "Isolated Web Co", "firefox-esr"},
        {"/usr/bin/python3.11 (deleted)", "python3", "python3.11"},
        {"", "bash", "bash"}, // the executable of another user's process cannot be read
        {"/", "odd", "odd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(programName(c.exe, c.name), c.program) << c.exe;
}

TEST(ProgramGroups, ProcessesOfTheUserByProgramLargestFirst) {
    LinuxProgramLister lister(QUORVIN_TEST_DATA_DIR "/procs", 1000);
    const std::vector<ProgramGroup> got = lister.programs();
    constexpr std::uint64_t K = 1024;
    const std::vector<ProgramGroup> expected = {
        {"firefox-esr", {100, 101}, 400000 * K, 280000 * K, 105000 * K, 15000 * K, 5000 * K},
        {"python3.11", {102}, 50000 * K, 40000 * K, 10000 * K, 0, 1000 * K},
        // Another user's bash (105), a zombie without memory (104), a kernel thread (103) and
        // /proc/self are left out.
        {"bash", {106}, 4000 * K, 1000 * K, 3000 * K, 0, 0},
    };
    EXPECT_EQ(got, expected);
}

TEST(ProgramGroupsOnThisMachine, FindsThisTestUnderItsOwnName) {
    const std::vector<ProgramGroup> got =
        LinuxProgramLister("/", static_cast<std::uint32_t>(::getuid())).programs();
    const auto self = std::find_if(got.begin(), got.end(), [](const ProgramGroup& g) {
        return std::find(g.pids.begin(), g.pids.end(), static_cast<std::uint32_t>(::getpid())) !=
               g.pids.end();
    });
    ASSERT_NE(self, got.end());
    EXPECT_EQ(self->program, "test_program_groups");
    EXPECT_GT(self->residentBytes, 1u << 20);
    EXPECT_GT(self->anonBytes, 0u);
    EXPECT_LE(self->anonBytes + self->fileBytes + self->shmemBytes, self->residentBytes);
}

} // namespace
