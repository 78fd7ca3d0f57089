#pragma once
// Numbers as captions and profile files hold them: the strict conversion every caption is read
// with, the profile integer rules, and plain decimal text back.
#include <QString>
#include <cstdint>
#include <optional>

namespace quorvin {

// Strict conversion: leading blanks, an optional sign, then decimal digits or "$" and hexadecimal
// digits, nothing after. Decimal must fit a signed 32-bit integer; hexadecimal fits 32 bits and is
// taken as the two's-complement pattern. Nothing when the text does not qualify.
std::optional<std::int32_t> tryStrToInt(const QString& text);

// The same, throwing ConvertError "'<text>' is not a valid integer value" on failure.
std::int32_t StrToInt(const QString& text);

// Plain decimal: "-" before a negative value, no leading zeros, no grouping.
QString IntToStr(std::int64_t value);

// Profile-file integers: as tryStrToInt, and also "0x"/"0X" hexadecimal at the very start.
std::optional<std::int32_t> tryProfileInt(const QString& text);

} // namespace quorvin
