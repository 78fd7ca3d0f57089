/*
 * Keeps integers and booleans as text through the virtual ReadString and WriteString, so an
 * implementation supplies just those two.
 */
#include "platform/profile.h"

#include "platform/convert.h"

namespace quorvin {

std::int32_t Profile::ReadInteger(const QString& section, const QString& ident, std::int32_t def) {
    return tryProfileInt(ReadString(section, ident, QString())).value_or(def);
}

void Profile::WriteInteger(const QString& section, const QString& ident, std::int32_t value) {
    WriteString(section, ident, IntToStr(value));
}

bool Profile::ReadBool(const QString& section, const QString& ident, bool def) {
    // Any nonzero integer reads as true, such as 2; missing or non-integer text gives def.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void Profile::WriteBool(const QString& section, const QString& ident, bool value) {
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace quorvin
