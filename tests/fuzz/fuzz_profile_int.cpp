// Integers in a profile file through a real Profile over the line-preserving text editor: any
// number written reads back as itself, a text written as a value reads as the integer its stored
// form stands for, and reading a stored entry and writing it back never changes what it reads as.
// Input: 4 bytes of a number, a byte giving the length of a value, the value, then a file's text.
#include "platform/convert.h"
#include "platform/ini_text.h"
#include "platform/profile.h"

#include <cstdlib>
#include <cstring>

using namespace quorvin;

namespace {

// A profile file held as its text, read and written by the same editor the real files use.
class TextProfile : public Profile {
public:
    explicit TextProfile(QByteArray text) : text(std::move(text)) {}
    QString ReadString(const QString& section, const QString& ident, const QString& def) override {
        return ini::readEntry(text, section, ident).value_or(def);
    }
    void WriteString(const QString& section, const QString& ident, const QString& value) override {
        text = ini::writeEntry(text, section, ident, value);
    }
    QByteArray text;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5)
        return 0;
    std::int32_t number;
    std::memcpy(&number, data, sizeof number);
    const char* bytes = reinterpret_cast<const char*>(data + 5);
    const qsizetype valueBytes = qMin<qsizetype>(data[4], qsizetype(size) - 5);
    const QString value = QString::fromUtf8(bytes, valueBytes);
    TextProfile profile(QByteArray(bytes + valueBytes, qsizetype(size) - 5 - valueBytes));

    const QString section = QStringLiteral("Settings");
    const QString top = QStringLiteral("Top");
    const QString left = QStringLiteral("Left");

    // Whatever the file held, a stored entry read and written back reads as it did.
    const std::int32_t before = profile.ReadInteger(section, top, 7);
    const bool missing = profile.ReadInteger(section, top, 8) != before;
    if (!missing) {
        profile.WriteString(section, top, profile.ReadString(section, top, QString()));
        if (profile.ReadInteger(section, top, 8) != before)
            abort();
        profile.WriteInteger(section, top, before);
        if (profile.ReadInteger(section, top, 8) != before)
            abort();
    }

    // A text value reads as the integer the text would give as it is read back.
    profile.WriteString(section, left, value);
    QString stored = value;
    stored.replace(u'\r', u' ').replace(u'\n', u' ');
    stored.truncate(ini::kMaxValueChars);
    const auto expected = tryProfileInt(stored);
    const std::int32_t got = profile.ReadInteger(section, left, 7);
    if (got != expected.value_or(7) ||
        profile.ReadInteger(section, left, 8) != expected.value_or(8))
        abort();
    if (expected && profile.ReadBool(section, left, *expected == 0) != (*expected != 0))
        abort();

    // Any number written as an integer reads back exactly, whatever stood there before.
    profile.WriteInteger(section, left, number);
    if (profile.ReadInteger(section, left, number ^ 1) != number)
        abort();
    profile.WriteBool(section, left, number & 1);
    if (profile.ReadBool(section, left, !(number & 1)) != bool(number & 1))
        abort();
    return 0;
}
