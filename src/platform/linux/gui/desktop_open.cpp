#include "platform/linux/gui/desktop_open.h"

#include "platform/linux/bus_address.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace quorvin {

bool openWithDesktop(const QUrl& url) {
    if (!sessionBusAddressRewritten())
        return QDesktopServices::openUrl(url);
    // The toolkit would start the program in this process's environment, with the bus variable
    // as the process chose it; the desktop's opener is started with the session's own instead.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(url);
    QProcess process;
    process.setProgram(opener);
    process.setArguments(
        {url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    process.setProcessEnvironment(programEnvironment());
    return process.startDetached();
}

} // namespace quorvin
