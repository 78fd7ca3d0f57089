#pragma once
// The memory figures of the last day, one sample a minute, kept on disk so that the history
// outlives the program.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvin {

inline constexpr std::int64_t kStoredHistoryMs = 86'400'000; // a day

// A minute's figures, as the history window draws them.
struct StoredSample {
    std::int64_t timeMs = 0; // wall clock, milliseconds since the epoch
    std::int64_t availableKiB = 0;
    std::int64_t totalKiB = 0;
    std::int64_t swapUsedKiB = -1;        // -1: not known
    std::int32_t pressureHundredths = -1; // memory pressure, hundredths of a percent; -1: none
    bool operator==(const StoredSample&) const = default;
};

struct StoredHistory {
    std::vector<StoredSample> samples; // oldest first
    // Why (some of) the history could not be read, in a sentence naming the file; empty when all
    // of it was read. A history never written is no error.
    std::string error;
};

class HistoryStore {
public:
    virtual ~HistoryStore() = default;
    // Keeps one more sample; nothing when it was written, else why not in a sentence naming the
    // file. A sample with figures out of range (negative, or a pressure above 100 %) is refused.
    virtual std::optional<std::string> append(const StoredSample& sample) = 0;
    // The samples of the day up to nowMs (later ones, from a clock set back, are left out),
    // oldest first.
    virtual StoredHistory load(std::int64_t nowMs) = 0;
};

} // namespace quorvin
