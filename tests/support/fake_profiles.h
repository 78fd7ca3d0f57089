#pragma once
// Profile files held in memory, by file name.
#include "platform/profile.h"

#include <QHash>

namespace quorvin::test {

class FakeProfileService : public ProfileService {
public:
    // file name (lower case) -> "section/entry" (lower case) -> value
    QHash<QString, QHash<QString, QString>> files;
    std::unique_ptr<Profile> open(const QString& fileName) override;
    QString value(const QString& file, const QString& section, const QString& ident) const;
    void set(const QString& file, const QString& section, const QString& ident, const QString& v);
};

} // namespace quorvin::test
