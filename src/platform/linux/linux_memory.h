#pragma once
// The memory manager's figures on Linux, from the kernel's memory summary: the total is MemTotal,
// the available figure is MemAvailable (what system monitors call "available"), both counted in
// pages of the system's page size.
#include "platform/memory_manager.h"

#include <string>

namespace quorvin {

class LinuxMemoryManager : public MemoryManager {
public:
    explicit LinuxMemoryManager(std::string path = "/proc/meminfo");
    // One open-read-close of the file per call. Nothing when the file cannot be read or lacks
    // MemTotal or an available figure.
    std::optional<MemoryPages> memManInfo() override;
    // MemAvailable (or its older estimate), MemFree and SwapTotal - SwapFree (0 without swap).
    std::optional<MemorySnapshot> snapshot() override;
    std::optional<std::int64_t> lastSwapUsedKiB() const override { return lastSwapUsedKiB_; }

private:
    std::optional<std::int64_t> lastSwapUsedKiB_;
    std::string path_;
    std::int64_t pageSize_;
};

} // namespace quorvin
