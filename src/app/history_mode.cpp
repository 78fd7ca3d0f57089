/*
 * Turns the log's stored lines into text for a terminal and prints it. The lines are read and
 * parsed first, then either laid out in columns or kept as JSON, with control characters escaped
 * both ways; problems are gathered apart from the text and go to err after it.
 */
#include "app/history_mode.h"

#include "app/command_line.h"

namespace quorvin {

namespace {

QString unicodeEscape(QChar c) {
    return QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
}

bool isControl(QChar c) {
    return c.category() == QChar::Other_Control;
}

// A JSON line with the DEL and C1 characters it holds raw (JSON allows them in strings) written
// as escapes: the same JSON, and nothing a terminal acts upon.
QString jsonForTerminal(const QByteArray& line) {
    QString out;
    const QString text = QString::fromUtf8(line);
    out.reserve(text.size());
    for (const QChar c : text)
        out += isControl(c) ? unicodeEscape(c) : QString(c);
    return out;
}

} // namespace

QString escapedControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Doubling the backslash keeps the result unambiguous: a line feed gives \n, while a
        // backslash followed by the letter n gives \\n.
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (isControl(c))
            out += unicodeEscape(c);
        else
            out += c;
    }
    return out;
}

QString historyLine(const LoggedReclaim& r) {
    // The three values go in with one arg call, so a "%1" inside a trigger or a report line is
    // left as text. The padding to 12 fits "command-line" exactly; a longer trigger is not cut but
    // pushes the report to the right.
    return QStringLiteral("%1  %2  %3")
        .arg(r.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             (r.trigger.isEmpty() ? QStringLiteral("-") : escapedControls(r.trigger))
                 .leftJustified(12),
             escapedControls(r.line));
}

HistoryOutput historyOutput(const ReclaimLogFile& log, bool json) {
    const LogLines read = log.read();
    HistoryOutput out;
    for (const QByteArray& line : read.lines) {
        // Parsed in JSON mode too, though only the raw line is printed then: the parse decides
        // which lines count as reclaims.
        const std::optional<LoggedReclaim> reclaim = parseReclaimLogLine(line);
        if (!reclaim)
            continue;
        out.text += json ? jsonForTerminal(line) : historyLine(*reclaim);
        out.text += QLatin1Char('\n');
    }
    for (const LogProblem& p : read.unread)
        out.errors << QStringLiteral("cannot read the reclaim log: ") + p.text();
    for (const LogProblem& p : read.cut)
        out.notes << p.text();
    return out;
}

int historyMode(const ReclaimLogFile& log, bool json, std::FILE* out, std::FILE* err) {
    const HistoryOutput output = historyOutput(log, json);
    print(out, output.text);
    for (const QString& note : output.notes)
        print(err, errorLine(escapedControls(note)));
    for (const QString& error : output.errors)
        print(err, errorLine(escapedControls(error)));
    // Notes leave the exit code at 0, since a log read only in part still gave its newest
    // reclaims.
    return output.errors.isEmpty() ? 0 : 1;
}

} // namespace quorvin
