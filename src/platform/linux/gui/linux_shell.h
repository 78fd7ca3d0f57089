#pragma once
// The shell's "open a document" on a Linux desktop. No desktop knows what to do with a ".hlp"
// document, so those are shown in the program's own help viewer; every other file goes to the
// desktop's opener. Either way the call returns at once and nothing is waited for.
//
// A bare or relative file name is looked for, in order: in the given directory (the current
// directory when it is empty), in the installed data folder "../share/velto-quorvin/" beside the
// executable's "bin/", and in the executable's own folder, where a build tree keeps a copy of the
// help document, so Help works however the program was started.
//
// The help viewer belongs to this object: keep it alive while the event loop runs and destroy it
// before the QApplication.
#include "platform/shell.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace quorvin {

class HelpViewer;

class LinuxShell : public Shell {
public:
    // executableDir: the folder of the running program; empty asks the application at the time
    // of each request. lastDir: the last folder tried; empty: the executable's own folder.
    explicit LinuxShell(QString executableDir = {}, QString lastDir = {});
    ~LinuxShell() override;

    // What a request that was handed on returns (above 32, as shells report success).
    static constexpr int kOpened = 42;

    int ShellExecute(unsigned long owner, const char* operation, const QString& file,
                     const QString& parameters, const QString& directory, int showCommand) override;

    // The folders a relative name is looked for in, in the order they are tried.
    QStringList searchFolders(const QString& directory) const;
    // The absolute path of the file that a request for `file` would open; empty when none exists.
    QString resolve(const QString& file, const QString& directory) const;

    // The help viewer once a help document has been opened; nullptr before.
    HelpViewer* helpViewer() const { return viewer_.get(); }

private:
    QString executableDir_;
    QString lastDir_;
    std::unique_ptr<HelpViewer> viewer_;
};

} // namespace quorvin
