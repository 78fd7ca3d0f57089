/*
 * Turns the text of the process's cgroup list and mount table into the folders where a cgroup's
 * memory files lie, and reads the numbers in those files. A path from parseProcessCgroups and a
 * mount from parseCgroupMounts meet in cgroupFolders, which yields nothing when the two do not
 * fit. No state is kept between calls, and lines that cannot be used are skipped, so damaged text
 * gives fewer results rather than an error.
 */
#include "platform/linux/cgroup_files.h"

#include "platform/linux/proc_text.h"

#include <algorithm>

namespace quorvin {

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
        // The first usable line of each kind wins; later ones leave the stored path alone.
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
        // The number of optional fields varies, so type and super options are counted from the
        // dash and not from the start of the line.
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
        // The slash test below keeps a root of "/a" from claiming "/ab", while "/a/b" leaves "/b".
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
    // With mount point "/sys/fs/cgroup", a relative path of "/a/b" gives the folders ending in
    // "/a/b" and "/a", then the mount point. The loop ends because the path starts with a slash,
    // which parseProcessCgroups ensures.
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

} // namespace quorvin
