// The commit budget: its parsers on small texts, the reader on fake /proc and /sys trees, and the
// real thing inside a memory cgroup on this kernel.
#include "memory/reclaim.h"
#include "platform/errors.h"
#include "platform/linux/cgroup_files.h"
#include "platform/linux/commit_budget.h"
#include "platform/linux/linux_bitmaps.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvin;

namespace {

// 64 bits wide, so that products such as 8 * GiB do not overflow an int.
constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t GiB = 1024 * MiB;

// The folder of a fake tree, which the reader takes as its root in place of the machine's own.
std::string tree(const char* name) {
    return std::string(QUORVIN_TEST_DATA_DIR) + "/cgroup/" + name;
}

} // namespace

// The sizes are in KiB. zram0 is left out because its pages lie in RAM themselves, and the line
// whose size is no number adds nothing.
TEST(CommitBudgetParsers, SwapsCountOnlySwapThatIsNotRam) {
    const SwapBytes swap = parseSwaps("Filename\tType\tSize\tUsed\tPriority\n"
                                      "/dev/zram0 partition 4194304 1000 100\n"
                                      "/dev/sda2 partition 2097152 524288 -2\n"
                                      "/swap\\040file file 1024 1024 -3\n"
                                      "/broken partition x 0 -4\n");
    // sda2 gives 2097152 KiB = 2 GiB and the swap file 1024 KiB = 1 MiB.
    EXPECT_EQ(swap.totalBytes, 2 * GiB + 1024 * 1024);
    // Free is size less used: 2097152 - 524288 KiB = 1536 MiB on sda2, and 1024 - 1024 = 0 in the
    // file.
    EXPECT_EQ(swap.freeBytes, 1536 * MiB) << "a full swap file adds nothing free";
    EXPECT_EQ(parseSwaps("Filename Type Size Used Priority\n").totalBytes, 0u);
}

// A line is id:controllers:path. The memory hierarchy of v1 is found by its name in the
// comma-separated controllers, and v2 by the line that starts with 0 and names none.
TEST(CommitBudgetParsers, ProcessCgroups) {
    const ProcessCgroups hybrid = parseProcessCgroups("12:pids:/a\n"
                                                      "4:cpu,memory:/user/app:x\n"
                                                      "0::/user.slice/app.scope\n");
    EXPECT_EQ(hybrid.v1Memory, "/user/app:x") << "a colon inside the path";
    EXPECT_EQ(hybrid.v2, "/user.slice/app.scope");

    // memoryx must not pass for memory, a named hierarchy without controllers is not v2, and a
    // line without colons is skipped.
    const ProcessCgroups none = parseProcessCgroups("3:memoryx:/a\n1:name=systemd:/\njunk\n");
    EXPECT_EQ(none.v1Memory, std::nullopt) << "controller names match whole";
    EXPECT_EQ(none.v2, std::nullopt);
}

// The optional fields before the lone dash vary in number: one on the first line, two on the
// second, none on the third. The file system type and its options can therefore only be found from
// the dash, not by counting from the start.
TEST(CommitBudgetParsers, CgroupMounts) {
    const CgroupMounts mounts = parseCgroupMounts(
        "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime shared:13 - cgroup cgroup rw,memory\n"
        "33 32 0:30 / /sys/fs/cgroup/cpu rw shared:10 master:2 - cgroup cgroup rw,cpu\n"
        "50 22 0:33 /docker/abc /mnt/my\\040cg rw - cgroup none rw,memory,nosuid\n"
        "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n"
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "short line\n");
    ASSERT_EQ(mounts.v1Memory.size(), 2u);
    EXPECT_EQ(mounts.v1Memory[0].mountPoint, "/sys/fs/cgroup/memory");
    // The root tells which part of the hierarchy the mount shows; cgroupFolders needs it to turn a
    // process's cgroup path into a folder.
    EXPECT_EQ(mounts.v1Memory[1].root, "/docker/abc");
    // mountinfo writes a blank in a path as \040, which must be decoded before the path can be
    // opened.
    EXPECT_EQ(mounts.v1Memory[1].mountPoint, "/mnt/my cg");
    ASSERT_EQ(mounts.v2.size(), 1u);
    EXPECT_EQ(mounts.v2[0].mountPoint, "/sys/fs/cgroup/unified");
}

// The folders run from the process's own cgroup up to the mount point, because a limit on any
// ancestor binds the process as well.
TEST(CommitBudgetParsers, FoldersWalkUpToTheMountPoint) {
    using Folders = std::vector<std::string>;
    const CgroupMount host{"/", "/sys/fs/cgroup/memory"};
    EXPECT_EQ(
        cgroupFolders(host, "/a/b"),
        (Folders{"/sys/fs/cgroup/memory/a/b", "/sys/fs/cgroup/memory/a", "/sys/fs/cgroup/memory"}));
    EXPECT_EQ(cgroupFolders(host, "/"), (Folders{"/sys/fs/cgroup/memory"}));

    // A container sees only its own part of the hierarchy.
    const CgroupMount container{"/docker/abc", "/sys/fs/cgroup/"};
    // The mount's root is cut from the cgroup path and the rest appended to the mount point:
    // /docker/abc/sub less /docker/abc leaves /sub. The slash at the end of the mount point must
    // not be doubled.
    EXPECT_EQ(cgroupFolders(container, "/docker/abc/sub"),
              (Folders{"/sys/fs/cgroup/sub", "/sys/fs/cgroup"}));
    EXPECT_EQ(cgroupFolders(container, "/docker/abc"), (Folders{"/sys/fs/cgroup"}));
    // /docker/abcd begins with the same letters as the root, but no slash follows them, so it lies
    // outside this mount.
    EXPECT_TRUE(cgroupFolders(container, "/docker/abcd").empty()) << "a prefix is not a parent";
    EXPECT_TRUE(cgroupFolders(container, "/other").empty());
}

TEST(CommitBudgetParsers, LimitsAndUsage) {
    EXPECT_EQ(parseCgroupLimit("536870912\n"), 512 * MiB);
    EXPECT_EQ(parseCgroupLimit("max\n"), std::nullopt);
    // This is 2^63 - 4096, the largest signed 64-bit value rounded down to a 4 KiB page. Taken as
    // a real limit it would add a cgroup that never binds.
    EXPECT_EQ(parseCgroupLimit("9223372036854771712\n"), std::nullopt) << "v1's unlimited";
    EXPECT_EQ(parseCgroupLimit(""), std::nullopt);
    EXPECT_EQ(parseCgroupLimit("-1\n"), std::nullopt);
    // Zero is a good reading and must stay apart from text that is no number, which gives nullopt,
    // even when it starts with digits.
    EXPECT_EQ(parseCgroupBytes("0\n"), 0u);
    EXPECT_EQ(parseCgroupBytes("12x\n"), std::nullopt);
}

// The budget is the smallest of what the machine leaves and what each cgroup leaves, each after
// its own reserve. The reserves have floors: 128 MiB for the machine and 16 MiB for a cgroup.
TEST(CommitBudget, ReservesAndTheTightestLimit) {
    // 8 GiB of RAM and no swap: the reserve is a tenth of RAM.
    BudgetFigures f;
    f.memTotalBytes = 8 * GiB;
    f.memAvailableBytes = 4 * GiB;
    EXPECT_EQ(commitBudgetBytes(f), 4 * GiB - 858993459);

    f.swap = {2 * GiB, 1 * GiB}; // free swap is room; its size adds a tenth to the reserve
    // The two tenths are rounded down one by one: 858993459 + 214748364 = 1073741823, one byte
    // less than a tenth of the 10 GiB together.
    EXPECT_EQ(commitBudgetBytes(f), 5 * GiB - 858993459 - 214748364);

    f.cgroups = {{1 * GiB, 100 * MiB}, {512 * MiB, 100 * MiB}};
    // The larger group leaves 924 MiB before its reserve and the smaller 412 - 32 = 380 MiB, which
    // is also far below what the machine leaves.
    EXPECT_EQ(commitBudgetBytes(f), 512 * MiB - 100 * MiB - 32 * MiB) << "the tighter binds";

    f.cgroups = {{64 * MiB, 40 * MiB}};
    EXPECT_EQ(commitBudgetBytes(f), 64 * MiB - 40 * MiB - 16 * MiB) << "the 16 MiB floor";
    f.cgroups = {{512 * MiB, 600 * MiB}};
    // The figures are unsigned, so 512 - 600 MiB would wrap to a huge budget unless the
    // subtraction stops at zero.
    EXPECT_EQ(commitBudgetBytes(f), 0u) << "usage over the limit";

    BudgetFigures small; // a small machine keeps the 128 MiB floor
    small.memTotalBytes = 512 * MiB;
    small.memAvailableBytes = 100 * MiB;
    // A tenth of 512 MiB is only about 51 MiB and would leave some 49 MiB; with the 128 MiB floor
    // nothing is left of the 100 MiB available.
    EXPECT_EQ(commitBudgetBytes(small), 0u);
}

TEST(CommitBudgetReader, V1ParentLimitBindsOverAnUnlimitedChild) {
    const std::optional<BudgetFigures> f = CommitBudgetReader(tree("v1_nested")).read();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->memTotalBytes, 8 * GiB);
    EXPECT_EQ(f->memAvailableBytes, 4 * GiB);
    ASSERT_EQ(f->cgroups.size(), 1u) << "only /outer has a limit";
    EXPECT_EQ(f->cgroups[0].limitBytes, 512 * MiB);
    EXPECT_EQ(f->cgroups[0].usageBytes, 100 * MiB);
    // The budget is 512 - 100 - 32 = 380 MiB. The slash added to the root checks that paths built
    // from it still open.
    EXPECT_EQ(CommitBudgetReader(tree("v1_nested") + "/").budgetBytes(), 380 * MiB);
}

TEST(CommitBudgetReader, V2CountsFreeSwapButNotZram) {
    // 256 MiB available + 1.5 GiB free on the disk swap, less a tenth of 8 GiB RAM and of the
    // 2 GiB disk swap; the 2 GiB limit of "app scope" leaves more and does not bind.
    const std::optional<BudgetFigures> f = CommitBudgetReader(tree("v2_swap")).read();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->swap.totalBytes, 2 * GiB);
    EXPECT_EQ(f->swap.freeBytes, 1536 * MiB);
    ASSERT_EQ(f->cgroups.size(), 1u);
    EXPECT_EQ(f->cgroups[0].limitBytes, 2 * GiB);
    EXPECT_EQ(f->cgroups[0].usageBytes, 200 * MiB);
    // 1792 MiB is the 256 available plus 1536 of free swap; less both reserves, about 768 MiB
    // remain.
    EXPECT_EQ(commitBudgetBytes(*f), 1792 * MiB - 858993459 - 214748364);
}

// read() keeps "unknown" apart as nullopt, while budgetBytes() turns it into 0, so a caller that
// asks only for bytes is granted nothing when the figures are missing.
TEST(CommitBudgetReader, UnreadableSummaryLeavesNoBudget) {
    EXPECT_EQ(CommitBudgetReader(tree("missing")).read(), std::nullopt);
    EXPECT_EQ(CommitBudgetReader(tree("missing")).budgetBytes(), 0u);
    // Without a root the reader looks at the real machine, so this line needs one that is not
    // short of memory.
    EXPECT_GT(CommitBudgetReader().budgetBytes(), 0u) << "this machine has memory to spare";
}

// Out-of-memory safety on the real kernel: a child process joins a memory cgroup with a limit and
// runs a reclaim there through the real bitmaps and the twelve-image split. It must be refused
// rather than killed, hold nothing afterwards, and leave the cgroup's OOM-kill count alone.
namespace {

// Below the 1 GiB that the refused runs ask for, yet with room for a run that must complete.
constexpr std::uint64_t testLimitBytes = 512 * MiB;

// Writes the whole text with one write, as the cgroup files want it; errno tells why it failed.
bool writeText(const std::string& path, const std::string& text) {
    // Without O_CREAT a missing file is a failure, on which the fake tree without a
    // cgroup.subtree_control relies.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t written = ::write(fd, text.data(), text.size());
    const int error = errno;
    ::close(fd);
    // close may change errno, so the value from the write is put back for the callers that print
    // it.
    errno = error;
    return written == static_cast<ssize_t>(text.size());
}

// A file that cannot be opened gives an empty text, which the parsers here take as holding no
// entries.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The field is given with its colon, as in "RssAnon:"; atoll skips the blanks after it and stops
// before the unit. The figure is that of the calling process, so after a fork the child reads its
// own. It is -1 when the field is not there.
std::int64_t statusKiB(const char* field) {
    const std::string text = readText("/proc/self/status");
    const std::size_t at = text.find(field);
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + std::strlen(field));
}

// The value of the line "key value" of a flat-keyed cgroup file, -1 when there is none.
std::int64_t keyedValue(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string name;
    std::int64_t value = 0;
    // Names are compared whole, so in v1's memory.oom_control the line "oom_kill_disable 0" is
    // passed over and "oom_kill 4" gives 4. The loop also ends at the first value that is no
    // number.
    while (lines >> name >> value)
        if (name == key)
            return value;
    return -1;
}

// One memory cgroup hierarchy this process may make cgroups in, or why there is none.
struct Hierarchy {
    bool v2 = false;
    // Empty when no hierarchy can be used, and then why says so; callers test this field. It
    // includes the root given to findHierarchy.
    std::string mountPoint;
    std::string why;

    std::string limitFile() const { return v2 ? "/memory.max" : "/memory.limit_in_bytes"; }
    std::string procsFile() const { return "/cgroup.procs"; }
    // The cgroup's OOM kills so far (its own and its descendants'), -1 when they cannot be read.
    std::int64_t oomKills(const std::string& cgroup) const {
        return keyedValue(readText(cgroup + (v2 ? "/memory.events" : "/memory.oom_control")),
                          "oom_kill");
    }
};

// Chooses the hierarchy from the mounts in <root>/proc/self/mountinfo, the files under <root>
// ("" on the real machine; a fake tree's folder to test the choice). cgroup v2 comes first: there
// the memory controller must be available at the top and switched on for the cgroups below it.
Hierarchy findHierarchy(const std::string& root, bool privileged) {
    Hierarchy h;
    // Asked first, so that without root nothing is read and nothing is switched on.
    if (!privileged) {
        h.why = "needs root to make memory cgroups";
        return h;
    }
    const CgroupMounts mounts = parseCgroupMounts(readText(root + "/proc/self/mountinfo"));
    // Reasons are gathered apart and reach h.why only when no mount fits, so a hierarchy that was
    // found has no reason beside it.
    std::vector<std::string> reasons;
    for (const CgroupMount& m : mounts.v2) {
        const std::string top = root + m.mountPoint;
        std::istringstream controllers(readText(top + "/cgroup.controllers"));
        bool memory = false;
        for (std::string c; controllers >> c;)
            memory = memory || c == "memory";
        // The order of these tests matters: the last one writes to the hierarchy and changes its
        // setting, so it is reached only by a mount that shows the whole hierarchy and has the
        // memory controller.
        if (m.root != "/") {
            reasons.push_back("cgroup v2 at " + m.mountPoint + " shows only " + m.root);
        } else if (!memory) {
            reasons.push_back("cgroup v2 at " + m.mountPoint +
                              " has no memory controller (it is bound to cgroup v1 here)");
        } else if (!writeText(top + "/cgroup.subtree_control", "+memory")) {
            reasons.push_back("cgroup v2 at " + m.mountPoint +
                              ": the memory controller cannot be switched on below it (" +
                              std::strerror(errno) + ")");
        } else {
            h.v2 = true;
            h.mountPoint = top;
            return h;
        }
    }
    // Reached only when no v2 mount was fit, as on a machine where v1 holds the memory controller;
    // h.v2 is still false here, which selects v1's file names.
    for (const CgroupMount& m : mounts.v1Memory) {
        const std::string top = root + m.mountPoint;
        if (m.root != "/")
            reasons.push_back("cgroup v1 memory at " + m.mountPoint + " shows only " + m.root);
        else if (::access((top + "/cgroup.procs").c_str(), W_OK) != 0)
            reasons.push_back("cgroup v1 memory at " + m.mountPoint + " is not writable");
        else {
            h.mountPoint = top;
            return h;
        }
    }
    // Without this the skip message would be blank on a machine that mounts neither kind.
    if (reasons.empty())
        reasons.push_back("no cgroup v2 and no cgroup v1 memory hierarchy is mounted");
    for (const std::string& r : reasons)
        h.why += (h.why.empty() ? "" : "; ") + r;
    return h;
}

// Cgroups made for one test, removed innermost first when it ends.
class TestCgroups {
public:
    // Keeps a reference, so the Hierarchy must outlive this object.
    explicit TestCgroups(const Hierarchy& h) : h_(h) {}
    ~TestCgroups() {
        // A cgroup that still has child cgroups or processes cannot be removed, hence the reverse
        // order; the children have ended by now because runInCgroup waits for them.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            ::rmdir(it->c_str());
    }
    // Gives the new cgroup's path, or an empty one with mkdir's errno. A folder that already
    // exists is taken over and also removed at the end.
    std::string make(const std::string& parent, const std::string& name) {
        const std::string path = parent + "/" + name;
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
            return {};
        made_.push_back(path);
        // In v2 a cgroup has memory files only if its parent passes the controller on.
        // findHierarchy did that for the mount point, so only deeper parents need it here. It
        // works as long as no process sits in the parent itself, so the child process joins the
        // innermost cgroup only.
        if (h_.v2 && parent != h_.mountPoint)
            writeText(parent + "/cgroup.subtree_control", "+memory");
        return path;
    }

private:
    const Hierarchy& h_;
    std::vector<std::string> made_;
};

// Goes through the pipe as raw bytes, so it must stay free of pointers and owning members; that is
// why the message is a fixed array.
struct ChildReport {
    // Failed is what remains when the child could not even join the cgroup.
    enum Outcome : int { Completed, RefusedBeforeFirst, RefusedAtImage, Failed } outcome = Failed;
    // Stays 0 when no image was begun, and is set back to 0 when all were made.
    int refusedImage = 0; // 1-based
    std::int64_t rssBeforeKiB = 0;
    std::int64_t rssAfterKiB = 0;
    char message[64] = {};
};

// In a child process: join the cgroup, run the reclaim, report through the pipe.
[[noreturn]] void runChild(int out, const std::string& procs, std::int64_t whole, bool askFirst) {
    ChildReport report;
    // Joining comes before any image is made, since memory is charged to the cgroup the process is
    // in when it first touches the pages.
    if (writeText(procs, std::to_string(::getpid()))) {
        LinuxBitmapFactory factory;
        // The plan is used unchecked, so whole must be an amount for which reclaimPlan gives one.
        const ReclaimPlan plan = *reclaimPlan(static_cast<std::int32_t>(whole), 0, 32);
        const auto total = static_cast<std::uint64_t>(plan.heldBytes());
        report.rssBeforeKiB = statusKiB("RssAnon:");
        std::vector<std::unique_ptr<Bitmap>> held;
        try {
            // The outcome is set before the step that may throw, so the handler below only has to
            // add the message.
            report.outcome = ChildReport::RefusedBeforeFirst;
            if (askFirst && !factory.fits(total))
                throw OutOfResources();
            report.outcome = ChildReport::RefusedAtImage;
            for (const ImageSize& image : plan.images) {
                // Counted before the image is made: if the third create throws, the report says 3.
                ++report.refusedImage;
                held.push_back(factory.create(image.width, image.height, 32));
                // Writing the pixels makes the kernel supply real pages; memory only reserved
                // would not put the limit to the test.
                held.back()->fillRect(0, 0, image.width, image.height, 0xFF);
            }
            report.outcome = ChildReport::Completed;
            report.refusedImage = 0;
        } catch (const std::exception& e) {
            // One byte less than the array is copied into zeroed memory, so a long message is cut
            // to 63 characters and still ends in a zero.
            std::strncpy(report.message, e.what(), sizeof report.message - 1);
        }
        // The images must be gone before the second reading, or it would count memory that the run
        // still rightly holds.
        held.clear();
        report.rssAfterKiB = statusKiB("RssAnon:");
    }
    // The report is sent after a failed join too. The child then leaves through _exit, which skips
    // the exit handlers and the stdio buffers copied from the test program, so no output appears
    // twice.
    const ssize_t written = ::write(out, &report, sizeof report);
    ::_exit(written == sizeof report ? 0 : 1);
}

// The report means something only when exitedNormally is true.
struct RunResult {
    bool exitedNormally = false;
    ChildReport report;
};

// Runs one reclaim in a forked child, so that an out-of-memory kill strikes the child and the test
// can see it. A failed pipe or fork also comes back as not exited normally.
RunResult runInCgroup(const Hierarchy& h, const std::string& cgroup, std::int64_t whole,
                      bool askFirst) {
    RunResult result;
    int fds[2];
    if (::pipe(fds) != 0)
        return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Does not return, so the child never reaches the parent's code below.
        runChild(fds[1], cgroup + h.procsFile(), whole, askFirst);
    }
    ::close(fds[1]);
    // The parent has closed its own writing end by now; otherwise this read would wait forever for
    // a child that was killed before it wrote.
    const ssize_t got = pid > 0 ? ::read(fds[0], &result.report, sizeof result.report) : -1;
    ::close(fds[0]);
    int status = 0;
    // A killed child fails WIFEXITED, one that could not write its report exits with 1, and a
    // short read is refused as well.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid)
        result.exitedNormally = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                                got == static_cast<ssize_t>(sizeof result.report);
    return result;
}

} // namespace

// Which hierarchy the test below runs in, chosen on fake trees: cgroup v2 alone (as on most
// desktops now), v1's memory controller beside a v2 mount without it (as on this project's own
// machines), and a v2 whose memory controller cannot be switched on below the top.
TEST(OutOfMemorySafety, TheTestPicksAHierarchyWithAUsableMemoryController) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files; // under the tree's root
        bool v2;
        std::string mountPoint; // empty: none usable
        // Compared only when a hierarchy was found.
        std::int64_t oomKills;
        std::string why;
    };
    const std::string v2Line = "30 25 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
    const std::string hybridLines =
        "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
        "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
    const Case cases[] = {
        {"cgroup v2 only",
         {{"/proc/self/mountinfo", v2Line},
          {"/sys/fs/cgroup/cgroup.controllers", "cpuset cpu io memory hugetlb pids\n"},
          {"/sys/fs/cgroup/cgroup.subtree_control", ""},
          {"/sys/fs/cgroup/memory.events", "low 0\nhigh 0\nmax 5\noom 2\noom_kill 1\n"
                                           "oom_group_kill 0\n"}},
         true,
         "/sys/fs/cgroup",
         1,
         ""},
        {"v1 memory beside a v2 mount without it",
         {{"/proc/self/mountinfo", hybridLines},
          {"/sys/fs/cgroup/unified/cgroup.controllers", "\n"},
          {"/sys/fs/cgroup/unified/cgroup.subtree_control", ""},
          {"/sys/fs/cgroup/memory/cgroup.procs", ""},
          {"/sys/fs/cgroup/memory/memory.oom_control",
           "oom_kill_disable 0\nunder_oom 0\noom_kill 4\n"}},
         false,
         "/sys/fs/cgroup/memory",
         4,
         ""},
        {"a v2 memory controller that cannot be switched on",
         {{"/proc/self/mountinfo", v2Line}, {"/sys/fs/cgroup/cgroup.controllers", "memory pids\n"}},
         false,
         "",
         -1,
         "cgroup v2 at /sys/fs/cgroup: the memory controller cannot be switched on below it"},
        {"no memory controller at all",
         {{"/proc/self/mountinfo", "46 36 0:42 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"},
          {"/sys/fs/cgroup/unified/cgroup.controllers", "cpu pids\n"}},
         false,
         "",
         -1,
         "cgroup v2 at /sys/fs/cgroup/unified has no memory controller"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // mkdtemp writes the folder's name over the X letters, so this must be a writable array
        // and a fresh one for each case.
        char name[] = "/tmp/quorvin-cgroup-tree-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        const std::string root = name;
        for (const auto& [path, text] : c.files) {
            std::filesystem::create_directories(std::filesystem::path(root + path).parent_path());
            // The temporary stream is closed at the end of the statement, so the text is in the
            // file before findHierarchy reads it.
            std::ofstream(root + path) << text;
        }
        // Privilege is claimed here rather than asked for, so the choice can be tested without
        // root.
        const Hierarchy h = findHierarchy(root, true);
        EXPECT_EQ(h.mountPoint, c.mountPoint.empty() ? "" : root + c.mountPoint);
        EXPECT_EQ(h.v2, c.v2);
        // The table holds only the start of the reason where the system's error text follows, so
        // the test searches instead of comparing whole.
        EXPECT_NE(h.why.find(c.why), std::string::npos) << h.why;
        if (!h.mountPoint.empty()) {
            EXPECT_TRUE(h.why.empty()) << h.why;
            EXPECT_EQ(h.limitFile(), c.v2 ? "/memory.max" : "/memory.limit_in_bytes");
            EXPECT_EQ(h.oomKills(h.mountPoint), c.oomKills);
        }
        if (c.v2 && !h.mountPoint.empty()) {
            // On the fake tree this is a plain file and keeps the very text written; the kernel's
            // own file would list the controller's name.
            EXPECT_EQ(readText(h.mountPoint + "/cgroup.subtree_control"), "+memory")
                << "the memory controller is switched on for the test's cgroups";
        }
        std::filesystem::remove_all(root);
    }
    EXPECT_EQ(findHierarchy("/nonexistent", false).why, "needs root to make memory cgroups");
}

// Each run happens in a child under the 512 MiB limit, while this process stays outside and
// compares the child's report and the kill counter.
TEST(OutOfMemorySafety, ReclaimInsideALimitedCgroupIsRefusedNotKilled) {
    const Hierarchy h = findHierarchy("", ::geteuid() == 0);
    if (h.mountPoint.empty())
        GTEST_SKIP() << "no memory cgroup to run in: " << h.why;

    // Just under the limit less its reserve, with room for the child's own pages.
    const std::int64_t justUnderMB =
        static_cast<std::int64_t>((testLimitBytes - cgroupReserveBytes(testLimitBytes)) / MiB) - 16;
    struct Case {
        const char* what;
        std::int64_t wholeMB;
        bool askFirst;
        ChildReport::Outcome outcome;
    };
    // The first run is stopped by fits() for the whole amount, the second skips that question and
    // must be stopped by create() on the way, and the third has to pass both.
    const Case cases[] = {
        {"1 GiB asked for before the first bitmap", 1024, true, ChildReport::RefusedBeforeFirst},
        {"1 GiB made bitmap by bitmap", 1024, false, ChildReport::RefusedAtImage},
        {"just under the limit less the reserve", justUnderMB, true, ChildReport::Completed},
    };

    // In the second round the child sits in a cgroup without a limit of its own, so the budget is
    // right only if the reader looks at the parents too.
    for (const bool limitOnParent : {false, true}) {
        // Made anew in each round: its destructor removes the first round's cgroups before the
        // second uses the same name.
        TestCgroups cgroups(h);
        const std::string top =
            cgroups.make(h.mountPoint, "quorvin-oom-test-" + std::to_string(::getpid()));
        ASSERT_FALSE(top.empty()) << std::strerror(errno);
        ASSERT_TRUE(writeText(top + h.limitFile(), std::to_string(testLimitBytes)));
        const std::string cgroup = limitOnParent ? cgroups.make(top, "inner") : top;
        ASSERT_FALSE(cgroup.empty());

        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (limitOnParent ? ", limit on the parent" : ""));
            // Read at the top cgroup in both rounds, since that one carries the limit.
            const std::int64_t oomBefore = h.oomKills(top);
            const RunResult r = runInCgroup(h, cgroup, c.wholeMB, c.askFirst);
            // Stops here because the report is not filled in otherwise; the cgroups are still
            // removed on the way out.
            ASSERT_TRUE(r.exitedNormally) << "the child was killed or could not report";
            EXPECT_EQ(r.report.outcome, c.outcome) << "refused at image " << r.report.refusedImage;
            if (c.outcome != ChildReport::Completed) {
                // The child catches any std::exception, so the text shows that it was the intended
                // refusal and not some other failure.
                EXPECT_STREQ(r.report.message, "Out of system resources");
            }
            if (c.outcome == ChildReport::RefusedAtImage) {
                EXPECT_GT(r.report.refusedImage, 1) << "images within the budget were made";
            }
            // Allows 4 MiB, in KiB, for what the process itself keeps after the images are freed.
            EXPECT_LE(r.report.rssAfterKiB - r.report.rssBeforeKiB, 4 * 1024)
                << "memory still held after the run";
            EXPECT_EQ(h.oomKills(top), oomBefore);
            // Two unreadable counters would both be -1 and pass as equal above, so the reading
            // itself is checked too.
            EXPECT_GE(oomBefore, 0) << "the OOM-kill counter is readable";
        }
    }
}
