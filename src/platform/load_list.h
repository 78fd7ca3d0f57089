#pragma once
// The list of programs started with the desktop session, held as one text: program paths
// separated by commas, with blanks around an item not being part of it. The item this program
// writes is its path as the platform reports it (fully qualified already on Linux, and kept in its
// own case because Linux file names are case-sensitive).
#include <QString>
#include <optional>

namespace quorvin {

// Where path stands in list as a whole item: only blanks between it and the comma in front (or
// the start) and between it and the comma behind (or the end). The case of letters counts. A path
// that merely occurs inside a longer item (/usr/bin/q inside /usr/bin/q-helper) is not found,
// and a path that itself holds commas is found all the same. -1 when it does not stand there.
qsizetype findLoadListItem(const QString& list, const QString& path);

// The list with path appended behind ", " (or alone when the list is empty); nothing when the
// path already stands in the list, so that nothing needs writing.
std::optional<QString> addToLoadList(const QString& list, const QString& path);

// The list with the first whole item path taken out: the text in front of it up to its last
// comma, a bare ",", and the text behind the comma that follows it, that comma's blank included
// (so "A, P, B" gives "A, B" and "A,P,B" gives "A,B"); either part alone when the other is
// empty, and the empty text when both are. Nothing when the path does not stand in the list.
std::optional<QString> removeFromLoadList(const QString& list, const QString& path);

} // namespace quorvin
