#pragma once
// Looking at one part of a settings file's text.
#include <QByteArray>
#include <QList>

namespace quorvin::test {

// Drops one section, header and entries, from a settings file's text.
inline QByteArray withoutSection(const QByteArray& text, const QByteArray& header) {
    QList<QByteArray> kept;
    bool inside = false;
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith('['))
            inside = line.trimmed() == header;
        if (!inside)
            kept << line;
    }
    return kept.join('\n');
}

} // namespace quorvin::test
