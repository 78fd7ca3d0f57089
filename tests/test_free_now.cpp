#include "app/free_now.h"
#include "memory/reclaim.h"
#include "memory/reclaim_measure.h"
#include "support/fake_bitmaps.h"
#include "support/fake_kernel_reclaim.h"
#include "support/fake_profiles.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

using namespace quorvin;
using namespace quorvin::test;

namespace {

TEST(RecordReclaim, FiguresAroundTheRunAndItsTime) {
    FakeMemory memory;
    memory.snapshotValue = MemorySnapshot{100, 50, 0};
    std::int64_t now = 1'000;
    std::vector<std::string> order;
    const ReclaimRecord r = recordReclaim(
        memory, [&] { return now; }, 4096,
        [&] {
            order.push_back("run");
            now += 250'000;
            memory.snapshotValue = MemorySnapshot{300, 250, 7};
            return std::int64_t{5000};
        });
    EXPECT_EQ(order, std::vector<std::string>{"run"});
    EXPECT_EQ(r.askedBytes, 4096);
    EXPECT_EQ(r.peakBytes, 5000);
    EXPECT_EQ(r.elapsedMicros, 250'000);
    EXPECT_EQ(r.before, (MemorySnapshot{100, 50, 0}));
    EXPECT_EQ(r.after, (MemorySnapshot{300, 250, 7}));

    // A run that fails makes no record.
    EXPECT_THROW(
        recordReclaim(memory, steadyMicros, 0, []() -> std::int64_t { throw OutOfResources(); }),
        OutOfResources);
}

TEST(TargetBytes, TenthsOfAMegabyte) {
    EXPECT_EQ(targetBytes(0, 0), 0);
    EXPECT_EQ(targetBytes(12, 5), 13'107'200);
    EXPECT_EQ(targetBytes(0, 1), 104'857);
    EXPECT_EQ(targetBytes(2147483647, 9), std::int64_t{21'474'836'479} * 1'048'576 / 10);
}

struct Headless {
    FakeMemory memory;
    FakeBitmapFactory bitmaps;
    FakeProfileService profiles;
    void store(const char* whole, const char* tenths) {
        profiles.set("quorvin.ini", "Settings", "Target_Free_RAM1", whole);
        profiles.set("quorvin.ini", "Settings", "Target_Free_RAM2", tenths);
    }
    ReclaimRecord run(std::optional<TenthsMB> amount = std::nullopt) {
        return freeNowWithoutWindow(memory, bitmaps, profiles, amount);
    }
};

TEST(FreeNowWithoutWindow, TheStoredTargetAtThirtyTwoBits) {
    Headless h;
    h.store("12", "7");
    const ReclaimRecord r = h.run();
    ASSERT_EQ(h.bitmaps.made.size(), 12u);
    for (const auto& m : h.bitmaps.made)
        EXPECT_EQ(m.depth, 32);
    const std::int64_t planned = reclaimPlan(12, 7, 32)->heldBytes();
    EXPECT_EQ(h.bitmaps.peakBytes, planned);
    EXPECT_EQ(h.bitmaps.heldBytes, 0);
    EXPECT_EQ(r.peakBytes, planned);
    EXPECT_EQ(r.askedBytes, targetBytes(12, 7));
    EXPECT_TRUE(r.before && r.after);
}

TEST(FreeNowWithoutWindow, AGivenAmountReadsNoSettings) {
    Headless h;
    h.store("abc", "x");
    const ReclaimRecord r = h.run(TenthsMB{3, 2});
    EXPECT_EQ(r.peakBytes, reclaimPlan(3, 2, 32)->heldBytes());
    EXPECT_TRUE(h.profiles.calls.empty());
}

TEST(FreeNowWithoutWindow, RefusalsAndBadSettings) {
    {
        Headless h; // no settings file: the window's own start-up value, nothing to hold
        EXPECT_EQ(h.run().peakBytes, 0);
    }
    {
        Headless h;
        h.store("100000", "0");
        h.bitmaps.fitsAnswer = false;
        EXPECT_THROW(h.run(), OutOfResources);
        EXPECT_TRUE(h.bitmaps.made.empty());
    }
    {
        Headless h;
        h.store("12", "7");
        h.bitmaps.refuseAt = 5;
        EXPECT_THROW(h.run(), OutOfResources);
        EXPECT_EQ(h.bitmaps.heldBytes, 0);
    }
    {
        Headless h;
        h.store("12 MB", "7");
        try {
            h.run();
            ADD_FAILURE() << "no error for a stored target that is not a number";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "'12 MB' is not a valid integer value");
        }
        EXPECT_TRUE(h.bitmaps.made.empty());
    }
}

TEST(FreeNowByKernel, TheTargetAskedOfTheKernelAndNoBitmaps) {
    Headless h;
    FakeKernelReclaimer kernel;
    h.store("12", "7");
    const ReclaimRecord r = freeNowByKernel(h.memory, kernel, h.profiles, std::nullopt);
    ASSERT_EQ(kernel.requests.size(), 1u);
    EXPECT_EQ(kernel.requests[0].bytes, static_cast<std::uint64_t>(targetBytes(12, 7)));
    EXPECT_FALSE(kernel.requests[0].cacheOnly);
    EXPECT_TRUE(h.bitmaps.made.empty());
    EXPECT_EQ(r.method, ReclaimMethod::Kernel);
    EXPECT_EQ(*r.cgroupBeforeBytes - *r.cgroupAfterBytes, targetBytes(12, 7));

    kernel.stateValue = {false, "No cgroup v2 file system is mounted", false};
    try {
        freeNowByKernel(h.memory, kernel, h.profiles, TenthsMB{1, 0});
        ADD_FAILURE() << "no error where the session offers no kernel reclaim";
    } catch (const KernelReclaimError& e) {
        EXPECT_STREQ(e.what(), "No cgroup v2 file system is mounted");
    }
}

} // namespace
