#pragma once
// A profile service that passes every call on to another one, logs it, and can be told to refuse
// writes from a chosen one on, as a read-only or full disk would.
#include "platform/profile.h"

#include <QRegularExpression>
#include <QStringList>

namespace quorvin::test {

class ProfileSpy : public ProfileService {
public:
    explicit ProfileSpy(ProfileService& inner) : inner_(inner) {}

    // One line per call: "open quorvin.ini", "read Top", "write Top=82", "close quorvin.ini".
    QStringList log;
    // Refuses the n-th write from now on and every later one; 0 refuses none.
    void refuseWritesFrom(int n) {
        refuseFromWrite = n;
        writesSeen = 0;
    }
    int refuseFromWrite = 0;
    int writesSeen = 0;

    std::unique_ptr<Profile> open(const QString& fileName) override;

    // The "write ..." lines of the log, in order.
    QStringList writes() const { return log.filter(QRegularExpression(QStringLiteral("^write "))); }
    // How many times a profile was opened.
    qsizetype opens() const {
        return log.filter(QRegularExpression(QStringLiteral("^open "))).size();
    }

private:
    ProfileService& inner_;
};

} // namespace quorvin::test
