/*
 * Presents the autostart folder as a profile with one working entry. A read builds the program
 * list from the desktop files found at that moment, and a write only asks whether this program's
 * path is in the given list, then creates or deletes one file. Nothing is cached between calls, so
 * changes made by the desktop or the user show at the next read. Every failed step of a write ends
 * in the same exception.
 */
#include "platform/linux/autostart_profile.h"

#include "platform/errors.h"
#include "platform/linux/desktop_entry.h"
#include "platform/linux/home_folder.h"
#include "platform/linux/ini_profiles.h"
#include "platform/load_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quorvin {

namespace {

// Counted in UTF-16 units, since it is compared with QString::size(); a character outside the
// basic plane takes two.
constexpr qsizetype kMaxValueLength = 255;
// A desktop entry is a few hundred bytes; more than this is not read.
constexpr qint64 kMaxEntryBytes = 1 << 20;

bool isLoadEntry(const QString& section, const QString& ident) {
    return section.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0 &&
           ident.compare(QLatin1String("load"), Qt::CaseInsensitive) == 0;
}

// Only regular files are read: a pipe or device under an entry's name would block or never end.
std::optional<QString> programOfFile(const QString& filePath) {
    // An unreadable file and an entry that yields no program both come back as nothing, so callers
    // simply pass over them.
    QFile file(filePath);
    if (!QFileInfo(filePath).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return autostartProgram(parseDesktopEntry(file.read(kMaxEntryBytes)));
}

class AutostartProfile : public Profile {
public:
    AutostartProfile(QString fileName, QString path, QString dir)
        : fileName_(std::move(fileName)), path_(std::move(path)), dir_(std::move(dir)) {}

    QString ReadString(const QString& section, const QString& ident, const QString& def) override {
        if (!isLoadEntry(section, ident))
            return def;
        return loadList();
    }

    void WriteString(const QString& section, const QString& ident, const QString& value) override {
        if (!isLoadEntry(section, ident))
            refuse();
        // Only the own path is looked for; other items added to or dropped from the value have no
        // effect on their files.
        if (findLoadListItem(value, path_) >= 0)
            putOwnEntry();
        else
            removeOwnEntry();
    }

private:
    QString ownFile() const { return dir_ + u'/' + AutostartProfileService::ownEntryFileName(); }

    QString loadList() const {
        // An own entry that no launcher would start (written before such paths were refused)
        // does not count, so that ticking the box reports the refusal instead of finding it.
        QString list = programOfFile(ownFile()).value_or(QString());
        // With no own entry the list is already empty, so clearing it changes nothing.
        if (!execCanStart(list))
            list.clear();
        const QDir dir(dir_);
        // Hidden brings in names that start with a dot; sorting by name makes the result
        // repeatable, which matters because the length limit cuts by position.
        const QStringList names =
            dir.entryList({QStringLiteral("*.desktop")},
                          QDir::Files | QDir::Hidden | QDir::CaseSensitive, QDir::Name);
        for (const QString& name : names) {
            // It already stands at the front and would otherwise be listed twice.
            if (name == AutostartProfileService::ownEntryFileName())
                continue;
            const auto program = programOfFile(dir.filePath(name));
            if (!program)
                continue;
            const QString longer =
                list.isEmpty() ? *program : list + QStringLiteral(", ") + *program;
            // Stops at the first item that does not fit instead of trying shorter ones: at 250
            // units, a program of 10 would make 262 with the separator, so it and all later ones
            // are left out. The own path is not measured, so it stays whole even when longer than
            // the limit.
            if (longer.size() > kMaxValueLength)
                break;
            list = longer;
        }
        return list;
    }

    void putOwnEntry() const {
        // An entry that validates but never starts would report success for a failure.
        if (!execCanStart(path_))
            refuse();
        const QByteArray text = AutostartProfileService::ownEntryText(path_);
        const QString target = ownFile();
        // Reading one byte more than the expected text makes a longer file that merely begins with
        // it compare as different.
        QFile current(target);
        if (QFileInfo(target).isFile() && current.open(QIODevice::ReadOnly) &&
            current.read(text.size() + 1) == text)
            return;
        current.close();
        // The new file is put in place by a rename, which needs write access to the folder only,
        // so the old file's own permission is checked separately.
        if (QFileInfo::exists(target) && !isWritableFile(QFile::encodeName(target)))
            refuse();
        if (!QDir().mkpath(dir_))
            refuse();
        // The text goes to a temporary file until commit() succeeds; on an earlier failure the old
        // entry is still in place.
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            refuse();
    }

    void removeOwnEntry() const {
        const QFileInfo target(ownFile());
        // exists() follows links and is false for a dangling one, so isSymLink() is needed to have
        // such a link removed too. A missing entry is already the wanted state.
        if (!target.exists() && !target.isSymLink())
            return;
        // A write-protected entry is not ours to delete, though the folder would allow it.
        if (target.exists() && !isWritableFile(QFile::encodeName(target.filePath())))
            refuse();
        if (!QFile::remove(target.filePath()))
            refuse();
    }

    [[noreturn]] void refuse() const { throw ProfileWriteError(fileName_.toStdString()); }

    QString fileName_;
    QString path_;
    QString dir_;
};

} // namespace

AutostartProfileService::AutostartProfileService(ProgramInfo& program, QString autostartDir)
    : program_(program), dir_(std::move(autostartDir)) {}

// The path is asked for at each open and copied with the folder, so an open profile does not
// depend on this service, while the service itself needs program_ to outlive it.
std::unique_ptr<Profile> AutostartProfileService::open(const QString& fileName) {
    return std::make_unique<AutostartProfile>(fileName, program_.programPath(), dir_);
}

QString AutostartProfileService::defaultAutostartDir() {
    return configFolder() + QStringLiteral("/autostart");
}

QString AutostartProfileService::ownEntryFileName() {
    return QStringLiteral("velto-quorvin.desktop");
}

// putOwnEntry() compares these bytes with the file, so any change to the wording makes existing
// entries be rewritten at the next write.
QByteArray AutostartProfileService::ownEntryText(const QString& path) {
    return (QStringLiteral("[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Velto Quorvin 3.x\n"
                           "Comment=Watch free memory and free more of it on demand\n"
                           "Exec=") +
            quoteExecProgram(path) + QStringLiteral("\nIcon=velto-quorvin\n"))
        .toUtf8();
}

} // namespace quorvin
