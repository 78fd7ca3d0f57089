/*
 * Checks how a path is added to and removed from a comma-separated load list. Table walks kCases,
 * turns the shorthand of each row into real list text with L, and calls addToLoadList or
 * removeFromLoadList with the path P. Both give no value when the list needs no rewriting, which
 * differs from giving an empty list. The other two tests take paths the table does not use: one
 * with a comma inside it, and an empty one.
 */
#include "platform/load_list.h"

#include <gtest/gtest.h>

using namespace quorvin;

namespace {

// Wholly upper case, so its lower-case copy p differs from it by case alone. p is built from P at
// start-up and must stay below it.
const QString P = QStringLiteral("/OPT/VELTO/QUORVIN");
const QString p = P.toLower();

// Both replacements match case, and P holds no small p, so the second leaves alone the path put in
// by the first. A capital P inside a word such as HELPER grows too, alike in before and after.
QString L(const char* text) {
    QString s = QString::fromUtf8(text);
    s.replace(QStringLiteral("P"), P);
    s.replace(QStringLiteral("p"), p);
    return s;
}

struct ListCase {
    const char* why;
    bool on;
    const char* before;
    std::optional<const char*> after; // nothing: nothing is to be written
};

const ListCase kCases[] = {
    {"adding to an empty list gives the path alone", true, "", "P"},
    {"adding behind one item uses comma and blank", true, "A.EXE", "A.EXE, P"},
    {"adding keeps the list's own separators", true, "A.EXE,B.EXE", "A.EXE,B.EXE, P"},
    {"adding when present writes nothing", true, "A.EXE, P", std::nullopt},
    {"adding when present with blanks around writes nothing", true, "A.EXE ,  P  ,B", std::nullopt},
    {"the search is case-sensitive", true, "p", "p, P"},
    {"removing the only item gives the empty list", false, "P", ""},
    {"removing the first item keeps the blank behind its comma", false, "P, B.EXE", " B.EXE"},
    {"removing the last item", false, "A.EXE, P", "A.EXE"},
    {"removing the last item without blank", false, "A.EXE,P", "A.EXE"},
    {"removing a middle item keeps the comma-blank style", false, "A.EXE, P, B.EXE",
     "A.EXE, B.EXE"},
    {"removing a middle item keeps the bare-comma style", false, "A.EXE,P,B.EXE", "A.EXE,B.EXE"},
    {"removing among four", false, "A.EXE, B.EXE, P, D.EXE", "A.EXE, B.EXE, D.EXE"},
    {"only the first occurrence goes", false, "P, P", " P"},
    {"removing when absent writes nothing", false, "A.EXE", std::nullopt},
    {"removing is case-sensitive", false, "p", std::nullopt},
    {"removing from an empty list writes nothing", false, "", std::nullopt},
    {"blanks around the path go, those in front of the comma before it stay", false,
     "A.EXE ,  P  , B.EXE", "A.EXE , B.EXE"},
    // Regression: a plain text search found the path inside another program's longer path, so
    // ticking the box wrote nothing and unticking it cut the other program out of the list.
    {"a longer path holding ours does not count when adding", true, "P-HELPER", "P-HELPER, P"},
    {"a longer path holding ours is left alone when removing", false, "A.EXE, P-HELPER",
     std::nullopt},
    {"an item that only ends in our path is not ours", false, "/X P", std::nullopt},
    {"the whole item is found behind a partial match", false, "P-HELPER, P", "P-HELPER"},
};

TEST(LoadList, Table) {
    for (const auto& c : kCases) {
        // The path passed is P in each row, so a small p in a row stands for an item that differs
        // by case only.
        const auto got = c.on ? addToLoadList(L(c.before), P) : removeFromLoadList(L(c.before), P);
        if (c.after)
            EXPECT_EQ(got, std::optional<QString>(L(*c.after))) << c.why;
        else
            EXPECT_EQ(got, std::nullopt) << c.why;
    }
}

TEST(LoadList, PathsHoldingCommas) {
    const QString path = QStringLiteral("/home/u/a,b/quorvin");
    EXPECT_EQ(addToLoadList(QStringLiteral("/usr/bin/x"), path), "/usr/bin/x, " + path);
    // The comma inside the path must not split it: the item is recognised whole, so nothing is
    // added.
    EXPECT_EQ(addToLoadList("/usr/bin/x, " + path, path), std::nullopt);
    EXPECT_EQ(removeFromLoadList("/usr/bin/x, " + path + ", /usr/bin/y", path),
              QStringLiteral("/usr/bin/x, /usr/bin/y"));
    // "a" and "b/quorvin" as two items are not the path.
    EXPECT_EQ(findLoadListItem(QStringLiteral("/home/u/a, b/quorvin"), path), -1);
}

TEST(LoadList, AnEmptyPathIsNeverAddedOrFound) {
    EXPECT_EQ(addToLoadList(QStringLiteral("A.EXE"), QString()), std::nullopt);
    // The blank item between the two commas must not pass for the empty path.
    EXPECT_EQ(removeFromLoadList(QStringLiteral("A.EXE, , B"), QString()), std::nullopt);
}

} // namespace
