#pragma once
// The reclaim log: a file of one line per reclaim, kept under a size limit by moving it aside
// (to a file of the same name with ".1" added) when the next line would take it over the limit.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace quorvin {

// Why one of the log's files could not be written or read: its path and the reason in a few
// words ("it is a symbolic link", "Permission denied").
struct LogProblem {
    QString path;
    QString reason;
    // "<path>: <reason>"
    QString text() const { return path + QStringLiteral(": ") + reason; }
    bool operator==(const LogProblem&) const = default;
};

// What a read of the log found.
struct LogLines {
    QList<QByteArray> lines;        // every whole line, oldest first
    std::vector<LogProblem> unread; // files that are there but could not be read
    // Files longer than the log ever grows (a copy put there by hand), of which only the newest
    // part was read: the reason says how much.
    std::vector<LogProblem> cut;
};

class ReclaimLogFile {
public:
    virtual ~ReclaimLogFile() = default;
    // Appends one line (given without its newline) as a whole: a reader never sees half of it,
    // also when the program is killed while writing. Writes only to a regular file of the user's,
    // never through a symbolic link. Nothing when written; else the file and why not.
    virtual std::optional<LogProblem> append(const QByteArray& line) = 0;
    // The moved-aside file's lines, then the current file's, each read from a regular file only
    // and no further back than the size the log keeps; a last line without its newline (a write
    // cut short) is left out. A file that is not there is no problem: nothing is logged yet.
    // Safe to call from any thread.
    virtual LogLines read() const = 0;
};

} // namespace quorvin
