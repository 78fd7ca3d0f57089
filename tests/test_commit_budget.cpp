// The commit budget: its parsers on small texts, the reader on fake /proc and /sys trees, and the
// real thing inside a memory cgroup on this kernel.
#include "platform/errors.h"
#include "platform/linux/commit_budget.h"
#include "platform/linux/linux_bitmaps.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvin;

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t GiB = 1024 * MiB;

std::string tree(const char* name) {
    return std::string(QUORVIN_TEST_DATA_DIR) + "/cgroup/" + name;
}

} // namespace

TEST(CommitBudgetParsers, SwapsCountOnlySwapThatIsNotRam) {
    const SwapBytes swap = parseSwaps("Filename\tType\tSize\tUsed\tPriority\n"
                                      "/dev/zram0 partition 4194304 1000 100\n"
                                      "/dev/sda2 partition 2097152 524288 -2\n"
                                      "/swap\\040file file 1024 1024 -3\n"
                                      "/broken partition x 0 -4\n");
    EXPECT_EQ(swap.totalBytes, 2 * GiB + 1024 * 1024);
    EXPECT_EQ(swap.freeBytes, 1536 * MiB) << "a full swap file adds nothing free";
    EXPECT_EQ(parseSwaps("Filename Type Size Used Priority\n").totalBytes, 0u);
}

TEST(CommitBudgetParsers, ProcessCgroups) {
    const ProcessCgroups hybrid = parseProcessCgroups("12:pids:/a\n"
                                                      "4:cpu,memory:/user/app:x\n"
                                                      "0::/user.slice/app.scope\n");
    EXPECT_EQ(hybrid.v1Memory, "/user/app:x") << "a colon inside the path";
    EXPECT_EQ(hybrid.v2, "/user.slice/app.scope");

    const ProcessCgroups none = parseProcessCgroups("3:memoryx:/a\n1:name=systemd:/\njunk\n");
    EXPECT_EQ(none.v1Memory, std::nullopt) << "controller names match whole";
    EXPECT_EQ(none.v2, std::nullopt);
}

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
    EXPECT_EQ(mounts.v1Memory[1].root, "/docker/abc");
    EXPECT_EQ(mounts.v1Memory[1].mountPoint, "/mnt/my cg");
    ASSERT_EQ(mounts.v2.size(), 1u);
    EXPECT_EQ(mounts.v2[0].mountPoint, "/sys/fs/cgroup/unified");
}

TEST(CommitBudgetParsers, FoldersWalkUpToTheMountPoint) {
    using Folders = std::vector<std::string>;
    const CgroupMount host{"/", "/sys/fs/cgroup/memory"};
    EXPECT_EQ(
        cgroupFolders(host, "/a/b"),
        (Folders{"/sys/fs/cgroup/memory/a/b", "/sys/fs/cgroup/memory/a", "/sys/fs/cgroup/memory"}));
    EXPECT_EQ(cgroupFolders(host, "/"), (Folders{"/sys/fs/cgroup/memory"}));

    // A container sees only its own part of the hierarchy.
    const CgroupMount container{"/docker/abc", "/sys/fs/cgroup/"};
    EXPECT_EQ(cgroupFolders(container, "/docker/abc/sub"),
              (Folders{"/sys/fs/cgroup/sub", "/sys/fs/cgroup"}));
    EXPECT_EQ(cgroupFolders(container, "/docker/abc"), (Folders{"/sys/fs/cgroup"}));
    EXPECT_TRUE(cgroupFolders(container, "/docker/abcd").empty()) << "a prefix is not a parent";
    EXPECT_TRUE(cgroupFolders(container, "/other").empty());
}

TEST(CommitBudgetParsers, LimitsAndUsage) {
    EXPECT_EQ(parseCgroupLimit("536870912\n"), 512 * MiB);
    EXPECT_EQ(parseCgroupLimit("max\n"), std::nullopt);
    EXPECT_EQ(parseCgroupLimit("9223372036854771712\n"), std::nullopt) << "v1's unlimited";
    EXPECT_EQ(parseCgroupLimit(""), std::nullopt);
    EXPECT_EQ(parseCgroupLimit("-1\n"), std::nullopt);
    EXPECT_EQ(parseCgroupBytes("0\n"), 0u);
    EXPECT_EQ(parseCgroupBytes("12x\n"), std::nullopt);
}

TEST(CommitBudget, ReservesAndTheTightestLimit) {
    // 8 GiB of RAM and no swap: the reserve is a tenth of RAM.
    BudgetFigures f;
    f.memTotalBytes = 8 * GiB;
    f.memAvailableBytes = 4 * GiB;
    EXPECT_EQ(commitBudgetBytes(f), 4 * GiB - 858993459);

    f.swap = {2 * GiB, 1 * GiB}; // free swap is room; its size adds a tenth to the reserve
    EXPECT_EQ(commitBudgetBytes(f), 5 * GiB - 858993459 - 214748364);

    f.cgroups = {{1 * GiB, 100 * MiB}, {512 * MiB, 100 * MiB}};
    EXPECT_EQ(commitBudgetBytes(f), 512 * MiB - 100 * MiB - 32 * MiB) << "the tighter binds";

    f.cgroups = {{64 * MiB, 40 * MiB}};
    EXPECT_EQ(commitBudgetBytes(f), 64 * MiB - 40 * MiB - 16 * MiB) << "the 16 MiB floor";
    f.cgroups = {{512 * MiB, 600 * MiB}};
    EXPECT_EQ(commitBudgetBytes(f), 0u) << "usage over the limit";

    BudgetFigures small; // a small machine keeps the 128 MiB floor
    small.memTotalBytes = 512 * MiB;
    small.memAvailableBytes = 100 * MiB;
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
    EXPECT_EQ(commitBudgetBytes(*f), 1792 * MiB - 858993459 - 214748364);
}

TEST(CommitBudgetReader, UnreadableSummaryLeavesNoBudget) {
    EXPECT_EQ(CommitBudgetReader(tree("missing")).read(), std::nullopt);
    EXPECT_EQ(CommitBudgetReader(tree("missing")).budgetBytes(), 0u);
    EXPECT_GT(CommitBudgetReader().budgetBytes(), 0u) << "this machine has memory to spare";
}
