// The profile-file text editor against arbitrary file contents: no crash, no undefined behaviour;
// a written entry reads back as written, writing it again changes nothing, and an entry of another
// section reads the same before and after.
#include "platform/ini_text.h"

#include <cstdlib>

using namespace quorvin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte says how many of the following bytes are the value; the rest is the file.
    const auto* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype valueBytes = qMin<qsizetype>(data[0], qsizetype(size) - 1);
    const QString value = QString::fromUtf8(bytes, valueBytes);
    const QByteArrayView text(bytes + valueBytes, qsizetype(size) - 1 - valueBytes);

    const QString section = QStringLiteral("Settings");
    const QString ident = QStringLiteral("Auto Recover Level1");
    const auto otherBefore = ini::readEntry(text, QStringLiteral("Other"), QStringLiteral("Top"));
    (void)ini::readEntry(text, section, ident);

    const QByteArray once = ini::writeEntry(text, section, ident, value);
    QString expected = value;
    expected.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    const auto back = ini::readEntry(once, section, ident);
    if (!back || *back != expected.left(ini::kMaxValueChars))
        abort();
    if (ini::writeEntry(once, section, ident, value) != once)
        abort();
    if (ini::readEntry(once, QStringLiteral("Other"), QStringLiteral("Top")) != otherBefore)
        abort();
    return 0;
}
