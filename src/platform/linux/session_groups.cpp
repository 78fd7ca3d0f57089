/*
 * Turns the cgroup folders under the user's service manager into a flat list of named groups.
 * list() gets the manager's folder from locateUserManager, sends app.slice through walkApps and
 * makes one plain group of each other unit directly below the manager. walkApps recurses through
 * slices and hands what counts as an app to appGroup, which starts from a plain group and fills in
 * what the finder knows. The folders are read anew for every list, so two lists can differ as
 * units come and go.
 */
#include "platform/linux/session_groups.h"

#include "platform/linux/app_units.h"
#include "platform/linux/user_manager.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvin {

namespace {

// True only where something stands in front of the suffix: "a.slice" passes, a bare ".slice" does
// not.
bool endsWith(const std::string& s, std::string_view suffix) {
    return s.size() > suffix.size() && std::string_view(s).ends_with(suffix);
}

bool isUnitName(const std::string& name) {
    return endsWith(name, ".service") || endsWith(name, ".scope") || endsWith(name, ".slice");
}

// The names of the folders in a folder, sorted; none when it cannot be read.
std::vector<std::string> subfolders(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        bool isDir = entry->d_type == DT_DIR;
        // Some file systems leave the type out, so the entry itself is asked; a link to a folder
        // does not count as one.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISDIR(st.st_mode);
        }
        if (isDir)
            names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order; sorting keeps the list steady between calls and settles which
    // groups fit under kMaxGroups.
    std::sort(names.begin(), names.end());
    return names;
}

SessionGroup plainGroup(GroupKind kind, const std::string& folder, const std::string& unitName) {
    SessionGroup g;
    g.kind = kind;
    g.unitName = unitName;
    g.folder = folder;
    g.name = unitName;
    return g;
}

} // namespace

LinuxSessionGroups::LinuxSessionGroups(std::string root, std::uint32_t uid, DesktopAppFinder finder)
    : root_(std::move(root)), uid_(uid), finder_(std::move(finder)) {
    // "/" becomes the empty text and "/tmp/x/" becomes "/tmp/x", so that appending "/proc/..."
    // never doubles the slash.
    while (!root_.empty() && root_.back() == '/')
        root_.pop_back();
}

LinuxSessionGroups::LinuxSessionGroups()
    : LinuxSessionGroups("/", static_cast<std::uint32_t>(::getuid()),
                         DesktopAppFinder(DesktopFolders::fromEnvironment(), messagesLocale())) {}

SessionGroup LinuxSessionGroups::appGroup(const std::string& folder, const std::string& unitName) {
    SessionGroup g = plainGroup(GroupKind::App, folder, unitName);
    const std::optional<AppUnit> unit = parseAppUnit(unitName);
    // A name that is no app unit still gives a group, labelled with its unit name.
    if (!unit)
        return g;
    g.applicationId = unit->applicationId;
    g.launcher = unit->launcher;
    g.instance = unit->instance;
    const std::lock_guard<std::mutex> lock(finding_);
    // The login's autostart names its units after the autostart entry; a template's slice may
    // hold such an instance too.
    const bool autostart = unit->instance == "autostart" || endsWith(unitName, ".slice");
    const std::optional<DesktopApp> app = finder_.find(unit->applicationId, autostart);
    if (app) {
        g.hasDesktopEntry = true;
        // An entry without a name counts as found, but the label stays the unit name.
        if (!app->name.empty())
            g.name = app->name;
        g.icon = app->icon;
        g.noDisplay = app->noDisplay;
    }
    return g;
}

void LinuxSessionGroups::walkApps(const std::string& folder, int depth,
                                  std::vector<SessionGroup>& out) {
    for (const std::string& name : subfolders(folder)) {
        // out is shared by the whole recursion, so once it is full the callers stop at their next
        // folder too.
        if (out.size() >= kMaxGroups)
            return;
        if (!isUnitName(name))
            continue;
        const std::string path = folder + "/" + name;
        // Services and scopes are taken even when their names do not parse. Depth starts at 1 for
        // app.slice, so a slice seven levels below it is still walked, at depth 8, and plain
        // slices found inside that one are dropped.
        if (!endsWith(name, ".slice") || parseAppUnit(name))
            out.push_back(appGroup(path, name));
        else if (depth < kMaxDepth)
            walkApps(path, depth + 1, out);
    }
}

SessionGroups LinuxSessionGroups::list() {
    SessionGroups result;
    const ManagerLocation at = locateUserManager(root_, uid_);
    if (at.folder.empty()) {
        result.whyNot = at.whyNot;
        return result;
    }
    result.managerFolder = at.folder;
    for (const std::string& name : subfolders(at.folder)) {
        // Counts what walkApps added as well: an app.slice that fills the list leaves no room for
        // names sorted after it.
        if (result.groups.size() >= kMaxGroups)
            break;
        if (!isUnitName(name))
            continue;
        const std::string path = at.folder + "/" + name;
        if (name == "app.slice")
            walkApps(path, 1, result.groups);
        else if (name == "session.slice")
            result.groups.push_back(plainGroup(GroupKind::Desktop, path, name));
        else if (name == "background.slice")
            result.groups.push_back(plainGroup(GroupKind::Background, path, name));
        else
            result.groups.push_back(plainGroup(GroupKind::Other, path, name));
    }
    return result;
}

std::optional<std::string> LinuxSessionGroups::folderOfProcess(std::uint32_t pid) {
    return processCgroupFolder(root_, pid);
}

} // namespace quorvin
