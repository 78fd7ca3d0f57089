/*
 * Turns the arguments into one CommandLine value and builds the texts for the terminal. Parsing
 * prints nothing: a wrong command line comes back as the action Usage with its reason in error,
 * which usageMessage can wrap in the synopsis. Output goes through print, which ignores write
 * failures, so finishOutput has to come after the last print to notice them and settle the exit
 * status.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cstring>
#include <limits>

namespace quorvin {

namespace {

const QString kFreeNow = QStringLiteral("--free-now");
const QString kMethod = QStringLiteral("--method=");

// Compares with ASCII '0' to '9' because QChar::isDigit would also take digits of other scripts.
// An empty view fails, which is what turns away "", "12." and ".5" in parseAmountMB.
bool allDigits(QStringView s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

std::optional<TenthsMB> parseAmountMB(const QString& text) {
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QStringView whole = point < 0 ? QStringView(text) : QStringView(text).left(point);
    const QStringView tenths = point < 0 ? QStringView() : QStringView(text).mid(point + 1);
    // The split is at the first point, so "1.2.3" leaves "2.3" as tenths and fails on its size.
    // Without a point the tenths are not checked and count as 0.
    if (!allDigits(whole) || (point >= 0 && (tenths.size() != 1 || !allDigits(tenths))))
        return std::nullopt;
    bool ok = false;
    const qlonglong value = whole.toLongLong(&ok);
    // ok is false when the digits overflow 64 bits. No sign can get this far, so the upper bound
    // is enough: 2147483647 passes, 2147483648 does not.
    if (!ok || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return TenthsMB{value, point < 0 ? 0 : tenths.front().digitValue()};
}

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine cl;
    if (arguments.isEmpty())
        return cl;
    // From here on Usage is the default: a branch that only sets error needs no action of its own.
    cl.action = CommandLine::Action::Usage;
    QStringList rest = arguments;
    // With exactly two arguments, finding both names means one of each, in either order.
    // "--history --history" fails this test and ends as too many arguments.
    if (rest.size() == 2 && rest.contains(QStringLiteral("--history")) &&
        rest.contains(QStringLiteral("--json"))) {
        cl.action = CommandLine::Action::History;
        cl.json = true;
        return cl;
    }
    // --method= goes with --free-now alone, before or after it.
    if (rest.size() == 2) {
        // Picks the index to examine; the next line still checks it, since neither argument may be
        // a method. After the removal the other argument is parsed as if it stood alone.
        const qsizetype at = rest.front().startsWith(kMethod) ? 0 : 1;
        if (rest[at].startsWith(kMethod)) {
            const QString name = rest[at].mid(kMethod.size());
            cl.method = parseReclaimMethod(name);
            if (!cl.method) {
                cl.error = QStringLiteral("invalid method '%1' (kernel or ballast)").arg(name);
                return cl;
            }
            rest.removeAt(at);
        }
    }
    // Past this check rest holds exactly one argument, which front() relies on.
    if (rest.size() > 1) {
        cl.error = QStringLiteral("too many arguments");
        return cl;
    }
    const QString& a = rest.front();
    if (a == QLatin1String("--help")) {
        cl.action = CommandLine::Action::Help;
    } else if (a == QLatin1String("--version")) {
        cl.action = CommandLine::Action::Version;
    } else if (a == QLatin1String("--history")) {
        cl.action = CommandLine::Action::History;
    } else if (a == QLatin1String("--json")) {
        cl.error = QStringLiteral("--json goes with --history");
    } else if (a == QLatin1String("--lean")) {
        cl.action = CommandLine::Action::Lean;
    } else if (a == kFreeNow) {
        cl.action = CommandLine::Action::FreeNow;
    } else if (a.startsWith(kFreeNow + QLatin1Char('='))) {
        // The 1 skips the '='. "--free-now=" gives an empty amount, which is refused, not treated
        // as a plain --free-now.
        cl.amount = parseAmountMB(a.mid(kFreeNow.size() + 1));
        if (cl.amount)
            cl.action = CommandLine::Action::FreeNow;
        else
            cl.error = QStringLiteral("invalid amount '%1' (megabytes such as 12 or 12.5)")
                           .arg(a.mid(kFreeNow.size() + 1));
    } else if (a.startsWith(kMethod)) {
        // Reached by a lone --method=, whose name is not parsed, or by the second of two:
        // "--method=kernel --method=ballast" removes the first and leaves the other here.
        cl.error = QStringLiteral("--method goes with --free-now");
    } else if (a.startsWith(QLatin1Char('-'))) {
        cl.error = QStringLiteral("unrecognized option '%1'").arg(a);
    } else {
        cl.error = QStringLiteral("unexpected argument '%1'").arg(a);
    }
    // Catches a valid method beside another option: "--method=kernel --help" had become Help and
    // goes back to Usage. An error already set, such as an invalid amount, is more precise and is
    // kept.
    if (cl.method && cl.action != CommandLine::Action::FreeNow) {
        cl.action = CommandLine::Action::Usage;
        if (cl.error.isEmpty())
            cl.error = QStringLiteral("--method goes with --free-now");
    }
    return cl;
}

QString usageMessage(const QString& error) {
    return QStringLiteral("quorvin: %1\n"
                          "Usage: quorvin [--free-now[=MB] [--method=kernel|ballast] | --lean]\n"
                          "       quorvin --history [--json]\n"
                          "Try 'quorvin --help' for more information.\n")
        .arg(error);
}

QString helpText() {
    return QStringLiteral(
        "Usage: quorvin [OPTION]\n"
        "Watch available memory and free memory on demand.\n"
        "Without an option, open the window, or bring up the one already running.\n"
        "\n"
        "      --free-now[=MB]  free memory now and print what it did: the running\n"
        "                       program reclaims its Target Free RAM, or MB megabytes\n"
        "                       (such as 12 or 12.5); with none running, this command\n"
        "                       reclaims by itself, without a window; either way by\n"
        "                       the stored \"Reclaim by\" and \"Cache only\"; a running\n"
        "                       program that leaves a question unanswered for 5 s,\n"
        "                       also while it reclaims, is given up\n"
        "      --method=kernel|ballast  with --free-now: this command reclaims by\n"
        "                       itself, asking the kernel to reclaim the session's\n"
        "                       memory, or occupying memory (the ballast)\n"
        "      --history        print the logged reclaims, oldest first: local time,\n"
        "                       trigger and report line (the log is kept when\n"
        "                       \"Keep a reclaim log\" is on)\n"
        "      --json           with --history: the log's own lines, one JSON object\n"
        "                       each\n"
        "      --lean           keep the session lean without a window: give the\n"
        "                       session's cold memory back to the kernel in small\n"
        "                       steps while it causes no stall; a line a minute of\n"
        "                       what it gave back; ends on SIGTERM or SIGINT\n"
        "      --help           display this help and exit\n"
        "      --version        output version information and exit\n"
        "\n"
        "Exit status: 0 if all went well (with --free-now: all that was asked came\n"
        "back), 1 if the memory could not be freed (with --free-now: nothing came\n"
        "back, or it failed), the running program did not answer or the output could\n"
        "not be written, 2 for a wrong command line, 3 with --free-now if only a part\n"
        "of what was asked came back.\n");
}

QString versionText() {
    return QStringLiteral("quorvin (velto-quorvin) " QUORVIN_VERSION "\n");
}

void print(std::FILE* to, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), to);
}

QString errorLine(const QString& message) {
    // simplified() trims the ends and turns each run of whitespace, line breaks included, into one
    // space, so a message of several lines stays on one.
    QString line = message.simplified();
    return QStringLiteral("quorvin: %1\n").arg(line);
}

int finishOutput(std::FILE* out, std::FILE* err, int status) {
    // Cleared so that a leftover value from an earlier call is not reported as the reason. If the
    // flush succeeds but an earlier write had marked the stream, errno stays 0 and the general
    // text below is used.
    errno = 0;
    if (std::fflush(out) == 0 && !std::ferror(out))
        return status;
    const QString why = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                   : QStringLiteral("Input/output error");
    print(err, errorLine(QStringLiteral("write error: %1").arg(why)));
    return 1;
}

} // namespace quorvin
