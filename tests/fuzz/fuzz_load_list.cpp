// The start-up list's add and remove edits against arbitrary lists and paths: taking out what an
// add appended gives the list back, and an edit never touches another item.
// Input: a program path, a NUL, then the list.
#include "platform/load_list.h"

#include <QStringList>
#include <cstdlib>
#include <cstring>

using namespace quorvin;

namespace {

// The programs a reader of the list sees: split at commas, blanks around each dropped, empty
// items (which name nothing) left out.
QStringList items(const QString& list) {
    QStringList out = list.split(u',');
    for (QString& item : out) {
        qsizetype from = 0, to = item.size();
        while (from < to && (item[from] == u' ' || item[from] == u'\t'))
            ++from;
        while (to > from && (item[to - 1] == u' ' || item[to - 1] == u'\t'))
            --to;
        item = item.mid(from, to - from);
    }
    out.removeAll(QString());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(bytes, 0, size);
    const std::size_t split = nul ? std::size_t(static_cast<const char*>(nul) - bytes) : size;
    const QString path = QString::fromUtf8(bytes, qsizetype(split));
    const std::size_t listFrom = std::min(size, split + 1);
    const QString list = QString::fromUtf8(bytes + listFrom, qsizetype(size - listFrom));

    if (const auto added = addToLoadList(list, path)) {
        // Appended behind everything that was there, which stays as it was.
        if (!added->startsWith(list) || !added->endsWith(path))
            abort();
        const qsizetype appendedAt = added->size() - path.size();
        const qsizetype foundAt = findLoadListItem(*added, path);
        if (foundAt < 0)
            abort();
        const auto removed = removeFromLoadList(*added, path);
        if (!removed)
            abort();
        // Taking it out gives the list back exactly, unless the path holds ", " and overlaps
        // the list's last item, so that it is found in front of where it was appended: the first
        // whole item is the one taken out, by rule.
        if ((foundAt == appendedAt || !path.contains(u',')) && *removed != list)
            abort();
    } else if (!path.isEmpty() && findLoadListItem(list, path) < 0) {
        abort(); // refused only when already present
    }

    // Taking out a path leaves every other program in its order (blanks in front of a first item
    // stay behind as an empty item, which names nothing). Judged for the paths a reader's item
    // can equal: no comma inside, no blank at either end.
    const QStringList asItem = items(path);
    if (asItem.size() == 1 && asItem.front() == path) {
        if (const auto removed = removeFromLoadList(list, path)) {
            QStringList expected = items(list);
            const qsizetype i = expected.indexOf(path);
            if (i < 0)
                abort();
            expected.removeAt(i);
            if (items(*removed) != expected)
                abort();
        }
    }
    return 0;
}
