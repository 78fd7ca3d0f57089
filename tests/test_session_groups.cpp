// The session's groups under the user's service manager, on fixtures of /proc and /sys and, for
// the cgroup of a process, on this machine's own cgroup v2 file system.
#include "platform/linux/session_groups.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvin;

namespace {

const std::string kData = QUORVIN_TEST_DATA_DIR;
const std::string kManager = "/sys/fs/cgroup/user.slice/user-1000.slice/user@1000.service";

DesktopAppFinder fixtureApps() {
    const std::string xdg = kData + "/xdg/";
    return DesktopAppFinder(
        {{xdg + "home/applications", xdg + "share1/applications"}, {xdg + "config/autostart"}},
        "C");
}

LinuxSessionGroups session(const std::string& name) {
    return LinuxSessionGroups(kData + "/session/" + name, 1000, fixtureApps());
}

TEST(SessionGroups, OneGroupPerAppAndOneForEachPartOfTheSession) {
    const std::string root = kData + "/session/gnome";
    const SessionGroups got = session("gnome").list();
    EXPECT_EQ(got.whyNot, "");
    EXPECT_EQ(got.managerFolder, root + kManager);
    struct Row {
        GroupKind kind;
        std::string folder; // below the manager
        std::string applicationId;
        std::string name;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows;
    for (const SessionGroup& g : got.groups) {
        ASSERT_TRUE(g.folder.starts_with(got.managerFolder)) << g.folder;
        EXPECT_EQ(g.folder.substr(g.folder.rfind('/') + 1), g.unitName);
        rows.push_back(
            {g.kind, g.folder.substr(got.managerFolder.size()), g.applicationId, g.name});
    }
    const std::string bus = R"(/app.slice/app-dbus\x2d:1.2\x2dorg.freedesktop.Foo.slice/)";
    const std::vector<Row> expected = {
        // Every instance of a template, in the slice the service manager keeps them in.
        {GroupKind::App, R"(/app.slice/app-app\x2dorg.kde.konsole.slice)", "org.kde.konsole",
         R"(app-app\x2dorg.kde.konsole.slice)"},
        // A slice that names no app is walked into: its units are groups of their own.
        {GroupKind::App, bus + "dbus-:1.2-org.freedesktop.Foo@0.service", "",
         "dbus-:1.2-org.freedesktop.Foo@0.service"},
        {GroupKind::App, "/app.slice/app-gnome-org.example.Editor-4242.scope", "org.example.Editor",
         "Editor (mine)"},
        // An id without a desktop entry keeps the unit's name.
        {GroupKind::App, "/app.slice/app-gnome.slice/app-gnome-firefox-7.scope", "firefox",
         "app-gnome-firefox-7.scope"},
        // A login app's entry is found in the autostart folder.
        {GroupKind::App, "/app.slice/app-org.example.Tray@autostart.service", "org.example.Tray",
         "Tray tool"},
        {GroupKind::App, "/app.slice/app-org.example.Viewer@0b1c.service", "org.example.Viewer",
         "Viewer"},
        // One app's slice is one group, whatever units it holds.
        {GroupKind::App, "/app.slice/app-org.gnome.Terminal.slice", "org.gnome.Terminal",
         "app-org.gnome.Terminal.slice"},
        {GroupKind::App, "/app.slice/gvfs-daemon.service", "", "gvfs-daemon.service"},
        {GroupKind::Background, "/background.slice", "", "background.slice"},
        {GroupKind::Other, "/init.scope", "", "init.scope"},
        {GroupKind::Desktop, "/session.slice", "", "session.slice"},
        {GroupKind::Other, "/user-tools.slice", "", "user-tools.slice"},
    };
    EXPECT_EQ(rows, expected);

    const SessionGroup& editor = got.groups[2];
    EXPECT_EQ(editor.launcher, "gnome");
    EXPECT_EQ(editor.instance, "4242");
    EXPECT_EQ(editor.icon, "editor-mine");
    EXPECT_TRUE(editor.hasDesktopEntry);
    EXPECT_FALSE(got.groups[3].hasDesktopEntry);
}

TEST(SessionGroups, SaysWhyAppsHaveNoCgroupsOfTheirOwn) {
    const struct {
        const char* root;
        const char* why;
    } cases[] = {
        {"outside", "Your desktop runs its programs outside your own service manager "
                    "(user@1000.service), so apps have no cgroups of their own"},
        {"v1", "The system keeps memory figures in cgroup v1, which has none per app"},
        {"hybrid", "The system keeps memory figures in cgroup v1, which has none per app"},
        {"no-such-root", "No cgroup v2 file system is mounted, so apps have no memory figures of "
                         "their own"},
    };
    for (const auto& c : cases) {
        const SessionGroups got = session(c.root).list();
        EXPECT_EQ(got.whyNot, c.why) << c.root;
        EXPECT_EQ(got.managerFolder, "") << c.root;
        EXPECT_TRUE(got.groups.empty()) << c.root;
    }
}

TEST(SessionGroups, TheGroupOfAProcess) {
    LinuxSessionGroups lister = session("gnome");
    const SessionGroups groups = lister.list();
    const std::string manager = kData + "/session/gnome" + kManager;
    // A terminal's tab in a scope of the terminal's slice belongs to the terminal.
    const std::optional<std::string> tab = lister.folderOfProcess(4242);
    ASSERT_EQ(tab, manager + "/app.slice/app-org.gnome.Terminal.slice/vte-spawn-5b1e.scope");
    const SessionGroup* holder = groupHolding(groups.groups, *tab);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->applicationId, "org.gnome.Terminal");
    // A process outside the manager is in no group; one that is gone has no folder.
    const std::optional<std::string> outside = lister.folderOfProcess(77);
    ASSERT_TRUE(outside);
    EXPECT_EQ(groupHolding(groups.groups, *outside), nullptr);
    EXPECT_EQ(lister.folderOfProcess(99999), std::nullopt);
    // A folder whose name only begins like a group's is not in it.
    EXPECT_EQ(groupHolding(groups.groups, manager + "/init.scope2"), nullptr);
}

// This machine's cgroup v2 mount, where this process may make folders in it; empty otherwise.
std::string writableCgroup2() {
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        const std::size_t dash = line.find(" - cgroup2 ");
        if (dash == std::string::npos)
            continue;
        std::istringstream fields(line);
        std::string id, parent, dev, root, point;
        fields >> id >> parent >> dev >> root >> point;
        if (root == "/" && ::access(point.c_str(), W_OK) == 0)
            return point;
    }
    return {};
}

TEST(SessionGroupsOnThisMachine, TheKernelsCgroupOfAProcess) {
    const std::string mount = writableCgroup2();
    if (mount.empty())
        GTEST_SKIP() << "no cgroup v2 mount this user may make a cgroup in";
    const std::string folder = mount + "/quorvin-test-" + std::to_string(::getpid()) +
                               "/app-gnome-org.example.Editor-1.scope";
    ASSERT_EQ(QDir().mkpath(QString::fromStdString(folder)), true);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Moves itself into the new cgroup, says so, and waits to be ended.
        std::ofstream(folder + "/cgroup.procs") << ::getpid() << std::flush;
        const char ok = 1;
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    const std::optional<std::string> got = LinuxSessionGroups("/", 0, fixtureApps())
                                               .folderOfProcess(static_cast<std::uint32_t>(child));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ::rmdir(folder.c_str());
    ::rmdir(folder.substr(0, folder.rfind('/')).c_str());
    EXPECT_EQ(got, folder);
}

} // namespace
