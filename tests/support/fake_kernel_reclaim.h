#pragma once
// A kernel reclaim that records what it was asked and answers as it is told.
#include "platform/errors.h"
#include "platform/kernel_reclaim.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace quorvin::test {

class FakeKernelReclaimer : public KernelReclaimer {
public:
    KernelReclaimState stateValue{true, {}, true};
    // Bytes the "kernel" takes of each request (all of it when unset); less is a partial result.
    std::optional<std::uint64_t> takes;
    std::uint64_t currentBytes = 512ull << 20;
    // Set: every request is refused with this message.
    std::optional<std::string> refusal;
    struct Request {
        std::uint64_t bytes;
        bool cacheOnly;
    };
    std::vector<Request> requests;

    KernelReclaimState state() override { return stateValue; }
    KernelReclaimResult reclaim(std::uint64_t bytes, bool cacheOnly) override {
        if (!stateValue.available)
            throw KernelReclaimError(stateValue.whyNot);
        if (cacheOnly && !stateValue.cacheOnlyOffered)
            throw KernelReclaimError("This kernel cannot keep a reclaim to the page cache");
        if (refusal)
            throw KernelReclaimError(*refusal);
        requests.push_back({bytes, cacheOnly});
        const std::uint64_t taken = std::min({bytes, takes.value_or(bytes), currentBytes});
        KernelReclaimResult r{bytes, cacheOnly, currentBytes, currentBytes - taken, taken < bytes};
        currentBytes -= taken;
        return r;
    }
};

} // namespace quorvin::test
