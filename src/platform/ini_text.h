#pragma once
// The text of a profile (INI) file: looking up one entry, and producing the text with one entry
// set. Both work on the file's bytes line by line, so that a write keeps every other byte as it
// was: comments, blank lines, lines that are neither sections nor entries, the order of things,
// CRLF or LF line ends, a UTF-8 byte-order mark, bytes that are not valid UTF-8, NUL bytes.
//
// The format as read here:
// - Lines end at LF; a CR just before the LF (or at the very end of the text) belongs to the end.
// - A line whose first non-blank character is "[" and which holds a "]" starts a section named by
//   the text between them, trimmed of blanks (space and tab).
// - A line whose first non-blank character is ";" or "#" is a comment.
// - Any other line holding "=" is an entry: its name is the text before the first "=", its value
//   the text after it, both trimmed of blanks. When the trimmed value is at least two characters
//   long and starts and ends with the same quote (" or '), one pair of quotes is taken off.
// - Every other line is kept and otherwise ignored; so are entries before the first section.
// - Section and entry names match without regard to case. When a section or an entry name occurs
//   more than once, the first entry found in file order wins, for reads and writes alike.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace quorvin::ini {

// The most characters a read gives back; a longer stored value is cut to its first 255.
inline constexpr qsizetype kMaxValueChars = 255;

// The value of the entry in the section; nothing when the section or the entry is missing.
// The value is decoded from UTF-8 (bytes that are not valid UTF-8 read as U+FFFD).
std::optional<QString> readEntry(QByteArrayView text, QStringView section, QStringView ident);

// The text with the entry set to value. An existing entry keeps its line, its name as spelt in the
// file and the blanks around its "="; only the value's bytes change. A missing entry is added after
// the last entry of its section (or after the section's line when it has none); a missing section
// is added at the end of the text. New lines use the text's own line ends (CRLF when its first line
// ends so, LF otherwise).
// The value is stored whole, also when longer than a read gives back. Line breaks in it become
// blanks, since they would end the line; a value that would not read back as written (blanks at
// either end, or a pair of quotes around it) is stored inside double quotes.
// The result equals text, byte for byte, when the entry already holds exactly that value.
QByteArray writeEntry(QByteArrayView text, QStringView section, QStringView ident,
                      QStringView value);

} // namespace quorvin::ini
