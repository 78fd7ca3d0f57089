#include "platform/linux/commit_budget.h"

#include "platform/linux/file_reads.h"
#include "platform/linux/meminfo.h"

#include <algorithm>
#include <charconv>

namespace quorvin {
namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

// Splits text into lines and calls f on each (without the newline).
template <typename F> void forEachLine(std::string_view text, F&& f) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        f(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

// Splits a line at runs of blanks.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

std::optional<std::uint64_t> parseUnsigned(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

// mountinfo writes blanks, tabs, newlines and backslashes in paths as three octal digits.
std::string unescapeMountPath(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string_view digits = text.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(),
                            [](char c) { return c >= '0' && c <= '7'; })) {
                out.push_back(static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 +
                                                (digits[2] - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

bool listHas(std::string_view commaList, std::string_view item) {
    bool found = false;
    while (!found) {
        const std::size_t comma = commaList.find(',');
        found = commaList.substr(0, comma) == item;
        if (comma == std::string_view::npos)
            break;
        commaList.remove_prefix(comma + 1);
    }
    return found;
}

// Figures from damaged files must not wrap round into small ones.
std::uint64_t saturatingMul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t out = 0;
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
        if (*sizeKiB > *usedKiB)
            swap.freeBytes =
                saturatingAdd(swap.freeBytes, saturatingMul(*sizeKiB - *usedKiB, 1024));
    });
    return swap;
}

ProcessCgroups parseProcessCgroups(std::string_view text) {
    ProcessCgroups groups;
    forEachLine(text, [&](std::string_view line) {
        // hierarchy-id:controller-list:path; the path itself may contain colons.
        const std::size_t first = line.find(':');
        if (first == std::string_view::npos)
            return;
        const std::size_t second = line.find(':', first + 1);
        if (second == std::string_view::npos)
            return;
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string path(line.substr(second + 1));
        if (path.empty() || path.front() != '/')
            return;
        if (id == "0" && controllers.empty()) {
            if (!groups.v2)
                groups.v2 = path;
        } else if (listHas(controllers, "memory") && !groups.v1Memory) {
            groups.v1Memory = path;
        }
    });
    return groups;
}

CgroupMounts parseCgroupMounts(std::string_view text) {
    CgroupMounts mounts;
    forEachLine(text, [&](std::string_view line) {
        // id parent major:minor root mount-point options [optional fields] - type source super
        const std::vector<std::string_view> f = fields(line);
        const auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
        if (f.size() < 5 || dash == f.end() || dash - f.begin() < 6 || f.end() - dash < 4)
            return;
        const std::string_view type = dash[1];
        const std::string_view superOptions = dash[3];
        CgroupMount mount{unescapeMountPath(f[3]), unescapeMountPath(f[4])};
        if (type == "cgroup2")
            mounts.v2.push_back(std::move(mount));
        else if (type == "cgroup" && listHas(superOptions, "memory"))
            mounts.v1Memory.push_back(std::move(mount));
    });
    return mounts;
}

std::vector<std::string> cgroupFolders(const CgroupMount& mount, std::string_view cgroupPath) {
    std::string_view relative;
    if (mount.root == "/") {
        relative = cgroupPath;
    } else if (cgroupPath == mount.root) {
        relative = {};
    } else if (cgroupPath.starts_with(mount.root) && cgroupPath.size() > mount.root.size() &&
               cgroupPath[mount.root.size()] == '/') {
        relative = cgroupPath.substr(mount.root.size());
    } else {
        return {};
    }
    while (!relative.empty() && relative.back() == '/')
        relative.remove_suffix(1);
    std::string base = mount.mountPoint;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();

    std::vector<std::string> folders;
    for (;;) {
        folders.push_back(base + std::string(relative));
        if (relative.empty())
            break;
        relative = relative.substr(0, relative.rfind('/'));
    }
    return folders;
}

std::optional<std::uint64_t> parseCgroupLimit(std::string_view text) {
    const std::optional<std::uint64_t> value = parseCgroupBytes(text);
    // cgroup v1 reports "unlimited" as the largest page count in bytes, just under 2^63.
    if (!value || *value >= (std::uint64_t{1} << 62))
        return std::nullopt;
    return value;
}

std::optional<std::uint64_t> parseCgroupBytes(std::string_view text) {
    return parseUnsigned(trimmed(text));
}

std::uint64_t systemReserveBytes(std::uint64_t memTotalBytes, std::uint64_t swapTotalBytes) {
    return std::max(memTotalBytes / 10 + swapTotalBytes / 10, 128 * MiB);
}

std::uint64_t cgroupReserveBytes(std::uint64_t limitBytes) {
    return std::max(limitBytes / 16, 16 * MiB);
}

std::uint64_t commitBudgetBytes(const BudgetFigures& figures) {
    const std::uint64_t room = saturatingAdd(figures.memAvailableBytes, figures.swap.freeBytes);
    const std::uint64_t reserve =
        systemReserveBytes(figures.memTotalBytes, figures.swap.totalBytes);
    std::uint64_t budget = room > reserve ? room - reserve : 0;
    for (const CgroupLevel& level : figures.cgroups) {
        const std::uint64_t used =
            saturatingAdd(level.usageBytes, cgroupReserveBytes(level.limitBytes));
        budget = std::min(budget, level.limitBytes > used ? level.limitBytes - used : 0);
    }
    return budget;
}

CommitBudgetReader::CommitBudgetReader(std::string root) : root_(std::move(root)) {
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
            const std::vector<std::string> folders = cgroupFolders(mount, *cgroupPath);
            if (folders.empty())
                continue;
            for (const std::string& folder : folders) {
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
    addLevels(mounts.v1Memory, groups.v1Memory, "memory.limit_in_bytes", "memory.usage_in_bytes");
    addLevels(mounts.v2, groups.v2, "memory.max", "memory.current");
    return figures;
}

std::uint64_t CommitBudgetReader::budgetBytes() const {
    const std::optional<BudgetFigures> figures = read();
    return figures ? commitBudgetBytes(*figures) : 0;
}

} // namespace quorvin
