#pragma once
// "win.ini" on Linux: its list of programs started with the session ("load" of section
// "windows") is the XDG autostart folder, whose desktop entries the desktop starts at login.
//
// Reading "load" gives the programs of the folder's entries that the desktop would start, this
// program's own entry (velto-quorvin.desktop) first and the others in file-name order, joined by
// ", ". The value keeps to 255 characters by leaving out whole items at its end, never ours.
//
// Writing "load" changes nothing but this program's own entry: it exists afterwards exactly when
// the program path stands in the written list as a whole item. A program path that the desktop's
// launchers cannot start from an entry (see execCanStart) is refused rather than written, and an
// own entry naming such a path does not count as ours when "load" is read. The entry is replaced
// atomically and only when its text differs; a refused write or removal throws ProfileWriteError
// naming the file name the profile was opened with and leaves the folder as it was.
//
// Every other entry of every section reads as its default, and writing one is refused with the
// same error, since nothing here could keep it.
#include "platform/profile.h"
#include "platform/program.h"

#include <QString>

namespace quorvin {

class AutostartProfileService : public ProfileService {
public:
    // program gives the path the own entry starts; autostartDir is the folder the desktop reads
    // (see defaultAutostartDir).
    explicit AutostartProfileService(ProgramInfo& program,
                                     QString autostartDir = defaultAutostartDir());

    std::unique_ptr<Profile> open(const QString& fileName) override;

    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when that is unset or not absolute.
    static QString defaultAutostartDir();

    // The file name of this program's own entry inside the folder.
    static QString ownEntryFileName();

    // The full text of the own entry that starts the program at path.
    static QByteArray ownEntryText(const QString& path);

private:
    ProgramInfo& program_;
    QString dir_;
};

} // namespace quorvin
