#include "app/command_line.h"

namespace quorvin {

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine cl;
    if (arguments.isEmpty())
        return cl;
    cl.action = CommandLine::Action::Usage;
    if (arguments.size() > 1) {
        cl.error = QStringLiteral("too many arguments");
        return cl;
    }
    const QString& a = arguments.front();
    if (a == QLatin1String("--help")) {
        cl.action = CommandLine::Action::Help;
    } else if (a == QLatin1String("--version")) {
        cl.action = CommandLine::Action::Version;
    } else if (a.startsWith(QLatin1Char('-'))) {
        cl.error = QStringLiteral("unrecognized option '%1'").arg(a);
    } else {
        cl.error = QStringLiteral("unexpected argument '%1'").arg(a);
    }
    return cl;
}

QString usageMessage(const QString& error) {
    return QStringLiteral("quorvin: %1\n"
                          "Usage: quorvin\n"
                          "Try 'quorvin --help' for more information.\n")
        .arg(error);
}

QString helpText() {
    return QStringLiteral("Usage: quorvin [OPTION]\n"
                          "Watch available memory and free memory on demand.\n"
                          "Without an option, open the window.\n"
                          "\n"
                          "      --help           display this help and exit\n"
                          "      --version        output version information and exit\n"
                          "\n"
                          "Exit status: 0 if all went well, 2 for a wrong command line.\n");
}

QString versionText() {
    return QStringLiteral("quorvin (velto-quorvin) " QUORVIN_VERSION "\n");
}

} // namespace quorvin
