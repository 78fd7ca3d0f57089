#pragma once
// What holds the session's memory, group by group: on a desktop that starts each app in a cgroup
// of its own under the user's service manager (user@UID.service), one group per app in app.slice,
// one for the desktop itself (session.slice), one for background tasks (background.slice) and one
// for each other cgroup directly under the manager (init.scope, slices of the user's own).
//
// Only where they are and what they stand for: their memory and CPU figures are read from each
// group's folder by the cgroup reader.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvin {

enum class GroupKind {
    App,        // a unit in app.slice, or a slice there holding one app's units
    Desktop,    // session.slice: the desktop's own programs
    Background, // background.slice
    Other,      // anything else directly under the manager
};

struct SessionGroup {
    GroupKind kind = GroupKind::Other;
    std::string unitName; // "app-gnome-org.gnome.Evince-4242.scope", "session.slice"
    std::string folder;   // the cgroup folder, ready to be read
    // From the unit name where it follows the desktops' convention; empty otherwise.
    std::string applicationId;
    std::string launcher;
    std::string instance;
    // From the app's desktop entry where there is one; the unit name otherwise.
    std::string name;
    std::string icon; // a theme icon's name or an absolute path; empty when none
    bool hasDesktopEntry = false;
    bool noDisplay = false; // the entry keeps itself out of menus (a helper, not an app to launch)
    bool operator==(const SessionGroup&) const = default;
};

struct SessionGroups {
    // user@UID.service's folder; its memory.current is the session's, which the groups add up to
    // together with what the kernel charges to no live group (memory of groups that have ended).
    // Empty where apps have no cgroups of their own.
    std::string managerFolder;
    std::vector<SessionGroup> groups; // in the order of their folders' names
    // Why apps have no cgroups of their own, in a sentence fit for a tooltip; empty when they do.
    std::string whyNot;
    bool operator==(const SessionGroups&) const = default;
};

class SessionGroupLister {
public:
    virtual ~SessionGroupLister() = default;
    // The groups now; looked up afresh each call (apps come and go), never throws.
    virtual SessionGroups list() = 0;
    // The cgroup folder a process is in (its cgroup v2 path under this system's mount), nothing
    // when the process is gone or its cgroup cannot be seen.
    virtual std::optional<std::string> folderOfProcess(std::uint32_t pid) = 0;
};

// The group that holds a cgroup folder: the one whose folder is it or one of its ancestors (the
// innermost where groups nest). Nothing when no group holds it.
inline const SessionGroup* groupHolding(const std::vector<SessionGroup>& groups,
                                        std::string_view folder) {
    const SessionGroup* best = nullptr;
    for (const SessionGroup& g : groups) {
        const bool holds =
            folder == g.folder || (folder.size() > g.folder.size() &&
                                   folder.starts_with(g.folder) && folder[g.folder.size()] == '/');
        if (holds && (!best || g.folder.size() > best->folder.size()))
            best = &g;
    }
    return best;
}

} // namespace quorvin
