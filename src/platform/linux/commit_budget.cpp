/*
 * Works out the budget in two steps: CommitBudgetReader::read gathers memory, swap and cgroup
 * figures from files under its root, and commitBudgetBytes reduces them to one number. Only the
 * memory summary is essential; without the other files the figures simply hold no swap or no
 * cgroup levels. Sums and unit conversions saturate, and each subtraction is guarded by a
 * comparison, because a wrapped unsigned value would pass for a huge budget. Nothing is cached, so
 * every call reads the files again.
 */
#include "platform/linux/commit_budget.h"

#include "platform/linux/cgroup_files.h"
#include "platform/linux/file_reads.h"
#include "platform/linux/meminfo.h"
#include "platform/linux/proc_text.h"

#include <algorithm>

namespace quorvin {
namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

// Figures from damaged files must not wrap round into small ones.
std::uint64_t saturatingMul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t out = 0;
    // The builtin returns true when the exact product does not fit, and the largest value is given
    // instead.
    return __builtin_mul_overflow(a, b, &out) ? UINT64_MAX : out;
}
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    std::uint64_t out = 0;
    return __builtin_add_overflow(a, b, &out) ? UINT64_MAX : out;
}

} // namespace

SwapBytes parseSwaps(std::string_view text) {
    SwapBytes swap;
    forEachLine(text, [&](std::string_view line) {
        const std::vector<std::string_view> f = fields(line);
        // Filename Type Size Used Priority; the heading line has no numbers and drops out here.
        if (f.size() < 4)
            return;
        const std::optional<std::uint64_t> sizeKiB = parseUnsigned(f[2]);
        const std::optional<std::uint64_t> usedKiB = parseUnsigned(f[3]);
        if (!sizeKiB || !usedKiB)
            return;
        const std::string name = unescapeMountPath(f[0]);
        if (std::string_view(name).starts_with("/dev/zram"))
            return;
        swap.totalBytes = saturatingAdd(swap.totalBytes, saturatingMul(*sizeKiB, 1024));
        // An area whose used figure reaches its size still adds to the total, and so to the
        // reserve, but brings no free bytes. Without the test the subtraction could wrap.
        if (*sizeKiB > *usedKiB)
            swap.freeBytes =
                saturatingAdd(swap.freeBytes, saturatingMul(*sizeKiB - *usedKiB, 1024));
    });
    return swap;
}

std::uint64_t systemReserveBytes(std::uint64_t memTotalBytes, std::uint64_t swapTotalBytes) {
    // 16 GiB of memory and 10 GiB of swap reserve 2.6 GiB; 1 GiB without swap would give about 102
    // MiB, so the 128 MiB floor applies. Dividing before adding keeps the sum from overflowing.
    return std::max(memTotalBytes / 10 + swapTotalBytes / 10, 128 * MiB);
}

std::uint64_t cgroupReserveBytes(std::uint64_t limitBytes) {
    // A limit of 1 GiB reserves 64 MiB; below 256 MiB the floor of 16 MiB takes over.
    return std::max(limitBytes / 16, 16 * MiB);
}

std::uint64_t commitBudgetBytes(const BudgetFigures& figures) {
    const std::uint64_t room = saturatingAdd(figures.memAvailableBytes, figures.swap.freeBytes);
    const std::uint64_t reserve =
        systemReserveBytes(figures.memTotalBytes, figures.swap.totalBytes);
    // With 8192 MiB of memory, 4096 available, and 2048 MiB of swap, 1024 free, the room is 5120,
    // the reserve 1024 and the budget 4096 MiB. A cgroup limited to 2048 MiB and using 1024 then
    // reserves 128, which cuts the budget to 896 MiB.
    std::uint64_t budget = room > reserve ? room - reserve : 0;
    for (const CgroupLevel& level : figures.cgroups) {
        // Levels only ever lower the budget, so their order does not matter, and one that is full
        // up to its reserve makes it 0.
        const std::uint64_t used =
            saturatingAdd(level.usageBytes, cgroupReserveBytes(level.limitBytes));
        budget = std::min(budget, level.limitBytes > used ? level.limitBytes - used : 0);
    }
    return budget;
}

CommitBudgetReader::CommitBudgetReader(std::string root) : root_(std::move(root)) {
    // The default "/" becomes empty, so the absolute paths that path() appends keep a single
    // leading slash.
    while (!root_.empty() && root_.back() == '/')
        root_.pop_back();
}

std::string CommitBudgetReader::path(std::string_view absolute) const {
    return root_ + std::string(absolute);
}

std::optional<BudgetFigures> CommitBudgetReader::read() const {
    const std::optional<std::string> meminfo = readWholeFile(path("/proc/meminfo"));
    if (!meminfo)
        return std::nullopt;
    const MeminfoKiB info = parseMeminfo(*meminfo);
    const std::optional<std::int64_t> available = availableKiB(info);
    if (!info.memTotal || !available)
        return std::nullopt;

    BudgetFigures figures;
    figures.memTotalBytes = saturatingMul(static_cast<std::uint64_t>(*info.memTotal), 1024);
    figures.memAvailableBytes = saturatingMul(static_cast<std::uint64_t>(*available), 1024);
    if (const std::optional<std::string> swaps = readWholeFile(path("/proc/swaps")))
        figures.swap = parseSwaps(*swaps);

    const std::optional<std::string> cgroupText = readWholeFile(path("/proc/self/cgroup"));
    const std::optional<std::string> mountText = readWholeFile(path("/proc/self/mountinfo"));
    // Without both texts no cgroup folder can be found, and the system's room alone sets the
    // budget.
    if (!cgroupText || !mountText)
        return figures;
    const ProcessCgroups groups = parseProcessCgroups(*cgroupText);
    const CgroupMounts mounts = parseCgroupMounts(*mountText);

    auto addLevels = [&](const std::vector<CgroupMount>& candidates,
                         const std::optional<std::string>& cgroupPath, std::string_view limitFile,
                         std::string_view usageFile) {
        if (!cgroupPath)
            return;
        for (const CgroupMount& mount : candidates) {
            // A mount that shows another part of the hierarchy gives no folders, and the next one
            // is tried.
            const std::vector<std::string> folders = cgroupFolders(mount, *cgroupPath);
            if (folders.empty())
                continue;
            for (const std::string& folder : folders) {
                // A missing limit file reads as "max", so that level is skipped and its ancestors
                // are still checked; the root cgroup of v2, for one, has no memory.max.
                const std::optional<std::string> limit =
                    readWholeFile(path(folder + "/" + std::string(limitFile)));
                const std::optional<std::uint64_t> limitBytes =
                    parseCgroupLimit(limit.value_or("max"));
                if (!limitBytes)
                    continue;
                // An unreadable usage leaves no room under that limit.
                const std::optional<std::string> usage =
                    readWholeFile(path(folder + "/" + std::string(usageFile)));
                const std::uint64_t usageBytes =
                    parseCgroupBytes(usage.value_or("")).value_or(*limitBytes);
                figures.cgroups.push_back({*limitBytes, usageBytes});
            }
            return; // one view of a hierarchy is enough; the others show the same cgroups
        }
    };
    // Both hierarchies are asked, since a system can mount v1 and v2 side by side; one without a
    // path for the process adds nothing.
    addLevels(mounts.v1Memory, groups.v1Memory, "memory.limit_in_bytes", "memory.usage_in_bytes");
    addLevels(mounts.v2, groups.v2, "memory.max", "memory.current");
    return figures;
}

std::uint64_t CommitBudgetReader::budgetBytes() const {
    const std::optional<BudgetFigures> figures = read();
    return figures ? commitBudgetBytes(*figures) : 0;
}

} // namespace quorvin
