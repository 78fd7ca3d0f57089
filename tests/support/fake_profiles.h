#pragma once
// Profile files held in memory: each file is a text under the exact name it was opened with, read
// and written with the same line-preserving editor as the real files, so case rules, the 255-
// character read limit and the layout of a new file are the real ones. Every call is recorded in
// order, and writes can be refused: the n-th write, or every write to a chosen file.
#include "platform/profile.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <vector>

namespace quorvin::test {

struct ProfileCall {
    enum class Kind { Open, Read, Write };
    Kind kind;
    QString file;    // the name as opened
    QString section; // empty for Open
    QString ident;
    QString text;   // Read: the default passed in; Write: the value to store
    QString result; // Read: what it gave back
    bool refused = false;
};

class FakeProfileService : public ProfileService {
public:
    std::vector<ProfileCall> calls;
    int refuseWriteAt = 0;      // refuse the n-th WriteString (1-based, over all files); 0: never
    QSet<QString> refusedFiles; // names whose every write is refused
    int writesSeen = 0;         // WriteString calls so far, refused ones included

    std::unique_ptr<Profile> open(const QString& fileName) override;

    bool exists(const QString& file) const { return texts_.contains(file); }
    QByteArray text(const QString& file) const { return texts_.value(file); }
    void setText(const QString& file, const QByteArray& text) { texts_[file] = text; }
    void remove(const QString& file) { texts_.remove(file); }

    // One entry as a read would give it: a null string when the file, section or entry is missing.
    QString value(const QString& file, const QString& section, const QString& ident) const;
    // Stores an entry as a write would, without recording a call.
    void set(const QString& file, const QString& section, const QString& ident, const QString& v);

    // The calls as lines such as "open quorvin.ini", "read quorvin.ini [Settings] Top",
    // "write quorvin.ini [Settings] Top=5", "refused quorvin.ini [Settings] Top=5".
    QStringList log() const;
    // The same, for the writes only (refused ones included).
    QStringList writeLog() const;

private:
    friend class FakeProfile;
    QString read(const QString& file, const QString& section, const QString& ident,
                 const QString& def);
    void write(const QString& file, const QString& section, const QString& ident,
               const QString& value);

    QMap<QString, QByteArray> texts_;
};

} // namespace quorvin::test
