#include "platform/linux/linux_program.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>
#include <vector>

namespace quorvin {

namespace {

// The link's target as bytes, however long; empty when it cannot be read.
QByteArray readLink(const char* link) {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink(link, buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (static_cast<std::size_t>(n) < buffer.size())
            return QByteArray(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

QString LinuxProgramInfo::programPath() {
    QString path = QFile::decodeName(readLink("/proc/self/exe"));
    if (path.isEmpty())
        return QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    // The kernel marks an executable that was deleted or replaced after it started; an updated
    // program is found again under its own name.
    const QLatin1String deleted(" (deleted)");
    if (path.endsWith(deleted) && !QFileInfo::exists(path))
        path.chop(deleted.size());
    return path;
}

} // namespace quorvin
