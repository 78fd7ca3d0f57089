/*
 * Checks how a program path is written into the Exec key of a desktop entry and how it is read
 * back out. quoteExecProgram and execProgram are tested as inverses over one table; execProgram is
 * also tried on command lines it did not produce. parseDesktopEntry and autostartProgram are then
 * run in turn, to decide whether an entry would start a program and which.
 */
#include "platform/linux/desktop_entry.h"

#include <gtest/gtest.h>

using namespace quorvin;

namespace {

struct QuoteCase {
    const char* why;
    const char* path;
    const char* exec; // as written behind "Exec="
};

// Two layers of escaping add up here. Quoting puts a backslash before a double quote, dollar,
// backquote or backslash, and the string layer then doubles each backslash: a lone backslash
// becomes two, then four, and $ ends up behind two. A line break meets only the string layer and
// becomes one backslash and n. Percent is doubled with or without quotes, since a single one
// starts a field code.
const QuoteCase kQuoteCases[] = {
    {"a plain path stays bare", "/usr/bin/quorvin", "/usr/bin/quorvin"},
    {"a blank needs quotes", "/opt/my apps/quorvin", "\"/opt/my apps/quorvin\""},
    {"a percent is doubled, bare", "/opt/50%/quorvin", "/opt/50%%/quorvin"},
    {"a percent is doubled, quoted", "/a b/50%/q", "\"/a b/50%%/q\""},
    {"a double quote is escaped, then the backslash as a string", "/a\"b/q", "\"/a\\\\\"b/q\""},
    {"a dollar cannot expand", "/a$HOME/q", "\"/a\\\\$HOME/q\""},
    {"a backquote cannot run anything", "/a`id`/q", "\"/a\\\\`id\\\\`/q\""},
    {"a backslash takes four", "/a\\b/q", "\"/a\\\\\\\\b/q\""},
    {"a semicolon and ampersand are only characters", "/a;b&c/q", "\"/a;b&c/q\""},
    {"a single quote is quoted in double quotes", "/it's/q", "\"/it's/q\""},
    {"a line break is escaped as a string", "/a\nb/q", "\"/a\\nb/q\""},
    {"a tilde at the start is not home", "~/q", "\"~/q\""},
    {"letters beyond ASCII stay as they are", "/opt/Grüße/q", "/opt/Grüße/q"},
};

TEST(DesktopEntryExec, QuotingTable) {
    for (const auto& c : kQuoteCases)
        EXPECT_EQ(quoteExecProgram(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.why;
}

TEST(DesktopEntryExec, QuotedPathsReadBackExactly) {
    for (const auto& c : kQuoteCases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(execProgram(quoteExecProgram(path)), path) << c.why;
        // Arguments behind the program do not change which program it is.
        EXPECT_EQ(execProgram(quoteExecProgram(path) + QStringLiteral(" --x %U")), path) << c.why;
    }
}

TEST(DesktopEntryExec, FirstWordOfWhatOthersWrite) {
    // The string layer is undone before the words are split, so a leading \s turns into a blank
    // and is skipped. Empty quotes, an open quote and a lone field code name no program.
    const struct {
        const char* exec;
        std::optional<const char*> program;
    } cases[] = {
        {"firefox %u", "firefox"},
        {"  /usr/bin/tool --flag", "/usr/bin/tool"},
        {"\\s/usr/bin/tool", "/usr/bin/tool"},
        {"\"/opt/x y/run\" -a", "/opt/x y/run"},
        {"env FOO=1 bar", "env"},
        {"\"/opt/unterminated", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\"\"", std::nullopt},
        {"%U", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = execProgram(QString::fromUtf8(c.exec));
        // An empty optional must not be dereferenced, so the refused rows are compared in a branch
        // of their own.
        if (c.program)
            EXPECT_EQ(got, std::optional<QString>(QString::fromUtf8(*c.program))) << c.exec;
        else
            EXPECT_EQ(got, std::nullopt) << c.exec;
    }
}

TEST(DesktopEntryParse, KeysOfTheMainGroupOnly) {
    const auto e = parseDesktopEntry("# comment\n"
                                     "[Desktop Entry]\r\n"
                                     "Name=Tool\n"
                                     "Exec[de]=/wrong\n"
                                     "Exec =  /usr/bin/tool --a \r\n"
                                     "Exec=/second\n"
                                     "[Desktop Action new]\n"
                                     "Hidden=true\n"
                                     "Exec=/action\n");
    // The first plain Exec wins over the localized one before it and over the second after it. The
    // carriage return is dropped from its end, but the blank in front of that stays.
    EXPECT_EQ(e.exec, QStringLiteral("/usr/bin/tool --a "));
    // Hidden=true stands under the action group, so it must not leak into the main one.
    EXPECT_FALSE(e.hidden);
    EXPECT_TRUE(e.autostartEnabled);
    EXPECT_EQ(autostartProgram(e), QStringLiteral("/usr/bin/tool"));
}

TEST(DesktopEntryParse, WhatTheDesktopWouldNotStart) {
    // An entry starts something only with an Exec in the main group and neither Hidden=true nor
    // X-GNOME-Autostart-enabled=false; leaving both switches out counts as enabled.
    const struct {
        const char* text;
        bool starts;
    } cases[] = {
        {"[Desktop Entry]\nExec=/a\n", true},
        {"[Desktop Entry]\nExec=/a\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=/a\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=/a\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nExec=/a\nX-GNOME-Autostart-enabled=true\n", true},
        {"[Desktop Entry]\nName=No command\n", false},
        {"Exec=/outside/any/group\n", false},
        {"[Other]\nExec=/a\n", false},
        {"\x01\x02 not an entry at all", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(autostartProgram(parseDesktopEntry(c.text)).has_value(), c.starts) << c.text;
}

} // namespace
