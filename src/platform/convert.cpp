/*
 * Reads text as 32-bit integers and writes 64-bit ones as decimal text. The readers share parse(),
 * which settles prefix, blanks, sign and base, then leaves the rest to digits() for the range
 * check. Failure travels as an empty optional, which StrToInt() turns into a ConvertError.
 */
#include "platform/convert.h"

#include "platform/errors.h"

namespace quorvin {
namespace {

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Parses digits from pos to the end of text; base 10 or 16. Fails on an empty run, on any other
// character, or on overflow (decimal: of the signed 32-bit range counting the sign; hex: 32 bits).
std::optional<std::int32_t> digits(const QString& text, qsizetype pos, int base, bool negative) {
    if (pos >= text.size())
        return std::nullopt;
    std::uint64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const int d = hexDigit(text[pos]);
        // hexDigit() accepts a to f whatever the base, so the second test is what turns down "1A"
        // in decimal.
        if (d < 0 || d >= base)
            return std::nullopt;
        value = value * base + d;
        // Checked at each digit, so value stays under 2^32 before the next multiply and cannot
        // wrap, however long the text.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (base == 16) {
        const auto pattern = static_cast<std::uint32_t>(value);
        std::int32_t v = static_cast<std::int32_t>(pattern);
        // Negated as unsigned, where wrapping is defined: "-$1" becomes 0xFFFFFFFF, which is -1.
        return negative ? static_cast<std::int32_t>(0u - pattern) : v;
    }
    if (negative) {
        // The negative side reaches one further: "-2147483648" passes, "2147483648" does not.
        if (value > 2147483648ull)
            return std::nullopt;
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
    }
    if (value > 2147483647ull)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> parse(const QString& text, bool allow0x) {
    // A bare "0x", or one after a blank or sign, takes the decimal path and fails at the x.
    if (allow0x && text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        return digits(text, 2, 16, false);
    qsizetype pos = 0;
    while (pos < text.size() && text[pos] == u' ')
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    if (pos < text.size() && text[pos] == u'$')
        return digits(text, pos + 1, 16, negative);
    return digits(text, pos, 10, negative);
}

} // namespace

std::optional<std::int32_t> tryStrToInt(const QString& text) {
    return parse(text, false);
}

std::int32_t StrToInt(const QString& text) {
    if (auto v = tryStrToInt(text))
        return *v;
    throw ConvertError("'" + text.toStdString() + "' is not a valid integer value");
}

QString IntToStr(std::int64_t value) {
    return QString::number(value);
}

std::optional<std::int32_t> tryProfileInt(const QString& text) {
    return parse(text, true);
}

} // namespace quorvin
