#include "support/fake_profiles.h"

namespace quorvin::test {

namespace {
QString key(const QString& section, const QString& ident) {
    return section.toLower() + QLatin1Char('/') + ident.toLower();
}

class FakeProfile : public Profile {
public:
    explicit FakeProfile(QHash<QString, QString>& store) : store_(store) {}
    QString ReadString(const QString& s, const QString& i, const QString& def) override {
        return store_.value(key(s, i), def);
    }
    void WriteString(const QString& s, const QString& i, const QString& v) override {
        store_[key(s, i)] = v;
    }

private:
    QHash<QString, QString>& store_;
};
} // namespace

std::unique_ptr<Profile> FakeProfileService::open(const QString& fileName) {
    return std::make_unique<FakeProfile>(files[fileName.toLower()]);
}

QString FakeProfileService::value(const QString& file, const QString& section,
                                  const QString& ident) const {
    return files.value(file.toLower()).value(key(section, ident));
}

void FakeProfileService::set(const QString& file, const QString& section, const QString& ident,
                             const QString& v) {
    files[file.toLower()][key(section, ident)] = v;
}

} // namespace quorvin::test
