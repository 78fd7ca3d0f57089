#include "platform/ini_text.h"

#include <QStringDecoder>

namespace quorvin::ini {
namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView v) {
    qsizetype b = 0;
    qsizetype e = v.size();
    while (b < e && isBlank(v[b]))
        ++b;
    while (e > b && isBlank(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

bool isAscii(QByteArrayView v) {
    for (char c : v)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// A name wanted by the program, held once in the forms the comparison needs.
class Name {
public:
    explicit Name(QStringView name) : text_(name.trimmed().toString()), utf8_(text_.toUtf8()) {
        ascii_ = isAscii(utf8_);
    }

    // Names match without regard to case; plain ASCII names, the usual case, without decoding.
    bool matches(QByteArrayView inFile) const {
        if (ascii_ && isAscii(inFile)) {
            if (inFile.size() != utf8_.size())
                return false;
            for (qsizetype i = 0; i < inFile.size(); ++i)
                if (asciiLower(inFile[i]) != asciiLower(utf8_[i]))
                    return false;
            return true;
        }
        return QString::fromUtf8(inFile).compare(text_, Qt::CaseInsensitive) == 0;
    }

private:
    QString text_;
    QByteArray utf8_;
    bool ascii_ = true;
};

enum class Kind { Blank, Comment, Section, Entry, Other };

// One line of the text: its content runs from begin to end, its line end from end to next.
struct Line {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype next = 0;
    Kind kind = Kind::Blank;
    QByteArrayView name;      // section or entry name, trimmed
    qsizetype valueBegin = 0; // entry value, trimmed, as offsets into the text
    qsizetype valueEnd = 0;
};

class Scanner {
public:
    explicit Scanner(QByteArrayView text) : text_(text) {
        if (text_.startsWith(QByteArrayView(kBom, 3)))
            pos_ = 3;
    }

    bool next(Line& line) {
        if (pos_ >= text_.size())
            return false;
        line = Line{};
        line.begin = pos_;
        const qsizetype lf = text_.indexOf('\n', pos_);
        qsizetype end = lf < 0 ? text_.size() : lf;
        line.next = lf < 0 ? text_.size() : lf + 1;
        if (end > pos_ && text_[end - 1] == '\r')
            --end;
        line.end = end;
        pos_ = line.next;
        classify(line);
        return true;
    }

private:
    void classify(Line& line) const {
        const QByteArrayView content = text_.sliced(line.begin, line.end - line.begin);
        const QByteArrayView t = trimmed(content);
        if (t.isEmpty()) {
            line.kind = Kind::Blank;
            return;
        }
        if (t.front() == ';' || t.front() == '#') {
            line.kind = Kind::Comment;
            return;
        }
        if (t.front() == '[') {
            const qsizetype close = t.indexOf(']');
            if (close > 0) {
                line.kind = Kind::Section;
                line.name = trimmed(t.sliced(1, close - 1));
                return;
            }
        }
        const qsizetype eq = content.indexOf('=');
        if (eq < 0) {
            line.kind = Kind::Other;
            return;
        }
        line.kind = Kind::Entry;
        line.name = trimmed(content.first(eq));
        qsizetype vb = line.begin + eq + 1;
        qsizetype ve = line.end;
        while (vb < ve && isBlank(text_[vb]))
            ++vb;
        while (ve > vb && isBlank(text_[ve - 1]))
            --ve;
        line.valueBegin = vb;
        line.valueEnd = ve;
    }

    QByteArrayView text_;
    qsizetype pos_ = 0;
};

// Where an entry is, or where it would go.
struct Place {
    std::optional<Line> entry;         // the entry's line, when present
    std::optional<qsizetype> insertAt; // start of the line a new entry goes before (first section)
    bool insertNeedsLineEnd = false;   // the line before insertAt has no line end of its own
};

// The last line of a text that does not end with LF (a lone CR at the end counts as none).
bool lacksLineEnd(QByteArrayView text, const Line& line) {
    return line.next == 0 || text[line.next - 1] != '\n';
}

Place locate(QByteArrayView text, QStringView section, QStringView ident) {
    const Name wantedSection(section);
    const Name wantedIdent(ident);
    Place place;
    Scanner scanner(text);
    Line line;
    bool inSection = false;
    bool inFirstSection = false;
    while (scanner.next(line)) {
        if (line.kind == Kind::Section) {
            inSection = wantedSection.matches(line.name);
            inFirstSection = inSection && !place.insertAt;
            if (inFirstSection) {
                place.insertAt = line.next;
                place.insertNeedsLineEnd = lacksLineEnd(text, line);
            }
            continue;
        }
        if (!inSection || line.kind != Kind::Entry)
            continue;
        if (inFirstSection) {
            place.insertAt = line.next;
            place.insertNeedsLineEnd = lacksLineEnd(text, line);
        }
        if (wantedIdent.matches(line.name)) {
            place.entry = line;
            return place;
        }
    }
    return place;
}

QByteArrayView lineEnd(QByteArrayView text) {
    const qsizetype lf = text.indexOf('\n');
    if (lf > 0 && text[lf - 1] == '\r')
        return "\r\n";
    return "\n";
}

// What ends the last line of a text that has no LF at its end: a lone CR there is the first half
// of a CRLF, and a CR left before a new CRLF would become part of the line's value.
QByteArrayView completingLineEnd(QByteArrayView text, QByteArrayView eol) {
    return text.endsWith('\r') ? QByteArrayView("\n") : eol;
}

// A name or value as it can stand on one line.
QByteArray oneLine(QStringView s) {
    QByteArray bytes = s.toUtf8();
    bytes.replace('\r', ' ').replace('\n', ' ');
    return bytes;
}

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

bool quotedPair(QByteArrayView v) {
    return v.size() >= 2 && isQuote(v.front()) && v.back() == v.front();
}

QByteArray storedValue(QStringView value) {
    QByteArray bytes = oneLine(value);
    if (!bytes.isEmpty() && (isBlank(bytes.front()) || isBlank(bytes.back()) || quotedPair(bytes)))
        return '"' + bytes + '"';
    return bytes;
}

QString truncatedToMax(QString s) {
    qsizetype chars = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (chars == kMaxValueChars) {
            s.truncate(i);
            break;
        }
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        ++chars;
    }
    return s;
}

} // namespace

std::optional<QString> readEntry(QByteArrayView text, QStringView section, QStringView ident) {
    const Place place = locate(text, section, ident);
    if (!place.entry)
        return std::nullopt;
    QByteArrayView raw =
        text.sliced(place.entry->valueBegin, place.entry->valueEnd - place.entry->valueBegin);
    if (quotedPair(raw))
        raw = raw.sliced(1, raw.size() - 2);
    // A value that begins with U+FEFF keeps it: only the file's first bytes can be a byte order
    // mark, and QString::fromUtf8 would drop one here.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return truncatedToMax(utf8(raw));
}

QByteArray writeEntry(QByteArrayView text, QStringView section, QStringView ident,
                      QStringView value) {
    const Place place = locate(text, section, ident);
    const QByteArray stored = storedValue(value);
    QByteArray out;
    if (place.entry) {
        const qsizetype vb = place.entry->valueBegin;
        const qsizetype ve = place.entry->valueEnd;
        if (text.sliced(vb, ve - vb) == stored)
            return text.toByteArray();
        out.reserve(text.size() - (ve - vb) + stored.size());
        out.append(text.first(vb)).append(stored).append(text.sliced(ve));
        return out;
    }
    const QByteArrayView eol = lineEnd(text);
    const QByteArray entryLine = oneLine(ident.trimmed()) + '=' + stored;
    if (place.insertAt) {
        const qsizetype at = *place.insertAt;
        out.reserve(text.size() + entryLine.size() + 2 * eol.size());
        out.append(text.first(at));
        if (place.insertNeedsLineEnd)
            out.append(completingLineEnd(text.first(at), eol));
        out.append(entryLine).append(eol).append(text.sliced(at));
        return out;
    }
    out.reserve(text.size() + section.size() + entryLine.size() + 8);
    out.append(text);
    const bool onlyBom = text == QByteArrayView(kBom, 3);
    if (!text.isEmpty() && !onlyBom && !text.endsWith('\n'))
        out.append(completingLineEnd(text, eol));
    out.append('[').append(oneLine(section.trimmed())).append(']').append(eol);
    out.append(entryLine).append(eol);
    return out;
}

} // namespace quorvin::ini
