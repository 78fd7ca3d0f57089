#pragma once
// The session's groups on Linux: the folders under the user's service manager, read with
// readdir, named from their unit names and the apps' desktop entries.
//
// app.slice is walked into its slices (at most kMaxDepth deep): a unit there (.service, .scope)
// is one app's group, and so is a slice whose own name reads as an ApplicationID; other slices
// are walked into. session.slice and background.slice are one group each, whatever they hold.
// At most kMaxGroups groups are listed. Folders that are no unit of the manager's (names without
// a unit suffix) are left out.
#include "platform/linux/desktop_apps.h"
#include "platform/session_groups.h"

#include <mutex>

namespace quorvin {

class LinuxSessionGroups : public SessionGroupLister {
public:
    static constexpr int kMaxDepth = 8;
    static constexpr std::size_t kMaxGroups = 4096;

    LinuxSessionGroups(std::string root, std::uint32_t uid, DesktopAppFinder finder);
    // This process's session, with the desktop's folders from the environment.
    LinuxSessionGroups();

    SessionGroups list() override;
    std::optional<std::string> folderOfProcess(std::uint32_t pid) override;

private:
    void walkApps(const std::string& folder, int depth, std::vector<SessionGroup>& out);
    SessionGroup appGroup(const std::string& folder, const std::string& unitName);

    std::string root_;
    std::uint32_t uid_;
    std::mutex finding_; // the finder keeps what it found; list() may run on any thread
    DesktopAppFinder finder_;
};

} // namespace quorvin
