/*
 * Checks reading and writing single entries in INI text held in memory as bytes. Two tables of
 * cases drive the basic rules, one giving the value a read must find and the other the exact bytes
 * a write must leave. The later tests combine the two calls: values written are read back,
 * rewriting a stored value must change nothing, and a fixture file goes through several writes in
 * a row. A write returns the new text instead of changing its argument, so a test that makes
 * several edits passes each result on to the next call.
 */
#include "platform/ini_text.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace quorvin;

namespace {

// Without a length the copy stops at the first NUL, so a literal with NUL bytes inside must give
// n. The read case with NULs passes 13: 4 bytes for the section line, 5 for the line of NULs and 4
// for "A=1" with its line end.
QByteArray bytes(const char* s, qsizetype n = -1) {
    return n < 0 ? QByteArray(s) : QByteArray(s, n);
}

// The result keeps two outcomes apart: nullopt when the section or entry is not there, and an
// empty string when the entry is there with nothing after the "=".
std::optional<QString> read(const QByteArray& text, const char* section, const char* ident) {
    return ini::readEntry(text, QString::fromUtf8(section), QString::fromUtf8(ident));
}

// The names are decoded from UTF-8 here, but the value is passed on as a QString, so a case can
// hold characters that the write itself has to encode.
QByteArray write(const QByteArray& text, const char* section, const char* ident, const QString& v) {
    return ini::writeEntry(text, QString::fromUtf8(section), QString::fromUtf8(ident), v);
}

struct ReadCase {
    const char* why;
    QByteArray text;
    const char* section;
    const char* ident;
    // An expected "" does not match nullopt, so a row tests presence as well as content.
    std::optional<QString> expected;
};

TEST(IniText, Reads) {
    // Trimming comes before the quotes are taken off, which is why blanks inside quotes survive. A
    // section name that occurs twice does not end the search at its first block: looking for B in
    // [S], [T], [s] passes over the B=0 under [T] and finds B=2 under [s].
    const ReadCase cases[] = {
        {"plain entry", "[Settings]\nTop=12\n", "Settings", "Top", "12"},
        {"missing file text", "", "Settings", "Top", std::nullopt},
        {"missing section", "[Other]\nTop=12\n", "Settings", "Top", std::nullopt},
        {"missing entry", "[Settings]\nLeft=3\n", "Settings", "Top", std::nullopt},
        {"names match without regard to case", "[settings]\nTOP=12\n", "SETTINGS", "top", "12"},
        {"names with blanks", "[Settings]\nAuto Recover Level1=4\n", "Settings",
         "Auto Recover Level1", "4"},
        {"blanks around names, = and value are trimmed", "  [ Settings ]  \n\t Top \t=  12 \t\n",
         "Settings", "Top", "12"},
        {"empty value is present, not missing", "[Settings]\nTop=\n", "Settings", "Top", ""},
        {"only the first = splits", "[S]\nload=a=b\n", "S", "load", "a=b"},
        {"entry of another section is not seen", "[S]\n[T]\nTop=1\n", "S", "Top", std::nullopt},
        {"entries before any section belong to none", "Top=1\n[S]\n", "S", "Top", std::nullopt},
        {"first of duplicate entries wins", "[S]\nTop=1\nTop=2\n", "S", "Top", "1"},
        {"duplicate sections are searched in order", "[S]\nA=1\n[T]\nB=0\n[s]\nB=2\n", "S", "B",
         "2"},
        {"comment lines are not entries", "[S]\n;Top=1\n#Top=2\nTop=3\n", "S", "Top", "3"},
        {"lines without = are ignored", "[S]\njunk line\nTop=3\n", "S", "Top", "3"},
        {"a [ line without ] is no section", "[S]\n[broken\nTop=3\n", "S", "Top", "3"},
        {"CRLF line ends", "[S]\r\nTop=3\r\nLeft=4\r\n", "S", "Top", "3"},
        {"CR at the end of the text", "[S]\r\nTop=3\r", "S", "Top", "3"},
        {"no line end at the end", "[S]\nTop=3", "S", "Top", "3"},
        {"a byte-order mark before the first section", "\xEF\xBB\xBF[S]\nTop=3\n", "S", "Top", "3"},
        {"double quotes are taken off", "[S]\nA=\" x \"\n", "S", "A", " x "},
        {"single quotes are taken off", "[S]\nA='x'\n", "S", "A", "x"},
        {"one pair only", "[S]\nA=\"\"x\"\"\n", "S", "A", "\"x\""},
        {"unmatched quotes stay", "[S]\nA=\"x'\n", "S", "A", "\"x'"},
        {"a lone quote stays", "[S]\nA=\"\n", "S", "A", "\""},
        {"NUL bytes are only bytes", bytes("[S]\n\0\0=\0\nA=1\n", 13), "S", "A", "1"},
        {"invalid UTF-8 reads as replacement", "[S]\nA=\xFF\n", "S", "A", QString(QChar(0xFFFD))},
        {"UTF-8 values decode", "[S]\nA=gr\xC3\xBC\xC3\x9F\n", "S", "A", QString::fromUtf8("grüß")},
        {"non-ASCII names match without case",
         "[\xC3\x9C"
         "ber]\nA=1\n",
         "\xC3\xBC"
         "ber",
         "a", "1"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's text
    // tells which one failed.
    for (const auto& c : cases)
        EXPECT_EQ(read(c.text, c.section, c.ident), c.expected) << c.why;
}

TEST(IniText, ReadsAtMost255Characters) {
    // The limit belongs to reading: all 300 characters are in the text, and the read returns the
    // first 255.
    const QByteArray text = "[S]\nA=" + QByteArray(300, 'x') + "\n";
    EXPECT_EQ(read(text, "S", "A"), QString(255, QChar('x')));
    // A character outside the basic plane counts once and is never split.
    const QByteArray emoji = "\xF0\x9F\x98\x80";
    // 254 letters and two emoji make 256 characters, so the limit falls between the emoji and one
    // of them is returned. That result is 256 UTF-16 units long, because an emoji takes two, so a
    // limit counted in units would cut the first one in half.
    QByteArray wide = "[S]\nA=" + QByteArray(254, 'x');
    wide += emoji + emoji + "\n";
    const QString got = *read(wide, "S", "A");
    EXPECT_EQ(got, QString(254, QChar('x')) + QString::fromUtf8(emoji));
}

struct WriteCase {
    const char* why;
    QByteArray before;
    const char* section;
    const char* ident;
    QString value;
    // The whole text is compared, not just the entry, so a change to a neighbouring line, a line
    // end or a blank fails the row.
    QByteArray after;
};

TEST(IniText, Writes) {
    // A write first looks for the entry in every section of that name, and adds a line to the
    // first such section only when none has it. With A in one [S] and B in a second, writing B
    // changes the second block, while writing C adds to the first. A CR and an LF in a value each
    // become one blank, so "x\r\n[T]" gives two blanks and cannot start a new section.
    const WriteCase cases[] = {
        {"new text", "", "Settings", "Top", "5", "[Settings]\nTop=5\n"},
        {"value replaced in place", "[S]\nTop=1\nLeft=2\n", "S", "Top", "77",
         "[S]\nTop=77\nLeft=2\n"},
        {"name spelling and blanks around = kept", "[S]\n  tOp =  1  \n", "S", "Top", "2",
         "[S]\n  tOp =  2  \n"},
        {"empty value replaced", "[S]\nTop=\n", "S", "Top", "3", "[S]\nTop=3\n"},
        {"value emptied", "[S]\nTop = 3\n", "S", "Top", "", "[S]\nTop = \n"},
        {"added after the last entry, before blank lines and a comment",
         "[S]\nA=1\n;note\nB=2\n\n; next\n[T]\nC=3\n", "S", "Top", "5",
         "[S]\nA=1\n;note\nB=2\nTop=5\n\n; next\n[T]\nC=3\n"},
        {"added after the section line when it has no entries", "[S]\n\n[T]\n", "S", "A", "1",
         "[S]\nA=1\n\n[T]\n"},
        {"added to the first of duplicate sections", "[S]\nA=1\n[S]\nB=2\n", "S", "C", "3",
         "[S]\nA=1\nC=3\n[S]\nB=2\n"},
        {"the entry read is the one written", "[S]\nA=1\n[S]\nB=2\n", "S", "B", "9",
         "[S]\nA=1\n[S]\nB=9\n"},
        {"new section at the end", "; top\n[T]\nC=3\n", "S", "A", "1",
         "; top\n[T]\nC=3\n[S]\nA=1\n"},
        {"a last line without line end gets one", "[T]\nC=3", "S", "A", "1",
         "[T]\nC=3\n[S]\nA=1\n"},
        {"appending to a section ending the text without line end", "[S]\nC=3", "S", "A", "1",
         "[S]\nC=3\nA=1\n"},
        {"CRLF kept and used for new lines", "[S]\r\nA=1\r\n", "S", "B", "2",
         "[S]\r\nA=1\r\nB=2\r\n"},
        {"a lone CR ending the text is completed, not doubled", "[S]\r\nA=1\r", "T", "B", "2",
         "[S]\r\nA=1\r\n[T]\r\nB=2\r\n"},
        {"the same when adding to the section", "[S]\r\nA=1\r", "S", "B", "2",
         "[S]\r\nA=1\r\nB=2\r\n"},
        {"CRLF used for a new section", "[T]\r\nA=1\r\n", "S", "B", "2",
         "[T]\r\nA=1\r\n[S]\r\nB=2\r\n"},
        {"byte-order mark kept", "\xEF\xBB\xBF[S]\nA=1\n", "S", "A", "2", "\xEF\xBB\xBF[S]\nA=2\n"},
        {"byte-order mark alone", "\xEF\xBB\xBF", "S", "A", "2", "\xEF\xBB\xBF[S]\nA=2\n"},
        {"bytes not understood kept", bytes("\xFF\0junk\n[S]\nA=1\n\x80\x81\n", 19), "S", "A", "2",
         bytes("\xFF\0junk\n[S]\nA=2\n\x80\x81\n", 19)},
        {"line breaks in a value become blanks", "", "S", "A", "x\r\n[T]", "[S]\nA=x  [T]\n"},
        {"blanks at the ends are kept by quoting", "", "S", "A", " x ", "[S]\nA=\" x \"\n"},
        {"a quoted value is quoted again", "", "S", "A", "'x'", "[S]\nA=\"'x'\"\n"},
        {"a value longer than a read is stored whole", "", "S", "A", QString(300, QChar('y')),
         "[S]\nA=" + QByteArray(300, 'y') + "\n"},
        {"UTF-8 out", "", "S", "A", QString::fromUtf8("grüß"), "[S]\nA=gr\xC3\xBC\xC3\x9F\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(write(c.before, c.section, c.ident, c.value), c.after) << c.why;
}

TEST(IniText, WrittenValuesReadBackExactly) {
    // These values would be changed by plain storing or trimming, or could be mistaken for syntax.
    // The 255 letters are the longest value a read returns whole.
    const QString values[] = {"0", "", " lead", "trail ", "\"q\"", "'", "a=b", "[x]", ";c",
                              QString(255, QChar('z')),
                              // a leading zero-width no-break space is text, not a byte order mark
                              QStringLiteral("\uFEFFx"), QStringLiteral("\uFEFF\uFEFF ")};
    // The first start has the entry already, so each write replaces it. The second is empty, so
    // the first write has to create the section and the entry.
    for (const QByteArray& start : {QByteArray("[S]\nA=1\n"), QByteArray()}) {
        QByteArray text = start;
        for (const QString& v : values) {
            // The text is carried over from value to value, so each write must also cope with what
            // the previous one left, such as a quoted or an empty value.
            text = write(text, "S", "A", v);
            EXPECT_EQ(read(text, "S", "A"), v) << v.toStdString();
        }
    }
}

TEST(IniText, UnchangedValueGivesTheSameBytes) {
    const QByteArray text = "\xEF\xBB\xBF; c\r\n[S]\r\n  A = 1 \r\nB=\" x \"\r\n";
    // The names are given in the other case, yet the stored spelling, the blanks around "1" and
    // the CRLF line ends must stay.
    EXPECT_EQ(write(text, "s", "a", "1"), text);
    // The value has blanks at its ends, so writing it adds quotes again, and these must match the
    // ones already stored.
    EXPECT_EQ(write(text, "S", "B", " x "), text);
}

TEST(IniText, MessyFixtureKeepsEverythingButTheEntries) {
    QFile in(QUORVIN_TEST_DATA_DIR "/ini/messy.ini");
    QFile expected(QUORVIN_TEST_DATA_DIR "/ini/messy.after.ini");
    // Opened without the Text flag, so line ends arrive untranslated and the final comparison is
    // byte for byte.
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    QByteArray text = in.readAll();
    EXPECT_EQ(read(text, "Settings", "Top"), "100");
    EXPECT_EQ(read(text, "Settings", "Auto Recover Level1"), "4");
    // The three edits build on each other and only the final text is compared, so the expected
    // fixture must contain all of them.
    text = write(text, "Settings", "Top", "250");
    text = write(text, "Settings", "Start Minimized", "1");
    text = write(text, "windows", "load", "A.EXE");
    EXPECT_EQ(text, expected.readAll());
}

} // namespace
