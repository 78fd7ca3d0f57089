#pragma once
// The program's own command line. Qt's options (-reverse, -platform, -qwindowtitle ...) are not
// among them: the program hands Qt none of its arguments, so none can change the window.
#include "memory/reclaim_record.h"
#include "settings/amounts.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace quorvin {

// "12" or "12.5": decimal digits, then at most a point and one digit; the whole megabytes must
// fit a signed 32-bit integer as the window's amounts do, so both parts pass to the reclaim as they
// are. Nothing for any other text (signs, blanks, "12.", ".5", "12.55", "1e3").
std::optional<TenthsMB> parseAmountMB(const QString& text);

struct CommandLine {
    enum class Action { Run, Help, Version, FreeNow, Lean, History, Usage };
    Action action = Action::Run;
    std::optional<TenthsMB> amount;      // --free-now=MB
    std::optional<ReclaimMethod> method; // --method=, only beside --free-now
    bool json = false;                   // --json, only beside --history
    QString error;                       // what was wrong, for Usage
};

// The arguments after the program's name. At most one option, or --free-now[=MB] with
// --method=kernel|ballast in either order, or --history with --json in either order; anything
// unknown, an argument that is not an option, or another second option asks for the usage message.
CommandLine parseCommandLine(const QStringList& arguments);

// "quorvin: <error>" with the synopsis and a pointer to --help: for stderr.
QString usageMessage(const QString& error);
// The options and what they do: for stdout.
QString helpText();
// "quorvin (velto-quorvin) <version>": for stdout.
QString versionText();

// Writes the text in the locale's encoding.
void print(std::FILE* to, const QString& text);
// A runtime error for stderr: "quorvin: <message>", on one line.
QString errorLine(const QString& message);
// The end of a command's output: what could not be written to out (a full disk, a closed pipe)
// is an error, reported on err as "quorvin: write error: ...", and makes the status 1.
int finishOutput(std::FILE* out, std::FILE* err, int status);

} // namespace quorvin
