/*
 * Checks a reclaim from one measured run up to the command line. recordReclaim takes the memory
 * figures and the time around a run; freeNowWithoutWindow holds bitmaps for it, while
 * freeNowByKernel sends requests to the kernel, and both take the amount from the caller or else
 * from the stored settings. freeNowCommand pings a running program first and reclaims in its own
 * process when there is none or when a method was named. Memory, bitmaps, settings, kernel and bus
 * are doubles, so byte counts and output lines can be compared exactly.
 */
#include "app/free_now.h"
#include "memory/reclaim.h"
#include "memory/reclaim_measure.h"
#include "support/fake_bitmaps.h"
#include "support/fake_kernel_reclaim.h"
#include "support/fake_profiles.h"
#include "support/fake_session_bus.h"
#include "support/fakes.h"

#include <cstdio>

#include <gtest/gtest.h>

using namespace quorvin;
using namespace quorvin::test;

namespace {

TEST(RecordReclaim, FiguresAroundTheRunAndItsTime) {
    FakeMemory memory;
    memory.snapshotValue = MemorySnapshot{100, 50, 0};
    std::int64_t now = 1'000;
    std::vector<std::string> order;
    // The run itself moves the clock from 1000 to 251000 and swaps the snapshot. A figure read on
    // the wrong side of it would therefore show up as equal before and after values or as a wrong
    // elapsed time.
    const ReclaimRecord r = recordReclaim(
        memory, [&] { return now; }, 4096,
        [&] {
            order.push_back("run");
            now += 250'000;
            memory.snapshotValue = MemorySnapshot{300, 250, 7};
            // What the run returns becomes peakBytes. It differs from the 4096 asked, so the two
            // fields cannot be mixed up unnoticed.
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
    // The tenths are joined first and the division comes last: 125 x 1048576 / 10 = 13107200. A
    // single tenth is 104857.6 and is cut to 104857. The largest target gives a product of about
    // 2.25 x 10^16, which needs 64 bits throughout.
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
    // Without an amount the stored target is used, so a test that passes none has to call store()
    // first unless it means to run without a settings file.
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
    // Taken from the plan and not written out as a number, so the test follows the plan if its
    // sizes change. askedBytes is checked separately against the plain target, because what is
    // held and what was asked are two figures of the record.
    const std::int64_t planned = reclaimPlan(12, 7, 32)->heldBytes();
    EXPECT_EQ(h.bitmaps.peakBytes, planned);
    // Once the run is over nothing may still be held; the peak above shows that it was held at the
    // same time.
    EXPECT_EQ(h.bitmaps.heldBytes, 0);
    EXPECT_EQ(r.peakBytes, planned);
    EXPECT_EQ(r.askedBytes, targetBytes(12, 7));
    EXPECT_TRUE(r.before && r.after);
}

TEST(FreeNowWithoutWindow, AGivenAmountReadsNoSettings) {
    Headless h;
    // Neither text is a number, so reading them would make the run fail. The empty call list shows
    // in addition that the settings were not even opened.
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
        // The whole amount is refused up front, before the first bitmap is made.
        h.bitmaps.fitsAnswer = false;
        EXPECT_THROW(h.run(), OutOfResources);
        EXPECT_TRUE(h.bitmaps.made.empty());
    }
    {
        Headless h;
        h.store("12", "7");
        // Here the refusal comes halfway, when some bitmaps already exist. The error has to leave
        // with all of them released, which heldBytes shows.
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
            // The stored text is passed on whole and not cut at the blank: 12 would be a plausible
            // target, but not the one that was stored. The error also comes before any bitmap is
            // made.
            EXPECT_STREQ(e.what(), "'12 MB' is not a valid integer value");
        }
        EXPECT_TRUE(h.bitmaps.made.empty());
    }
}

TEST(FreeNowByKernel, TheTargetAskedOfTheKernelAndNoBitmaps) {
    Headless h;
    FakeKernelReclaimer kernel;
    h.store("12", "7");
    const ReclaimRecord r = freeNowByKernel(h.memory, kernel, h.profiles, std::nullopt, false);
    ASSERT_EQ(kernel.requests.size(), 1u);
    EXPECT_EQ(kernel.requests[0].bytes, static_cast<std::uint64_t>(targetBytes(12, 7)));
    EXPECT_FALSE(kernel.requests[0].cacheOnly);
    EXPECT_TRUE(h.bitmaps.made.empty());
    EXPECT_EQ(r.method, ReclaimMethod::Kernel);
    // The fake's cgroup shrinks by what was asked, so the difference of the two figures is the
    // target itself. They are optional in the record, hence the dereference.
    EXPECT_EQ(*r.cgroupBeforeBytes - *r.cgroupAfterBytes, targetBytes(12, 7));

    // The reason given by the kernel's state becomes the message of the error, word for word.
    kernel.stateValue = {false, "No cgroup v2 file system is mounted", false};
    try {
        freeNowByKernel(h.memory, kernel, h.profiles, TenthsMB{1, 0}, false);
        ADD_FAILURE() << "no error where the session offers no kernel reclaim";
    } catch (const KernelReclaimError& e) {
        EXPECT_STREQ(e.what(), "No cgroup v2 file system is mounted");
    }
}

// A command line without --method= reclaims as the window would: by the stored "Reclaim by",
// with the stored "Cache only" (which --method=kernel keeps too).
TEST(FreeNowByKernel, TheStoredChoiceIsTheOneUsed) {
    struct Case {
        const char* extras;
        bool offered;
        ReclaimMethod method;
        bool cacheOnly;
    };
    // With no stored entry the method is ballast. A stored kernel method falls back to ballast
    // where the kernel does not offer it, but Cache only is kept as stored and does not depend on
    // the method that comes out.
    const Case cases[] = {
        {"", true, ReclaimMethod::Ballast, false},
        {"[Extras]\nReclaim by=kernel\n", true, ReclaimMethod::Kernel, false},
        {"[Extras]\nReclaim by=kernel\nCache only=1\n", true, ReclaimMethod::Kernel, true},
        {"[Extras]\nReclaim by=kernel\nCache only=1\n", false, ReclaimMethod::Ballast, true},
        {"[Extras]\nReclaim by=ballast\nCache only=1\n", true, ReclaimMethod::Ballast, true},
    };
    for (const Case& c : cases) {
        Headless h;
        FakeKernelReclaimer kernel;
        kernel.stateValue.available = c.offered;
        h.profiles.setText(QStringLiteral("quorvin.ini"), QByteArray(c.extras));
        const ReclaimChoice choice = storedReclaimChoice(h.profiles, kernel);
        EXPECT_EQ(choice.method, c.method) << c.extras << c.offered;
        EXPECT_EQ(choice.cacheOnly, c.cacheOnly) << c.extras << c.offered;
    }
    // Kept where the kernel cannot keep to the page cache itself: no request may swap.
    Headless h;
    FakeKernelReclaimer kernel;
    // The kernel reclaims but cannot be told to leave swap alone, so freeNowByKernel has to see to
    // that itself. The number of requests is left open; only their total and the absence of
    // swapping count.
    kernel.stateValue.cacheOnlyOffered = false;
    h.store("100", "0");
    const ReclaimRecord r = freeNowByKernel(h.memory, kernel, h.profiles, std::nullopt, true);
    EXPECT_EQ(kernel.swapBytes, 0u);
    ASSERT_FALSE(kernel.requests.empty());
    EXPECT_EQ(*r.cgroupBeforeBytes - *r.cgroupAfterBytes, targetBytes(100, 0));
}

// The command's output streams, read back once it has run.
struct Streams {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ~Streams() {
        std::fclose(out);
        std::fclose(err);
    }
    static std::string read(std::FILE* f) {
        // A stream opened for both must be flushed or repositioned between writing and reading.
        // The rewind then starts the reading at the first byte.
        std::fflush(f);
        std::rewind(f);
        std::string text;
        // Kept as int until it has been compared, since a char could not tell EOF from a byte of
        // the same value.
        for (int c; (c = std::fgetc(f)) != EOF;)
            text += static_cast<char>(c);
        return text;
    }
};

TEST(FreeNowCommand, WhatTheRunningProgramAnsweredDecidesTheOutputAndTheStatus) {
    using S = BusOutcome::Status;
    // Only the two byte counts are set, and the expected line is made by reportLine from this same
    // record, so the test does not depend on its wording.
    const ReclaimRecord here = [] {
        ReclaimRecord r;
        r.askedBytes = r.peakBytes = 1024 * 1024;
        return r;
    }();
    const std::string hereLine = reportLine(here).toStdString() + "\n";
    struct Case {
        const char* what;
        BusOutcome ping;
        BusOutcome answer;
        int status;
        std::string out;
        std::string err;
        // Where the reclaim was asked for and where it ran are separate. Both are false when the
        // ping gets no answer, and both are true when the program is gone by the time of the call,
        // so the command falls back to its own run.
        bool askedThere;
        bool ranHere;
    } cases[] = {
        {"nobody runs", {S::NoProgram, {}}, {}, 0, hereLine, "", false, true},
        {"the program reclaimed",
         {S::Ok, {}},
         {S::Ok, "freed 1.0 GB"},
         0,
         "freed 1.0 GB\n",
         "",
         true,
         false},
        // A part, or nothing, of what was asked: the line still goes to the output.
        {"the program reclaimed a part",
         {S::Ok, {}},
         {S::Partial, "freed 0.1 of 1.0 GB asked"},
         3,
         "freed 0.1 of 1.0 GB asked\n",
         "",
         true,
         false},
        {"the program reclaimed nothing",
         {S::Ok, {}},
         {S::Nothing, "freed 0.0 of 1.0 GB asked"},
         1,
         "freed 0.0 of 1.0 GB asked\n",
         "",
         true,
         false},
        {"the program refused",
         {S::Ok, {}},
         {S::Failed, "Out of system resources"},
         1,
         "",
         "quorvin: Out of system resources\n",
         true,
         false},
        // A hung program is not asked: its reclaim would run long after this command gave up.
        {"the program does not answer",
         {S::NoAnswer, "Did not receive a reply"},
         {},
         1,
         "",
         "quorvin: the running program did not answer: Did not receive a reply\n",
         false,
         false},
        // Still starting, it ran nothing: an empty reply is no success.
        {"an empty reply",
         {S::Ok, {}},
         {S::Ok, ""},
         1,
         "",
         "quorvin: the running program did not answer: an empty reply\n",
         true,
         false},
        {"gone between the ping and the call",
         {S::Ok, {}},
         {S::NoProgram, {}},
         0,
         hereLine,
         "",
         true,
         true},
    };
    // The statuses tell scripts apart what happened: 0 for a reclaim done there or here, 3 for a
    // part, 1 for nothing, a refusal or no usable answer. Lines about a reclaim go to the output,
    // errors to the error stream with the program's name in front.
    for (const Case& c : cases) {
        FakeSessionBus bus;
        bus.pingAnswer = c.ping;
        bus.runningAnswer = c.answer;
        Streams io;
        bool ranHere = false;
        const int status = freeNowCommand(
            &bus, TenthsMB{1, 0}, std::nullopt,
            [&](std::optional<ReclaimMethod> by) {
                ranHere = true;
                EXPECT_EQ(by, std::nullopt) << c.what << ": the stored method";
                return here;
            },
            io.out, io.err);
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(Streams::read(io.out), c.out) << c.what;
        EXPECT_EQ(Streams::read(io.err), c.err) << c.what;
        EXPECT_EQ(!bus.freeNowAsked.empty(), c.askedThere) << c.what;
        EXPECT_EQ(ranHere, c.ranHere) << c.what;
        // front() needs an element, so the amount is checked only in the rows where a request was
        // expected. TenthsMB{1, 0} travels as the text "1.0".
        if (c.askedThere) {
            EXPECT_EQ(bus.freeNowAsked.front(), std::optional<QString>("1.0")) << c.what;
        }
    }
}

TEST(FreeNowCommand, AMethodOfItsOwnReclaimsHereAndARefusalNamesTheProgram) {
    FakeSessionBus bus;
    bus.pingAnswer = BusOutcome{};
    Streams io;
    std::optional<ReclaimMethod> by;
    const int status = freeNowCommand(
        &bus, std::nullopt, ReclaimMethod::Kernel,
        [&](std::optional<ReclaimMethod> m) -> ReclaimRecord {
            by = m;
            throw OutOfResources();
        },
        io.out, io.err);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(by, ReclaimMethod::Kernel);
    // A named method keeps the reclaim in this process: a bus is passed in, yet it is not even
    // pinged.
    EXPECT_EQ(bus.pingAsked, 0);
    EXPECT_EQ(Streams::read(io.out), "");
    // The error thrown by the run does not escape from the command. It is turned into status 1 and
    // one line on the error stream, and the output stays empty.
    EXPECT_EQ(Streams::read(io.err), "quorvin: Out of system resources\n");
}

} // namespace
