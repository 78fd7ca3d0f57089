#pragma once
// The program's own command line. Qt's options (-reverse, -platform, -qwindowtitle ...) are not
// among them: the program hands Qt none of its arguments, so none can change the window.
#include <QString>
#include <QStringList>

namespace quorvin {

struct CommandLine {
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Run;
    QString error; // what was wrong, for Usage
};

// The arguments after the program's name. At most one option; anything unknown, an argument
// that is not an option, or a second option asks for the usage message.
CommandLine parseCommandLine(const QStringList& arguments);

// "quorvin: <error>" with the synopsis and a pointer to --help: for stderr.
QString usageMessage(const QString& error);
// The options and what they do: for stdout.
QString helpText();
// "quorvin (velto-quorvin) <version>": for stdout.
QString versionText();

} // namespace quorvin
