// Desktop-entry quoting and the start-up list against arbitrary text: a program path of any
// characters survives the trip through an entry's Exec, parsing never fails, and the list edits
// keep their promises. Input: a program path, a NUL, then a list or an entry's text.
#include "platform/linux/autostart_profile.h"
#include "platform/linux/desktop_entry.h"
#include "platform/load_list.h"

#include <cstdlib>
#include <cstring>

using namespace quorvin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(bytes, 0, size);
    const std::size_t split = nul ? std::size_t(static_cast<const char*>(nul) - bytes) : size;
    const QString path = QString::fromUtf8(bytes, qsizetype(split));
    const QByteArray rest(bytes + std::min(size, split + 1),
                          qsizetype(size - std::min(size, split + 1)));
    const QString list = QString::fromUtf8(rest);

    // The entry written for the path starts exactly that path, on one line of its own.
    if (!path.isEmpty()) {
        const QString exec = quoteExecProgram(path);
        if (exec.contains(u'\n') || exec.contains(u'\r'))
            abort();
        if (execProgram(exec) != path)
            abort();
        if (autostartProgram(parseDesktopEntry(AutostartProfileService::ownEntryText(path))) !=
            path)
            abort();
    }

    // Other programs' text never breaks the parser.
    (void)autostartProgram(parseDesktopEntry(rest));
    (void)execProgram(list);

    const bool present = findLoadListItem(list, path) >= 0;
    const auto added = addToLoadList(list, path);
    if (added.has_value() == present && !path.isEmpty())
        abort(); // adds exactly when absent
    if (added && findLoadListItem(*added, path) < 0)
        abort(); // and is found afterwards
    const auto removed = removeFromLoadList(list, path);
    if (removed.has_value() != present)
        abort(); // removes exactly when present
    if (removed && removed->size() >= list.size())
        abort(); // and always takes something out
    return 0;
}
