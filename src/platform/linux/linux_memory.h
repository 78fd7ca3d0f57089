#pragma once
// The memory manager's figures on Linux, from the kernel's memory summary: the total is MemTotal,
// the available figure is MemAvailable (what system monitors call "available"), both counted in
// pages of the system's page size.
#include "platform/linux/meminfo.h"
#include "platform/memory_manager.h"

#include <string>

namespace quorvin {

class LinuxMemoryManager : public MemoryManager {
public:
    explicit LinuxMemoryManager(std::string path = "/proc/meminfo");
    ~LinuxMemoryManager() override;
    LinuxMemoryManager(const LinuxMemoryManager&) = delete;
    LinuxMemoryManager& operator=(const LinuxMemoryManager&) = delete;
    // One read of the file from its start per call, on a descriptor kept open (the kernel
    // writes the summary afresh for each read from offset 0). Nothing when the file cannot be read
    // or lacks MemTotal or an available figure.
    std::optional<MemoryPages> memManInfo() override;
    // MemAvailable (or its older estimate), MemFree and SwapTotal - SwapFree (0 without swap).
    std::optional<MemorySnapshot> snapshot() override;
    std::optional<std::int64_t> lastSwapUsedKiB() const override { return lastSwapUsedKiB_; }

private:
    std::optional<MeminfoKiB> readSummary() const;
    std::optional<std::int64_t> lastSwapUsedKiB_;
    std::string path_;
    std::int64_t pageSize_;
    int fd_ = -1;
};

} // namespace quorvin
