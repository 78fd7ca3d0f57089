#pragma once
// quorvin --history: the logged reclaims, oldest first, one line each (local time, trigger,
// report line), or with --json the log's own lines. Needs neither a display nor the program.
#include "memory/record_figures.h"
#include "platform/reclaim_log.h"

#include <QString>
#include <QStringList>
#include <cstdio>

namespace quorvin {

// The text with every control character written out, so that a log cannot move the terminal's
// cursor, clear its screen, retitle its window or hide the rest of a line: a backslash as "\\",
// tab, line feed and carriage return as "\t", "\n" and "\r", and any other control character
// (C0, DEL, C1) as "\u" and four hex digits, as JSON writes them.
QString escapedControls(const QString& text);

// "2026-12-25 16:28:48  click         freed 1.2 GB in 0.41 s: ...", in local time, the trigger
// and the report line with their control characters escaped.
QString historyLine(const LoggedReclaim& reclaim);

struct HistoryOutput {
    QString text;       // for stdout: nothing when nothing is logged
    QStringList errors; // for stderr: the files that could not be read
    QStringList notes;  // for stderr: files of which only the newest part was read
};

// What --history prints: every line of the log that reads as a reclaim (lines that do not are
// left out); with json the lines themselves, DEL and C1 characters in them escaped as JSON
// escapes them (lines with raw C0 bytes are not JSON and are left out).
HistoryOutput historyOutput(const ReclaimLogFile& log, bool json);

// The mode itself: prints historyOutput of the user's log; exit code 1 when a file of the log
// could not be read, else 0.
int historyMode(const ReclaimLogFile& log, bool json, std::FILE* out, std::FILE* err);

} // namespace quorvin
