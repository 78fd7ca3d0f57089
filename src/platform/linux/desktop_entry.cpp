/*
 * Translates between file paths and Exec values, and takes desktop entry text apart.
 * quoteExecProgram() doubles percent signs, quotes the word and then applies the string escapes;
 * execProgram() removes the string escapes first and the quotes last, so a change to one side
 * needs its counterpart in the other. desktopEntryLines() is the splitter of raw text, and leaves
 * the escapes in the values for execProgram() or desktopStringValue() to undo once.
 */
#include "platform/linux/desktop_entry.h"

#include <QList>

namespace quorvin {

namespace {

// Characters that make an Exec argument need quoting.
bool isReserved(QChar c) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// The escapes of a string value: the letter behind the backslash and the character it stands for.
// "\\s" is only read: a blank is written as itself, never at the start of a value here.
struct StringEscape {
    char16_t code;
    char16_t character;
};
constexpr StringEscape kStringEscapes[] = {
    {u'\\', u'\\'}, {u'n', u'\n'}, {u't', u'\t'}, {u'r', u'\r'}, {u's', u' '}};

// An unknown escape keeps its backslash.
QString unescapeString(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        const StringEscape* found = nullptr;
        if (c == u'\\' && i + 1 < value.size()) {
            for (const auto& e : kStringEscapes) {
                if (value[i + 1] == e.code)
                    found = &e;
            }
        }
        if (found) {
            out += QChar(found->character);
            // The letter goes with its backslash, so an escaped backslash followed by "n" gives a
            // backslash and an "n", not a line break.
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

QString escapeString(const QString& value) {
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar c : value) {
        bool escaped = false;
        for (const auto& e : kStringEscapes) {
            if (e.code != u's' && c == e.character) {
                out += u'\\';
                out += QChar(e.code);
                escaped = true;
            }
        }
        if (!escaped)
            out += c;
    }
    return out;
}

// "%%" becomes "%"; any other field code expands to nothing for the program word, as the
// desktop's launchers expand codes before splitting the command line into words.
QString expandFieldCodes(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'%' && i + 1 < value.size()) {
            // Both characters are used up either way: "%f" vanishes and "%%f" becomes "%f". A lone
            // "%" at the end is kept.
            if (value[++i] == u'%')
                out += u'%';
        } else {
            out += value[i];
        }
    }
    return out;
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool isTrue(const QByteArray& v) {
    return v == "true" || v == "1";
}
bool isFalse(const QByteArray& v) {
    return v == "false" || v == "0";
}

} // namespace

QString quoteExecProgram(const QString& path) {
    QString word;
    bool quote = path.isEmpty();
    for (const QChar c : path) {
        quote = quote || isReserved(c);
        if (c == u'%')
            word += u'%';
        word += c;
    }
    if (quote) {
        QString quoted = QStringLiteral("\"");
        // For the path /opt/a b$ the word becomes "/opt/a b\$" here, and escapeString() then turns
        // its one backslash into two.
        for (const QChar c : word) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        word = quoted + u'"';
    }
    return escapeString(word);
}

bool execCanStart(const QString& path) {
    return !path.contains(u'%') && !path.contains(u'\\');
}

std::optional<QString> execProgram(const QString& execValue) {
    // Field codes go before the split into words, so "%f app" becomes " app" and names the program
    // app.
    const QString line = expandFieldCodes(unescapeString(execValue));
    qsizetype i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    if (i == line.size())
        return std::nullopt;

    QString word;
    if (line[i] == u'"') {
        // The loop ends at an unescaped closing quote or, without one, with no result; what
        // follows the closing quote is ignored.
        for (++i;; ++i) {
            if (i == line.size())
                return std::nullopt;
            const QChar c = line[i];
            if (c == u'"')
                break;
            // Inside quotes a backslash is dropped only before one of these four characters;
            // before others it is an ordinary character.
            if (c == u'\\' && i + 1 < line.size()) {
                const QChar next = line[i + 1];
                if (next == u'"' || next == u'`' || next == u'$' || next == u'\\') {
                    word += next;
                    ++i;
                    continue;
                }
            }
            word += c;
        }
    } else {
        while (i < line.size() && !isBlank(line[i]))
            word += line[i++];
    }
    if (word.isEmpty())
        return std::nullopt;
    return word;
}

QList<DesktopEntryLine> desktopEntryLines(const QByteArray& text) {
    QList<DesktopEntryLine> lines;
    bool inMainGroup = false;
    for (QByteArray line : text.split('\n')) {
        // Values keep their trailing blanks, so the carriage return of a CRLF line has to go here
        // or it would end up in the value.
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        if (trimmed.startsWith('[')) {
            inMainGroup = trimmed == "[Desktop Entry]";
            continue;
        }
        // The first "=" divides the line, so a value may hold others; line is used rather than
        // trimmed to keep the blanks behind the value.
        const qsizetype eq = line.indexOf('=');
        if (!inMainGroup || eq < 0)
            continue;
        DesktopEntryLine entry;
        entry.key = line.left(eq).trimmed();
        if (entry.key.endsWith(']')) {
            const qsizetype open = entry.key.indexOf('[');
            if (open > 0) {
                // For "Name[de_DE]" open is 4 and the size 11, so the five characters from
                // position 5 are the locale and the key is cut to "Name".
                entry.locale = entry.key.mid(open + 1, entry.key.size() - open - 2);
                entry.key.truncate(open);
            }
        }
        // Blanks in front of a value are not part of it; those behind are.
        entry.value = line.mid(eq + 1);
        while (!entry.value.isEmpty() && (entry.value[0] == ' ' || entry.value[0] == '\t'))
            entry.value.remove(0, 1);
        lines.append(std::move(entry));
    }
    return lines;
}

QString desktopStringValue(const QByteArray& value) {
    return unescapeString(QString::fromUtf8(value));
}

DesktopEntry parseDesktopEntry(const QByteArray& text) {
    DesktopEntry entry;
    // The flags remember that a key was met, which its value cannot tell: after Hidden=false a
    // later Hidden=true changes nothing.
    bool seenExec = false, seenHidden = false, seenEnabled = false;
    for (const DesktopEntryLine& line : desktopEntryLines(text)) {
        if (!line.locale.isEmpty())
            continue;
        if (line.key == "Exec" && !seenExec) {
            seenExec = true;
            entry.exec = QString::fromUtf8(line.value);
        } else if (line.key == "Hidden" && !seenHidden) {
            seenHidden = true;
            entry.hidden = isTrue(line.value.trimmed());
        } else if (line.key == "X-GNOME-Autostart-enabled" && !seenEnabled) {
            seenEnabled = true;
            // Only "false" or "0" switches the entry off; a value that is neither leaves it on.
            entry.autostartEnabled = !isFalse(line.value.trimmed());
        }
    }
    return entry;
}

std::optional<QString> autostartProgram(const DesktopEntry& entry) {
    if (entry.hidden || !entry.autostartEnabled || !entry.exec)
        return std::nullopt;
    // This may still be empty, for an Exec value that names no program.
    return execProgram(*entry.exec);
}

} // namespace quorvin
