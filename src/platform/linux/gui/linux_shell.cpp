/*
 * Turns a request to open a document into the path of an existing file, then hands that path to
 * the help viewer or the desktop. ShellExecute first refuses operations it does not know, then
 * takes the path from resolve, which tries the folders from searchFolders in order and stops at
 * the first that holds the file. Each refusal is thrown as a ShellError, so a returned value means
 * the request was handed on.
 */
#include "platform/linux/gui/linux_shell.h"

#include "platform/errors.h"
#include "platform/linux/gui/desktop_open.h"
#include "platform/linux/gui/help_viewer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace quorvin {

LinuxShell::LinuxShell(QString executableDir, QString lastDir)
    : executableDir_(std::move(executableDir)), lastDir_(std::move(lastDir)) {}

// Defined here, where HelpViewer is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete the viewer.
LinuxShell::~LinuxShell() = default;

QStringList LinuxShell::searchFolders(const QString& directory) const {
    QStringList folders;
    folders << (directory.isEmpty() ? QDir::currentPath() : QDir(directory).absolutePath());
    const QString exeDir =
        executableDir_.isEmpty() ? QCoreApplication::applicationDirPath() : executableDir_;
    // cleanPath works on the text alone, without looking at the disk: an executable folder
    // /opt/app/bin gives /opt/app/share/velto-quorvin.
    if (!exeDir.isEmpty())
        folders << QDir::cleanPath(exeDir + QStringLiteral("/../share/velto-quorvin"));
    if (!lastDir_.isEmpty())
        folders << QDir::cleanPath(lastDir_);
    else if (!exeDir.isEmpty())
        folders << QDir::cleanPath(exeDir);
    return folders;
}

QString LinuxShell::resolve(const QString& file, const QString& directory) const {
    if (file.isEmpty())
        return {};
    if (QDir::isAbsolutePath(file)) {
        const QFileInfo info(file);
        // A folder or a missing file gives an empty path, which ShellExecute reports as not found.
        return info.isFile() ? info.absoluteFilePath() : QString();
    }
    for (const QString& folder : searchFolders(directory)) {
        const QFileInfo info(QDir(folder), file);
        if (info.isFile())
            return info.absoluteFilePath();
    }
    return {};
}

int LinuxShell::ShellExecute(unsigned long /*owner*/, const char* operation, const QString& file,
                             const QString& /*parameters*/, const QString& directory,
                             int /*showCommand*/) {
    // Only the default action and "open" are known; a help document is never run or printed.
    if (operation != nullptr && QLatin1String(operation) != QLatin1String("open"))
        throw ShellError(QStringLiteral("Cannot %1 '%2': documents can only be opened")
                             .arg(QLatin1String(operation), file)
                             .toStdString());
    const QString path = resolve(file, directory);
    if (path.isEmpty())
        throw ShellError(QStringLiteral("Cannot find '%1' (looked in %2)")
                             .arg(file, searchFolders(directory).join(QStringLiteral(", ")))
                             .toStdString());

    // suffix() is what follows the last dot, so "guide.v2.HLP" goes to the viewer too.
    if (QFileInfo(path).suffix().compare(QLatin1String("hlp"), Qt::CaseInsensitive) == 0) {
        // Made on first use and kept, so a second request raises the same window.
        if (!viewer_)
            viewer_ = std::make_unique<HelpViewer>();
        if (!viewer_->openDocument(path))
            throw ShellError(QStringLiteral("Cannot read '%1'").arg(path).toStdString());
        return kOpened;
    }
    if (!openWithDesktop(QUrl::fromLocalFile(path)))
        throw ShellError(QStringLiteral("No program is set to open '%1'").arg(path).toStdString());
    return kOpened;
}

} // namespace quorvin
