/*
 * Serves profile reads and writes from the texts held in texts_. An opened FakeProfile keeps just
 * a file name and a reference to the service, so two profiles on one name see each other's writes
 * at once, and the service must outlive them. Their calls end in read() and write(), which append
 * to calls, while value() and set() reach the same texts unrecorded.
 */
#include "support/fake_profiles.h"

#include "platform/errors.h"
#include "platform/ini_text.h"

namespace quorvin::test {

class FakeProfile : public Profile {
public:
    FakeProfile(FakeProfileService& service, QString file)
        : service_(service), file_(std::move(file)) {}
    QString ReadString(const QString& s, const QString& i, const QString& def) override {
        return service_.read(file_, s, i, def);
    }
    void WriteString(const QString& s, const QString& i, const QString& v) override {
        service_.write(file_, s, i, v);
    }

private:
    FakeProfileService& service_;
    QString file_;
};

// Opening stores no text, so exists() stays false for a new name until something is written to it.
std::unique_ptr<Profile> FakeProfileService::open(const QString& fileName) {
    calls.push_back({ProfileCall::Kind::Open, fileName, {}, {}, {}, {}});
    return std::make_unique<FakeProfile>(*this, fileName);
}

QString FakeProfileService::read(const QString& file, const QString& section, const QString& ident,
                                 const QString& def) {
    const QString result = ini::readEntry(text(file), section, ident).value_or(def);
    calls.push_back({ProfileCall::Kind::Read, file, section, ident, def, result});
    return result;
}

void FakeProfileService::write(const QString& file, const QString& section, const QString& ident,
                               const QString& value) {
    ++writesSeen;
    // The count is raised first, so it is at least 1 here and a refuseWriteAt of 0 never matches.
    // With 2, the second write is refused and the third goes through.
    const bool refused = writesSeen == refuseWriteAt || refusedFiles.contains(file);
    // Recorded before the throw, so a refused write shows in calls although the text stays
    // unchanged.
    calls.push_back({ProfileCall::Kind::Write, file, section, ident, value, {}, refused});
    if (refused)
        throw ProfileWriteError(file.toStdString());
    set(file, section, ident, value);
}

QString FakeProfileService::value(const QString& file, const QString& section,
                                  const QString& ident) const {
    return ini::readEntry(text(file), section, ident).value_or(QString());
}

void FakeProfileService::set(const QString& file, const QString& section, const QString& ident,
                             const QString& v) {
    texts_[file] = ini::writeEntry(text(file), section, ident, v);
}

namespace {
QString describe(const ProfileCall& c) {
    switch (c.kind) {
    case ProfileCall::Kind::Open:
        return QStringLiteral("open %1").arg(c.file);
    case ProfileCall::Kind::Read:
        return QStringLiteral("read %1 [%2] %3").arg(c.file, c.section, c.ident);
    case ProfileCall::Kind::Write:
        break;
    }
    // One arg() call fills all five places in a single pass, so a value that itself contains %1 is
    // kept as it is.
    return QStringLiteral("%1 %2 [%3] %4=%5")
        .arg(c.refused ? QStringLiteral("refused") : QStringLiteral("write"), c.file, c.section,
             c.ident, c.text);
}
} // namespace

QStringList FakeProfileService::log() const {
    QStringList lines;
    for (const auto& c : calls)
        lines << describe(c);
    return lines;
}

QStringList FakeProfileService::writeLog() const {
    QStringList lines;
    for (const auto& c : calls)
        if (c.kind == ProfileCall::Kind::Write)
            lines << describe(c);
    return lines;
}

} // namespace quorvin::test
