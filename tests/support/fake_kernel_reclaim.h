#pragma once
// A kernel reclaim that records what it was asked and answers as it is told. The session it
// reclaims from holds page cache and programs' memory; a request takes the page cache first, down
// to what the "kernel" keeps of it, and pushes programs' memory to swap for the rest.
#include "platform/errors.h"
#include "platform/kernel_reclaim.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace quorvin::test {

class FakeKernelReclaimer : public KernelReclaimer {
public:
    KernelReclaimState stateValue{true, {}, true};
    // Bytes the "kernel" takes of each request (all of it when unset); less is a partial result.
    std::optional<std::uint64_t> takes;
    std::uint64_t currentBytes = 512ull << 20;
    std::uint64_t fileBytes = 256ull << 20;
    std::uint64_t anonBytes = 256ull << 20;
    std::uint64_t swapBytes = 0;
    // Page cache a request without "cache only" leaves; past it, programs' memory goes to swap.
    std::uint64_t fileKept = 0;
    // Page cache in recent use; the rest is reported not in use.
    std::uint64_t fileInUse = 0;
    bool compressed = false;
    // Set: every request is refused with this message.
    std::optional<std::string> refusal;
    // Set: the request ends as if a signal had cut it short, having taken this much.
    std::optional<std::uint64_t> interruptedAfter;
    // Runs inside every request, on the thread that asked (a test may hold the request there).
    std::function<void()> during;
    struct Request {
        std::uint64_t bytes;
        bool cacheOnly;
    };
    std::vector<Request> requests;

    KernelReclaimState state() override { return stateValue; }
    KernelReclaimResult reclaim(std::uint64_t bytes, bool cacheOnly) override {
        if (during)
            during();
        if (!stateValue.available)
            throw KernelReclaimError(stateValue.whyNot);
        if (cacheOnly && !stateValue.cacheOnlyOffered)
            throw KernelReclaimError("This kernel cannot keep a reclaim to the page cache");
        if (refusal)
            throw KernelReclaimError(*refusal);
        requests.push_back({bytes, cacheOnly});
        std::uint64_t taken = std::min({bytes, takes.value_or(bytes), currentBytes});
        if (interruptedAfter)
            taken = std::min(taken, *interruptedAfter);
        const std::uint64_t spareFile = fileBytes > fileKept ? fileBytes - fileKept : 0;
        const std::uint64_t fromFile = std::min(taken, cacheOnly ? fileBytes : spareFile);
        const std::uint64_t fromAnon = cacheOnly ? 0 : std::min(taken - fromFile, anonBytes);
        taken = fromFile + fromAnon;
        fileBytes -= fromFile;
        anonBytes -= fromAnon;
        swapBytes += fromAnon;
        KernelReclaimResult r{bytes, cacheOnly, currentBytes, currentBytes - taken, taken < bytes};
        r.interrupted = interruptedAfter.has_value();
        if (r.interrupted)
            r.partial = false;
        currentBytes -= taken;
        return r;
    }
    SessionMemory session() override {
        if (!stateValue.available)
            throw KernelReclaimError(stateValue.whyNot);
        const std::uint64_t inactive = fileBytes > fileInUse ? fileBytes - fileInUse : 0;
        return {currentBytes, fileBytes, inactive, anonBytes, swapBytes};
    }
    bool swapCompressed() override { return compressed; }
};

} // namespace quorvin::test
