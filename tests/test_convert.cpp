/*
 * Runs one table of strings through both integer readers, tryStrToInt and tryProfileInt, and holds
 * each against its own column, where nullopt means the text is refused. The columns differ only
 * where the text begins with 0x or 0X, which tryProfileInt alone accepts. Two further tests cover
 * the message of the throwing reader and the way back from number to text.
 */
#include "platform/convert.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

using namespace quorvin;

namespace {

struct ConvCase {
    const char* why;
    const char* text;
    std::optional<std::int32_t> strict;  // tryStrToInt
    std::optional<std::int32_t> profile; // tryProfileInt
};

// Decimal text is bounded by the signed range and hexadecimal text by its 32 bits: 2147483648 is
// refused, yet the larger $FFFFFFFF is taken as a bit pattern and gives -1.
const ConvCase kCases[] = {
    {"plain decimal", "12", 12, 12},
    {"blanks in front are skipped", "   7", 7, 7},
    {"a plus sign is allowed", "+7", 7, 7},
    {"a dollar starts hexadecimal", "$7", 7, 7},
    {"hex digits in either case", "$fF", 255, 255},
    {"sign then dollar", "-$10", -16, -16},
    {"a blank behind fails", "7 ", std::nullopt, std::nullopt},
    {"a decimal point fails", "7.5", std::nullopt, std::nullopt},
    {"letters fail", "abc", std::nullopt, std::nullopt},
    {"empty fails", "", std::nullopt, std::nullopt},
    {"a sign alone fails", "-", std::nullopt, std::nullopt},
    {"a dollar alone fails", "$", std::nullopt, std::nullopt},
    {"largest 32-bit value", "2147483647", 2147483647, 2147483647},
    {"one past it fails", "2147483648", std::nullopt, std::nullopt},
    {"smallest 32-bit value", "-2147483648", INT32_MIN, INT32_MIN},
    {"hex takes the two's-complement pattern", "$FFFFFFFF", -1, -1},
    {"hex past 32 bits fails", "$100000000", std::nullopt, std::nullopt},
    {"0x is hexadecimal only in profile files", "0x1", std::nullopt, 1},
    {"0X at the very start", "0X1f", std::nullopt, 31},
    {"0x after a blank is not hexadecimal", " 0x1", std::nullopt, std::nullopt},
    {"leading zeros are digits", "007", 7, 7},
    {"yes is not a number", "yes", std::nullopt, std::nullopt},
};

TEST(StrictConversion, Table) {
    for (const auto& c : kCases) {
        EXPECT_EQ(tryStrToInt(QString::fromUtf8(c.text)), c.strict) << c.why;
        EXPECT_EQ(tryProfileInt(QString::fromUtf8(c.text)), c.profile) << c.why;
    }
}

TEST(StrictConversion, ErrorNamesTheWholeText) {
    // Caught by hand because the message matters, not only the type. The quoted text keeps its
    // trailing blank, which is the very reason for the refusal.
    try {
        StrToInt(QStringLiteral("7 "));
        FAIL() << "no error";
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'7 ' is not a valid integer value");
    }
}

TEST(StrictConversion, DecimalTextBack) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-3), "-3");
    EXPECT_EQ(IntToStr(12), "12");
    EXPECT_EQ(IntToStr(25165824), "25165824");
}

} // namespace
