#pragma once
// The reclaim log: a file of one line per reclaim, kept under a size limit by moving it aside
// (to a file of the same name with ".1" added) when the next line would take it over the limit.
#include <QByteArray>
#include <QList>

namespace quorvin {

class ReclaimLogFile {
public:
    virtual ~ReclaimLogFile() = default;
    // Appends one line (given without its newline) as a whole: a reader never sees half of it,
    // also when the program is killed while writing. False when it could not be written.
    virtual bool append(const QByteArray& line) = 0;
    // Every whole line, oldest first: the moved-aside file's, then the current file's. A last
    // line without its newline (a write cut short) is left out.
    virtual QList<QByteArray> lines() = 0;
};

} // namespace quorvin
