// The kernel's reclaim: where the delegated manager is, why the method is not there, what is
// written and where, over copies of fake /proc and /sys trees. The real kernel is in tests/vm.
#include "platform/errors.h"
#include "platform/linux/interruptible.h"
#include "platform/linux/kernel_reclaim.h"
#include "support/fake_kernel_reclaim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pthread.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace quorvin;
namespace fs = std::filesystem;

namespace {

// These are cgroup folders as the program would see them on a running system; Tree::at puts the
// temporary root in front. Only kManager may be written to. The slice above it, the scope below it
// and the session scope beside it are there to show that nothing else was touched.
const std::string kSlice = "/sys/fs/cgroup/user.slice/user-1000.slice";
const std::string kManager = kSlice + "/user@1000.service";
const std::string kScope = kManager + "/app.slice/app-quorvin.scope";
const std::string kSession = kSlice + "/session-2.scope";

// A missing file reads as an empty string, just like an empty one, so a caller that cares about
// the difference has to ask fs::exists first.
std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Opening truncates, so the text replaces the whole content, and the temporary stream is closed at
// the end of the statement, before the code under test can read the file.
void put(const fs::path& p, const std::string& text) {
    std::ofstream(p) << text;
}

// A writable copy of a fixture tree, removed afterwards.
struct Tree {
    fs::path root;
    explicit Tree(const char* name) {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/quorvin-cgroup-XXXXXX";
        root = ::mkdtemp(pattern);
        // The target folder already exists, so the fixture's contents land directly in it and the
        // root plays the part of "/".
        fs::copy(fs::path(QUORVIN_TEST_DATA_DIR) / "cgroup" / name, root,
                 fs::copy_options::recursive);
    }
    ~Tree() { fs::remove_all(root); }
    // The strings are joined because the path operator "/" would drop the root when its right side
    // is absolute, and the test would then reach into the real /sys.
    fs::path at(const std::string& absolute) const { return root.string() + absolute; }
    // What was written to a memory.reclaim since the last look.
    std::string taken(const std::string& cgroup) const {
        // Reading is followed by emptying, so each look shows only the writes since the one
        // before. An empty result means that nothing was written.
        const std::string text = slurp(at(cgroup + "/memory.reclaim"));
        put(at(cgroup + "/memory.reclaim"), "");
        return text;
    }
    LinuxKernelReclaimer reclaimer(std::uint32_t uid = 1000) const {
        return LinuxKernelReclaimer(root.string(), uid);
    }
};

} // namespace

TEST(KernelReclaimPaths, OnlyTheUsersOwnManagerIsDelegated) {
    struct Case {
        const char* path;
        std::uint32_t uid;
        std::optional<std::string> manager;
    };
    const std::string m = "/user.slice/user-1000.slice/user@1000.service";
    const Case cases[] = {
        {"/user.slice/user-1000.slice/user@1000.service/app.slice/a.scope", 1000, m},
        {"/user.slice/user-1000.slice/user@1000.service/init.scope", 1000, m},
        {"/user.slice/user-1000.slice/user@1000.service", 1000, m},
        {"/user.slice/user-1000.slice/session-2.scope", 1000, std::nullopt},
        {"/user.slice/user-1000.slice", 1000, std::nullopt},
        {"/user.slice/user-1000.slice/user@1000.service/app.slice", 1001, std::nullopt},
        {"/user.slice/user-1000.slice/user@1000.service/x", 100, std::nullopt},
        {"/user.slice/user-1000.slice/user@10000.service", 1000, std::nullopt},
        {"/system.slice/user@1000.service", 1000, std::nullopt},
        {"/", 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(delegatedManagerPath(c.path, c.uid), c.manager) << c.path << " uid " << c.uid;
}

TEST(KernelReclaimPaths, RequestsAndRefusals) {
    // The amount goes out in plain bytes, here 100 MiB, and keeping to the page cache adds
    // swappiness=0 after it.
    EXPECT_EQ(reclaimRequest(104857600, false), "104857600");
    EXPECT_EQ(reclaimRequest(1, true), "1 swappiness=0");
    EXPECT_EQ(reclaimRefusalMessage(EACCES), "Not allowed to reclaim the memory of your session");
    EXPECT_EQ(reclaimRefusalMessage(EINVAL), "The kernel refused the reclaim request");
    // Error numbers without a sentence of their own fall back to the system's text for them.
    EXPECT_EQ(reclaimRefusalMessage(ENOSPC),
              "The kernel refused the reclaim: No space left on device");
}

TEST(KernelReclaimState, WhyTheMethodIsNotThere) {
    struct Case {
        const char* name;
        const char* tree;
        // Left null where the fixture already shows the situation; otherwise it edits the copy
        // before a reclaimer looks at it.
        std::function<void(const Tree&)> change;
        std::uint32_t uid;
        std::string whyNot;
    };
    const std::string notDelegated =
        "The program does not run under your own service manager (user@1000.service)";
    const Case cases[] = {
        {"v1 memory controller", "v1_nested", nullptr, 1000,
         "The system runs cgroup v1, which offers no reclaim on request"},
        {"no user manager", "v2_swap", nullptr, 1000, notDelegated},
        {"a session scope", "v2_delegated",
         [](const Tree& t) {
             put(t.at("/proc/self/cgroup"), "0::/user.slice/user-1000.slice/session-2.scope\n");
         },
         1000, notDelegated},
        {"another user", "v2_delegated", nullptr, 1001,
         "The program does not run under your own service manager (user@1001.service)"},
        {"no memory.reclaim", "v2_delegated",
         [](const Tree& t) { fs::remove(t.at(kManager + "/memory.reclaim")); }, 1000,
         "The kernel offers no memory.reclaim for your session"},
        {"no cgroup2 mount", "v2_delegated",
         [](const Tree& t) {
             put(t.at("/proc/self/mountinfo"), "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
         },
         1000, "No cgroup v2 file system is mounted"},
        {"mount shows another part", "v2_delegated",
         [](const Tree& t) {
             // The fourth field is the part of the hierarchy that the mount shows. With only
             // /system.slice visible at /sys/fs/cgroup, the manager's folder cannot be reached
             // through it, even though the process belongs to that manager.
             put(t.at("/proc/self/mountinfo"),
                 "30 22 0:26 /system.slice /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n");
         },
         1000, notDelegated},
    };
    for (const Case& c : cases) {
        const Tree t(c.tree);
        if (c.change)
            c.change(t);
        const KernelReclaimState s = t.reclaimer(c.uid).state();
        EXPECT_FALSE(s.available) << c.name;
        EXPECT_EQ(s.whyNot, c.whyNot) << c.name;
        EXPECT_FALSE(s.cacheOnlyOffered) << c.name;
        // A new reclaimer is used on which state() was never called, so reclaim() has to find the
        // obstacle by itself and not rely on the caller having asked first.
        EXPECT_THROW(t.reclaimer(c.uid).reclaim(1 << 20, false), KernelReclaimError) << c.name;
        // An exception alone would not prove that the kernel was left alone, so every group is
        // checked for a stray request or probe. Groups without the file are skipped, since looking
        // would create it.
        for (const std::string& g : {kSlice, kManager, kScope, kSession})
            if (fs::exists(t.at(g + "/memory.reclaim"))) {
                EXPECT_EQ(t.taken(g), "") << c.name << ": wrote " << g;
            }
    }
}

TEST(KernelReclaimState, AManagerFileTheUserCannotWriteIsNotOffered) {
    const Tree t("v2_delegated");
    // mkdtemp makes the folder accessible to its owner only. The child may run as another user and
    // must still get through to the manager's folder, or it would fail for a different reason than
    // the one tested.
    fs::permissions(t.root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(t.at(kManager + "/memory.reclaim"), fs::perms::owner_read);
    // Root writes regardless of the mode bits: ask from a process without those rights.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && ::setuid(65534) != 0)
            ::_exit(3);
        const KernelReclaimState s = t.reclaimer().state();
        ::_exit(!s.available && s.whyNot == "Your session's memory.reclaim is not writable by you"
                    ? 0
                    : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(KernelReclaim, WritesTheManagerOnlyAndReportsItsMemoryBeforeAndAfter) {
    const Tree t("v2_delegated");
    LinuxKernelReclaimer r = t.reclaimer();
    // Asking for the state sends the probe, a request for 0 bytes with swappiness=0, which tells
    // whether the kernel accepts that option without taking any memory.
    const KernelReclaimState s = r.state();
    EXPECT_TRUE(s.available) << s.whyNot;
    EXPECT_TRUE(s.cacheOnlyOffered) << "the probe is accepted";
    EXPECT_EQ(t.taken(kManager), "0 swappiness=0") << "a probe that asks for nothing";
    EXPECT_EQ(r.managerFolder(), t.at(kManager).string());

    const KernelReclaimResult plain = r.reclaim(100 << 20, false);
    EXPECT_EQ(t.taken(kManager), "104857600");
    EXPECT_EQ(plain.askedBytes, 100u << 20);
    EXPECT_EQ(plain.currentBeforeBytes, 734003200u);
    // Before and after come from the same unchanging memory.current of 700 MiB, so the difference
    // is 0. That partial stays false shows that it is not worked out from this difference.
    EXPECT_EQ(plain.reclaimedBytes(), 0u) << "a fake tree gives nothing back";
    EXPECT_FALSE(plain.partial);

    // The same reclaimer is used on purpose: it remembers the probe's answer, so the file holds
    // this request alone.
    const KernelReclaimResult cache = r.reclaim(4096, true);
    EXPECT_EQ(t.taken(kManager), "4096 swappiness=0") << "the probe is not repeated";
    EXPECT_TRUE(cache.cacheOnly);

    r.reclaim(0, false);
    EXPECT_EQ(t.taken(kManager), "") << "nothing asked, nothing written";
    for (const std::string& g : {kSlice, kScope, kSession})
        EXPECT_EQ(t.taken(g), "") << g;
}

TEST(KernelReclaim, RefusalsAreErrorsWithAPlainMessage) {
    const Tree t("v2_delegated");
    // /dev/full refuses every write with ENOSPC, the probe's among them.
    fs::remove(t.at(kManager + "/memory.reclaim"));
    // The device can be opened for writing, so the method counts as available, but the probe's
    // write fails, so keeping to the page cache does not.
    fs::create_symlink("/dev/full", t.at(kManager + "/memory.reclaim"));
    LinuxKernelReclaimer r = t.reclaimer();
    const KernelReclaimState s = r.state();
    EXPECT_TRUE(s.available);
    EXPECT_FALSE(s.cacheOnlyOffered);
    try {
        r.reclaim(1 << 20, false);
        ADD_FAILURE() << "no error";
    } catch (const KernelReclaimError& e) {
        EXPECT_STREQ(e.what(), "The kernel refused the reclaim: No space left on device");
    }
    // Here the message is not the ENOSPC text: a cache-only request is turned down because of the
    // failed probe, with a reason of its own.
    try {
        r.reclaim(1 << 20, true);
        ADD_FAILURE() << "no error";
    } catch (const KernelReclaimError& e) {
        EXPECT_STREQ(e.what(), "This kernel cannot keep a reclaim to the page cache");
    }

    const Tree u("v2_delegated");
    // Without memory.current there is no size to compare with, so the request ends in an error and
    // not in a result with invented figures.
    fs::remove(u.at(kManager + "/memory.current"));
    EXPECT_THROW(u.reclaimer().reclaim(1 << 20, false), KernelReclaimError);
}

TEST(KernelReclaim, TheDoubleReportsAPartialReclaim) {
    test::FakeKernelReclaimer fake;
    // The double gives back 30 MiB of the 100 MiB asked, which makes the result partial. Once its
    // state says unavailable, it throws like the real reclaimer.
    fake.takes = 30u << 20;
    const KernelReclaimResult r = fake.reclaim(100u << 20, false);
    EXPECT_TRUE(r.partial);
    EXPECT_EQ(r.reclaimedBytes(), 30u << 20);
    fake.stateValue = {false, "why", false};
    EXPECT_THROW(fake.reclaim(1, false), KernelReclaimError);
}

TEST(KernelReclaim, TheSessionsMemoryAndWhetherSwapIsCompressed) {
    const Tree t("v2_delegated");
    // In MiB these are 300 of anon, 64 of file and 16 of inactive_file. Together with 700 from
    // memory.current and 1 of swap they make up the expected session below.
    put(t.at(kManager + "/memory.stat"),
        "anon 314572800\nfile 67108864\nkernel 2097152\nfile_mapped 33554432\n"
        "inactive_file 16777216\n");
    put(t.at(kManager + "/memory.swap.current"), "1048576\n");
    LinuxKernelReclaimer r = t.reclaimer();
    EXPECT_EQ(r.session(), (SessionMemory{734003200u, 64u << 20, 16u << 20, 300u << 20, 1u << 20}));
    // A missing swap file must give no value at all, because 0 would claim that nothing is swapped
    // out.
    fs::remove(t.at(kManager + "/memory.swap.current"));
    EXPECT_EQ(r.session().swapBytes, std::nullopt) << "no swap accounting";
    EXPECT_THROW(t.reclaimer(1001).session(), KernelReclaimError);

    // The longer name comes first, so a search by prefix would return 5.
    EXPECT_EQ(memoryStatValue("file_mapped 5\nfile 7\n", "file"), 7u) << "the whole name";
    EXPECT_EQ(memoryStatValue("anon 1\n", "file"), std::nullopt);
    const char* heading = "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n";
    // One zram device is enough for true, even when a swap file on disk is listed before it. A
    // heading alone or an empty text means no compressed swap.
    const struct {
        std::string swaps;
        bool compressed;
    } rows[] = {
        {heading, false},
        {std::string(heading) +
             "/dev/vdb                                partition\t262140\t\t0\t\t-2\n",
         false},
        {std::string(heading) + "/swapfile file 1 0 -2\n/dev/zram0 partition 1 0 100\n", true},
        {"", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(swapsCompressed(row.swaps), row.compressed) << row.swaps;
    put(t.at("/proc/swaps"), std::string(heading) + "/dev/zram0 partition 1 0 100\n");
    EXPECT_TRUE(r.swapCompressed());
}

// Ctrl-C while the kernel works ends the request, not the command, which then tells what was
// taken so far. A FIFO nobody reads stands for a write that blocks in the kernel.
TEST(KernelReclaim, AnInterruptedRequestIsAResultOfWhatWasTaken) {
    const Tree t("v2_delegated");
    fs::remove(t.at(kManager + "/memory.reclaim"));
    ASSERT_EQ(::mkfifo(t.at(kManager + "/memory.reclaim").c_str(), 0600), 0);
    // The signals go to a child, so the test runner itself is never interrupted.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // This has to exist before the first SIGINT is sent, since by default that signal ends the
        // process.
        const Interruptible interruptible;
        std::atomic<bool> done{false};
        // The signal is aimed at the thread that makes the request. Sent to the whole process it
        // could land on the helper thread and leave the blocked call asleep.
        const pthread_t self = ::pthread_self();
        std::thread ctrlC([&] {
            // One signal could arrive before the call blocks and be lost, so it is repeated every
            // 50 ms until the request has returned.
            while (!done) {
                ::usleep(50'000);
                ::pthread_kill(self, SIGINT);
            }
        });
        bool ok = false;
        // Any exception is swallowed so that the helper is still told to stop and joined;
        // destroying a running std::thread would end the process. In that case ok stays false and
        // the child exits with 1.
        try {
            const KernelReclaimResult r = t.reclaimer().reclaim(1 << 20, false);
            ok = r.interrupted && !r.partial && interruptible.interrupted();
        } catch (...) {
        }
        done = true;
        ctrlC.join();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
