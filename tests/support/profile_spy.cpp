/*
 * Wraps each profile the inner service opens in a SpyProfile, which logs to the shared ProfileSpy
 * and then forwards. The write count lives in the spy, so it runs across all profiles. The spy
 * must outlive them, since even their destructors log.
 */
#include "support/profile_spy.h"

#include "platform/errors.h"

namespace quorvin::test {

namespace {
class SpyProfile : public Profile {
public:
    SpyProfile(ProfileSpy& spy, QString fileName, std::unique_ptr<Profile> inner)
        : spy_(spy), fileName_(std::move(fileName)), inner_(std::move(inner)) {}
    ~SpyProfile() override { spy_.log << QStringLiteral("close ") + fileName_; }

    QString ReadString(const QString& s, const QString& i, const QString& def) override {
        spy_.log << QStringLiteral("read ") + i;
        return inner_->ReadString(s, i, def);
    }
    void WriteString(const QString& s, const QString& i, const QString& v) override {
        ++spy_.writesSeen;
        // After refuseWritesFrom(3), writes 1 and 2 go through; the third and later ones throw
        // before reaching inner_, so nothing of them is stored.
        if (spy_.refuseFromWrite > 0 && spy_.writesSeen >= spy_.refuseFromWrite) {
            spy_.log << QStringLiteral("refused ") + i;
            throw ProfileWriteError(fileName_.toStdString());
        }
        spy_.log << QStringLiteral("write %1=%2").arg(i, v);
        inner_->WriteString(s, i, v);
    }

private:
    ProfileSpy& spy_;
    QString fileName_;
    std::unique_ptr<Profile> inner_;
};
} // namespace

std::unique_ptr<Profile> ProfileSpy::open(const QString& fileName) {
    log << QStringLiteral("open ") + fileName;
    return std::make_unique<SpyProfile>(*this, fileName, inner_.open(fileName));
}

} // namespace quorvin::test
