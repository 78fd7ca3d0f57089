#pragma once
// Profile files as real INI files in one folder.
//
// Only bare file names are served: a name that is empty, ".", "..", or holds a "/" or a NUL would
// reach outside the folder, so it reads as defaults and every write to it is refused.
// Each read opens, reads and closes the file; each write reads the file, sets the one entry and
// replaces the file atomically (temporary file, synced, renamed over it, folder synced), so that a
// crash at any moment leaves the old file or the new one. A write that changes nothing leaves the
// file untouched, but is still refused when the file cannot be written (a read-only mount, an
// immutable file, one without write permission for this user, or one with no write permission
// bit at all, which counts as read-only also for root). Only the file decides that: a same-value
// write to a writable file in a folder that refuses new files succeeds, while a write that
// changes it is refused there, since the file is only ever replaced, never rewritten in place. The
// folder is created on the first write with mode 0700 and a new file gets 0600; a file that is
// replaced keeps its mode. A file larger than kMaxFileBytes is read only up to that size and is
// never rewritten: a write to it is refused, so that it is not cut short.
#include "platform/profile.h"

#include <QByteArray>
#include <QString>

namespace quorvin {

class IniProfileService : public ProfileService {
public:
    static constexpr qsizetype kMaxFileBytes = 1 << 20;

    // Serves bare names from folder, which need not exist yet.
    explicit IniProfileService(QString folder);
    // Serves bare names from defaultFolder().
    IniProfileService();

    // $XDG_CONFIG_HOME/velto-quorvin, or ~/.config/velto-quorvin when the variable is unset, empty
    // or not an absolute path.
    static QString defaultFolder();

    std::unique_ptr<Profile> open(const QString& fileName) override;

private:
    QString folder_;
};

// Whether an existing file may be written: the system must allow it (a read-only mount, an
// immutable file and, for other users, the permission bits refuse), and a file without any write
// permission bit counts as read-only also for root, who would otherwise replace it unasked.
// Follows a symbolic link to its target.
bool isWritableFile(const QByteArray& path);

// Whether a profile file name names a file directly inside the folder.
bool isBareProfileName(const QString& fileName);

} // namespace quorvin
