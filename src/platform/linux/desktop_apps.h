#pragma once
// What a desktop shows of an app: its name and icon from the desktop entry (the .desktop file) of
// its ApplicationID, looked up where the desktop looks (the XDG data folders' "applications", and
// for apps the login started the autostart folders), with the name in the user's language.
#include <QByteArray>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvin {

struct DesktopApp {
    std::string name;       // Name in the locale's language where the entry has it; empty when none
    std::string icon;       // Icon: a theme icon's name or an absolute path; empty when none
    bool noDisplay = false; // NoDisplay=true: kept out of menus (helpers, handlers)
    std::string path;       // the file it was read from
    bool operator==(const DesktopApp&) const = default;
};

// The locale variants a localised key is looked up under, most specific first, for a locale of
// the form lang_COUNTRY.ENCODING@MODIFIER (the encoding plays no part): lang_COUNTRY@MODIFIER,
// lang_COUNTRY, lang@MODIFIER, lang; those of the parts present. None for "C", "POSIX" or "".
std::vector<std::string> localeVariants(std::string_view locale);

// The locale messages are shown in: the first of LC_ALL, LC_MESSAGES and LANG that is set and not
// empty.
std::string messagesLocale();

// Name, Icon and NoDisplay of a desktop entry's [Desktop Entry] group, each localised key taken in
// the most specific variant the entry has (Name[de_DE] before Name[de] before Name), the first of
// a key given twice; nothing for an entry with Hidden=true, which counts as deleted.
std::optional<DesktopApp> parseDesktopApp(const QByteArray& text, std::string_view locale);

struct DesktopFolders {
    // $XDG_DATA_HOME/applications (~/.local/share/applications), then the "applications" of each
    // of $XDG_DATA_DIRS (/usr/local/share:/usr/share), in that order of precedence.
    std::vector<std::string> applications;
    // $XDG_CONFIG_HOME/autostart (~/.config/autostart), then the "autostart" of each of
    // $XDG_CONFIG_DIRS (/etc/xdg).
    std::vector<std::string> autostart;
    // The folders from the environment; relative paths in the variables are ignored, as the base
    // directory standard says, and an unset or empty list takes its default.
    static DesktopFolders fromEnvironment();
};

// Finds the desktop entry of an ApplicationID, keeping each answer (an app's row is refreshed
// every few seconds; its desktop file is read once).
class DesktopAppFinder {
public:
    DesktopAppFinder(DesktopFolders folders, std::string locale);

    // The entry <id>.desktop in the applications folders, the first folder that has it counting;
    // within a folder a "-" of the id may also stand for a subfolder, as desktop file ids are
    // made (org.foo-bar is also org.foo/bar.desktop). When `autostart` and no applications folder
    // has one, <id>.desktop in the autostart folders. The first file found decides, also when it
    // is Hidden (then there is none). Only regular files up to 1 MiB are read, and an id that
    // could name a path outside the folders (empty, holding "/" or a NUL, or with a leading
    // ".") is never looked up.
    std::optional<DesktopApp> find(const std::string& applicationId, bool autostart);

private:
    struct Found {
        bool exists = false;
        std::optional<DesktopApp> app;
    };
    Found inApplications(const std::string& folder, const std::string& id) const;
    Found read(const std::string& path) const;

    DesktopFolders folders_;
    std::string locale_;
    std::map<std::pair<std::string, bool>, std::optional<DesktopApp>> known_;
};

} // namespace quorvin
