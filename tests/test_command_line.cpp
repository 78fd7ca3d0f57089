/*
 * Checks how the program reads its own options and how it reports trouble with them.
 * parseCommandLine turns an argument list into an action with an optional amount, a reclaim
 * method, a JSON flag and an error text, and two tables of cases compare those fields. The error
 * text then goes through usageMessage, whose wording is checked for a refused option. The last
 * test prints to a device that refuses writes and to a temporary file, and checks the exit status
 * that finishOutput gives back.
 */
#include "app/command_line.h"

#include <cstdio>
#include <gtest/gtest.h>

using namespace quorvin;

namespace {

using Action = CommandLine::Action;

// A new option needs rows here for its good forms and its near misses, since anything but the
// exact spellings must end in Usage. An amount is digits with at most one decimal: 12.5 gives
// TenthsMB{12, 5}, while 12.55, 12. and .5 are refused.
TEST(CommandLine, OnlyTheProgramsOwnOptions) {
    struct Case {
        const char* why;
        QStringList arguments;
        Action action;
        // Empty means that no amount was given, which differs from zero: --free-now leaves it
        // empty, --free-now=0 gives TenthsMB{0, 0}.
        std::optional<TenthsMB> amount;
    } const cases[] = {
        {"nothing runs the window", {}, Action::Run, {}},
        {"help", {"--help"}, Action::Help, {}},
        {"version", {"--version"}, Action::Version, {}},
        {"the window's target", {"--free-now"}, Action::FreeNow, {}},
        {"whole megabytes", {"--free-now=12"}, Action::FreeNow, TenthsMB{12, 0}},
        {"one decimal", {"--free-now=12.5"}, Action::FreeNow, TenthsMB{12, 5}},
        {"nothing at all", {"--free-now=0"}, Action::FreeNow, TenthsMB{0, 0}},
        {"the largest whole part",
         {"--free-now=2147483647.9"},
         Action::FreeNow,
         TenthsMB{2147483647, 9}},
        {"Qt's mirroring", {"-reverse"}, Action::Usage, {}},
        {"Qt's title", {"-qwindowtitle", "x"}, Action::Usage, {}},
        {"Qt's platform", {"-platform", "offscreen"}, Action::Usage, {}},
        {"short forms are not GNU's here", {"-h"}, Action::Usage, {}},
        {"no abbreviations", {"--free"}, Action::Usage, {}},
        {"an empty amount", {"--free-now="}, Action::Usage, {}},
        {"two decimals", {"--free-now=12.55"}, Action::Usage, {}},
        {"a point without tenths", {"--free-now=12."}, Action::Usage, {}},
        {"tenths without a whole part", {"--free-now=.5"}, Action::Usage, {}},
        {"a sign", {"--free-now=-1"}, Action::Usage, {}},
        {"a plus", {"--free-now=+1"}, Action::Usage, {}},
        {"a blank", {"--free-now= 1"}, Action::Usage, {}},
        {"a comma", {"--free-now=12,5"}, Action::Usage, {}},
        {"an exponent", {"--free-now=1e3"}, Action::Usage, {}},
        {"past 32 bits", {"--free-now=2147483648"}, Action::Usage, {}},
        {"the amount as a second word", {"--free-now", "12"}, Action::Usage, {}},
        {"two options", {"--help", "--version"}, Action::Usage, {}},
        {"the loop without a window", {"--lean"}, Action::Lean, {}},
        {"lean takes nothing", {"--lean=1"}, Action::Usage, {}},
        {"lean is no method", {"--lean", "--method=kernel"}, Action::Usage, {}},
        {"a stray word", {"file.txt"}, Action::Usage, {}},
        {"an empty word", {""}, Action::Usage, {}},
        {"the logged reclaims", {"--history"}, Action::History, {}},
        {"their raw lines", {"--history", "--json"}, Action::History, {}},
        {"in either order", {"--json", "--history"}, Action::History, {}},
        {"raw lines of nothing", {"--json"}, Action::Usage, {}},
        {"json beside another option", {"--free-now", "--json"}, Action::Usage, {}},
        {"history beside another option", {"--history", "--help"}, Action::Usage, {}},
    };
    for (const auto& c : cases) {
        const CommandLine cl = parseCommandLine(c.arguments);
        EXPECT_EQ(cl.action, c.action) << c.why;
        // Compared for refused lines too, so 12.55 must not leave a half-read 12 behind.
        EXPECT_EQ(cl.amount, c.amount) << c.why;
        EXPECT_EQ(cl.error.isEmpty(), c.action != Action::Usage) << c.why;
        // A refused line must not keep the flag: --json alone is Usage, so json has to be false
        // although the word was there.
        EXPECT_EQ(cl.json, c.arguments.contains("--json") && c.action == Action::History) << c.why;
    }
}

// The method may stand before or after --free-now, but a method without it, an unknown or empty
// name, or a repeated method is refused.
TEST(CommandLine, AMethodGoesWithFreeNowOnly) {
    const std::optional<ReclaimMethod> kernel = ReclaimMethod::Kernel;
    const std::optional<ReclaimMethod> ballast = ReclaimMethod::Ballast;
    struct Case {
        const char* why;
        QStringList arguments;
        Action action;
        std::optional<ReclaimMethod> method;
        std::optional<TenthsMB> amount;
    } const cases[] = {
        {"after", {"--free-now", "--method=kernel"}, Action::FreeNow, kernel, {}},
        {"before, with an amount",
         {"--method=ballast", "--free-now=12.5"},
         Action::FreeNow,
         ballast,
         TenthsMB{12, 5}},
        {"alone", {"--method=kernel"}, Action::Usage, {}, {}},
        {"with another option", {"--help", "--method=kernel"}, Action::Usage, kernel, {}},
        {"an unknown method", {"--free-now", "--method=drop"}, Action::Usage, {}, {}},
        {"an empty method", {"--free-now", "--method="}, Action::Usage, {}, {}},
        {"two methods", {"--method=kernel", "--method=ballast"}, Action::Usage, kernel, {}},
        {"a third word",
         {"--free-now", "--method=kernel", "--method=kernel"},
         Action::Usage,
         {},
         {}},
    };
    for (const auto& c : cases) {
        const CommandLine cl = parseCommandLine(c.arguments);
        EXPECT_EQ(cl.action, c.action) << c.why;
        // For a refused line the test leaves open what method and amount hold; only the action and
        // the error count there.
        if (c.action == Action::FreeNow) {
            EXPECT_EQ(cl.method, c.method) << c.why;
            EXPECT_EQ(cl.amount, c.amount) << c.why;
        }
        EXPECT_EQ(cl.error.isEmpty(), c.action != Action::Usage) << c.why;
    }
    // Both quotes must close around the value alone: an error quoting the whole option,
    // '--method=drop', would not match.
    EXPECT_TRUE(parseCommandLine({"--free-now", "--method=drop"}).error.contains("'drop'"));
    EXPECT_TRUE(helpText().contains("--method=kernel|ballast"));
}

TEST(CommandLine, UsageSaysWhatWasWrong) {
    const QString m = usageMessage(parseCommandLine({"-reverse"}).error);
    EXPECT_TRUE(m.startsWith("quorvin: unrecognized option '-reverse'\n")) << m.toStdString();
    EXPECT_TRUE(m.contains("Usage: quorvin [--free-now[=MB] [--method=kernel|ballast] | --lean]"))
        << m.toStdString();
    EXPECT_TRUE(parseCommandLine({"--free-now=1.55"}).error.contains("'1.55'"));
}

// stdio may keep the text in its buffer, so print can seem to succeed and the failure shows only
// once finishOutput has the text written out. /dev/full fails such writes with ENOSPC, which gives
// the message read back below.
TEST(CommandLineOutput, WhatCouldNotBeWrittenIsAnError) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::FILE* err = std::tmpfile();
    print(full, helpText());
    EXPECT_EQ(finishOutput(full, err, 0), 1);
    std::fclose(full);
    // A stream open for both must be repositioned between writing and reading; this also returns
    // to the start of the message.
    std::rewind(err);
    char line[200] = {};
    ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
    EXPECT_STREQ(line, "quorvin: write error: No space left on device\n");

    // Written, the status stays as it was.
    std::FILE* fine = std::tmpfile();
    print(fine, versionText());
    EXPECT_EQ(finishOutput(fine, err, 0), 0);
    // The same stream is used again and closed by the test afterwards, so finishOutput must leave
    // it open. A status of 2 has to survive a good write.
    EXPECT_EQ(finishOutput(fine, err, 2), 2);
    std::fclose(fine);
    std::fclose(err);
}

} // namespace
