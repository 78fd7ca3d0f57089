#include "platform/linux/gui/linux_shell.h"

#include "platform/linux/gui/help_viewer.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace quorvin {

LinuxShell::LinuxShell(QString executableDir, QString lastDir)
    : executableDir_(std::move(executableDir)), lastDir_(std::move(lastDir)) {}

LinuxShell::~LinuxShell() = default;

QStringList LinuxShell::searchFolders(const QString& directory) const {
    QStringList folders;
    folders << (directory.isEmpty() ? QDir::currentPath() : QDir(directory).absolutePath());
    const QString exeDir =
        executableDir_.isEmpty() ? QCoreApplication::applicationDirPath() : executableDir_;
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
        return kNoAssociation;
    const QString path = resolve(file, directory);
    if (path.isEmpty())
        return kFileNotFound;

    if (QFileInfo(path).suffix().compare(QLatin1String("hlp"), Qt::CaseInsensitive) == 0) {
        // Made on first use and kept, so a second request raises the same window.
        if (!viewer_)
            viewer_ = std::make_unique<HelpViewer>();
        return viewer_->openDocument(path) ? kOpened : kFileNotFound;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path)) ? kOpened : kNoAssociation;
}

} // namespace quorvin
