#include "platform/load_list.h"

namespace quorvin {

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// Whether only blanks stand between the occurrence at [from, to) and the neighbouring commas.
bool standsAlone(const QString& list, qsizetype from, qsizetype to) {
    for (qsizetype i = from - 1; i >= 0 && list[i] != u','; --i) {
        if (!isBlank(list[i]))
            return false;
    }
    for (qsizetype i = to; i < list.size() && list[i] != u','; ++i) {
        if (!isBlank(list[i]))
            return false;
    }
    return true;
}

} // namespace

qsizetype findLoadListItem(const QString& list, const QString& path) {
    if (path.isEmpty())
        return -1;
    for (qsizetype at = list.indexOf(path); at >= 0; at = list.indexOf(path, at + 1)) {
        if (standsAlone(list, at, at + path.size()))
            return at;
    }
    return -1;
}

std::optional<QString> addToLoadList(const QString& list, const QString& path) {
    // An empty path names no program; appending it would only leave a stray separator.
    if (path.isEmpty() || findLoadListItem(list, path) >= 0)
        return std::nullopt;
    return list.isEmpty() ? path : list + QStringLiteral(", ") + path;
}

std::optional<QString> removeFromLoadList(const QString& list, const QString& path) {
    const qsizetype at = findLoadListItem(list, path);
    if (at < 0)
        return std::nullopt;

    QString before = list.left(at);
    const qsizetype lastComma = before.lastIndexOf(u',');
    if (lastComma >= 0)
        before.truncate(lastComma);

    // Searched from the end of the path, not its start, so that a comma inside the path itself
    // is not taken for the separator.
    const qsizetype nextComma = list.indexOf(u',', at + path.size());
    const QString after = nextComma < 0 ? QString() : list.mid(nextComma + 1);

    if (!before.isEmpty() && !after.isEmpty())
        return before + u',' + after;
    return before.isEmpty() ? after : before;
}

} // namespace quorvin
