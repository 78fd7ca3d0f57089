#pragma once
// The few parts of the desktop entry format (the .desktop files of menus and of the autostart
// folder) this program reads and writes: the program named by Exec, and whether the desktop
// would start the entry at login.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace quorvin {

// A path as the first word of an Exec value, ready to be written behind "Exec=": quoted in
// double quotes when it holds a character the format reserves (blanks, quotes, "\", "$", "*"...),
// with "\", "`", "$" and '"' escaped inside the quotes, every "%" doubled so it is no field code,
// and the result escaped as a string value (backslashes doubled, line breaks and tabs as \n, \t).
// Whatever the path holds, the desktop runs exactly that file.
QString quoteExecProgram(const QString& path);

// Whether an Exec line can start the program at path under the desktop's launchers, GLib's and
// systemd's autostart generator alike. Both look the program up before they turn "%%" into "%",
// so no Exec line starts a path holding "%"; and one reads "\\\\" as "\" where the other needs
// twice as many, so no line starts a path holding "\" under both. Every other character can be
// quoted for both.
bool execCanStart(const QString& path);

// The program an Exec value (as it stands in the file, behind "Exec=") runs: its first word with
// the string escapes, the quoting and the "%%" field codes undone. Nothing when the value names
// no program (empty, blanks only, or an unterminated quote).
std::optional<QString> execProgram(const QString& execValue);

// One entry of the [Desktop Entry] group as the file has it: the key without its locale and the
// locale of a localised one ("Name[de_DE]" is "Name" and "de_DE"), and the value with the blanks
// in front of it removed and its escapes left as they are.
struct DesktopEntryLine {
    QByteArray key;
    QByteArray locale;
    QByteArray value;
};
// The entries of the [Desktop Entry] group in file order; other groups, comments and lines that
// are no entry are left out.
QList<DesktopEntryLine> desktopEntryLines(const QByteArray& text);

// A string value as the desktop reads it: the escapes \s, \n, \t, \r and \\ undone, any other
// backslash kept.
QString desktopStringValue(const QByteArray& value);

struct DesktopEntry {
    std::optional<QString> exec;  // the raw value of Exec, when the entry has one
    bool hidden = false;          // Hidden=true: the entry counts as deleted
    bool autostartEnabled = true; // X-GNOME-Autostart-enabled=false switches it off
};

// The keys above from the [Desktop Entry] group of a desktop entry file; other groups, other
// keys, comments and localised variants are ignored, and of a key given twice the first counts.
// Never fails: text that is not a desktop entry gives an entry without Exec.
DesktopEntry parseDesktopEntry(const QByteArray& text);

// Whether the desktop starts the entry at login, and the program it starts then.
std::optional<QString> autostartProgram(const DesktopEntry& entry);

} // namespace quorvin
