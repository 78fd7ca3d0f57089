// The parsers of the kernel's memory summary, swap list, cgroup list and mount table against
// arbitrary text: no crash, no undefined behaviour, and the figures they give stay consistent.
#include "platform/linux/cgroup_files.h"
#include "platform/linux/commit_budget.h"
#include "platform/linux/meminfo.h"

#include <cstdlib>
#include <string_view>

using namespace quorvin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const MeminfoKiB info = parseMeminfo(text);
    for (const auto* field : {&info.memTotal, &info.memFree, &info.memAvailable, &info.buffers,
                              &info.cached, &info.shmem, &info.swapTotal, &info.swapFree})
        if (*field && **field < 0)
            abort();
    const auto available = availableKiB(info);
    if (!info.memAvailable && info.memFree && (!available || *available < *info.memFree))
        abort();

    const SwapBytes swap = parseSwaps(text);
    if (swap.freeBytes > swap.totalBytes)
        abort();

    const ProcessCgroups groups = parseProcessCgroups(text);
    const CgroupMounts mounts = parseCgroupMounts(text);
    for (const auto* list : {&mounts.v1Memory, &mounts.v2})
        for (const CgroupMount& m : *list)
            for (const auto& path : {groups.v1Memory, groups.v2})
                if (path) {
                    const auto folders = cgroupFolders(m, *path);
                    // The walk ends at the mount point, never above it.
                    if (!folders.empty() && folders.back().size() > m.mountPoint.size() + 1)
                        abort();
                }

    BudgetFigures figures;
    figures.memTotalBytes = parseCgroupBytes(text).value_or(0);
    figures.memAvailableBytes = parseCgroupLimit(text).value_or(0);
    figures.swap = swap;
    if (commitBudgetBytes(figures) > figures.memAvailableBytes + swap.freeBytes)
        abort();
    return 0;
}
