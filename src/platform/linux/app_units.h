#pragma once
// The names desktops give the units they start apps in under the user's service manager, read
// back into the app they stand for:
//   app[-<launcher>]-<ApplicationID>[@<RANDOM>].service   (app-org.gnome.Evince@12345.service)
//   app[-<launcher>]-<ApplicationID>-<RANDOM>.scope       (app-gnome-org.gnome.Evince-4242.scope)
//   app-<ApplicationID>@autostart.service                 (what the login's autostart starts)
// and the older app-<launcher>-<ApplicationID>-<RANDOM>.service. Each part is escaped as unit names
// are: every byte but ASCII letters, digits, ":", "_" and "." (the last not in front) is written
// "\xNN", a "-" within an ApplicationID among them, so the "-" between the parts is never part of
// one. A slice in app.slice holds the units of one app when its last part reads as a reverse-DNS
// ApplicationID (app-org.gnome.Terminal.slice), or as the prefix of a template's instances, where
// the service manager keeps them (app-app\x2dorg.kde.konsole.slice holds every
// app-org.kde.konsole@<RANDOM>.service).
//
// Parsers only: they take names, never the file system.
#include <optional>
#include <string>
#include <string_view>

namespace quorvin {

struct AppUnit {
    std::string launcher;      // "gnome", "KDE", "flatpak"; empty when the name has none
    std::string applicationId; // the desktop file's id without ".desktop", unescaped
    std::string instance;      // the <RANDOM> part ("autostart" for login apps); may be empty
    bool operator==(const AppUnit&) const = default;
};

// The app a .service, .scope or .slice unit name stands for; nothing for a name that fits none of
// the forms above (a plain service such as "dbus.service", a bad escape, an empty part, an
// ApplicationID that is not plain text or could name a path: holding "/", a control character or
// a leading ".").
std::optional<AppUnit> parseAppUnit(std::string_view unitName);

// A unit name's part with its "\xNN" escapes undone; nothing for a backslash that begins no
// such escape, or for an escape of the byte 0.
std::optional<std::string> unescapeUnitPart(std::string_view part);

// Whether a name follows the reverse-DNS form of application ids (that of bus names): at least two
// dot-separated elements, each of ASCII letters, digits, "_" and "-", none empty or beginning with
// a digit, at most 255 characters in all.
bool isReverseDnsId(std::string_view id);

} // namespace quorvin
