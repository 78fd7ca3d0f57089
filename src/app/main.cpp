// Start-up: the title, the main window and its settings, the hidden About window, the event loop.
#include "app/app_icon.h"
#include "app/command_line.h"
#include "app/extras.h"
#include "app/free_now.h"
#include "app/history.h"
#include "app/history_mode.h"
#include "app/reclaim_log.h"
#include "app/reclaim_reporter.h"
#include "app/session_end.h"
#include "app/tray_icon.h"
#include "app/window_bus.h"
#include "app/windows.h"
#include "platform/errors.h"
#include "platform/linux/autostart_profile.h"
#include "platform/linux/dbus_notifications.h"
#include "platform/linux/dbus_session_bus.h"
#include "platform/linux/gui/linux_shell.h"
#include "platform/linux/gui/qt_display.h"
#include "platform/linux/gui/qt_error_box.h"
#include "platform/linux/gui/x11_app_title.h"
#include "platform/linux/ini_profiles.h"
#include "platform/linux/kernel_reclaim.h"
#include "platform/linux/linux_bitmaps.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_memory.h"
#include "platform/linux/linux_program.h"
#include "platform/linux/reclaim_log_file.h"
#include "platform/linux/steady_clock.h"
#include "platform/routed_profiles.h"
#include "settings/settings_schema.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QThread>
#include <cstdio>
#include <memory>

using namespace quorvin;

namespace {

void print(std::FILE* to, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), to);
}

// --free-now in this process, without a window.
int freeNowHere(const std::optional<TenthsMB>& amount, ReclaimMethod method) {
    LinuxMemoryManager memory;
    IniProfileService profiles;
    try {
        ReclaimRecord record;
        if (method == ReclaimMethod::Kernel) {
            LinuxKernelReclaimer kernel;
            record = freeNowByKernel(memory, kernel, profiles, amount);
        } else {
            LinuxBitmapFactory bitmaps;
            record = freeNowWithoutWindow(memory, bitmaps, profiles, amount);
        }
        record.trigger = QStringLiteral("command-line");
        LinuxReclaimLogFile log;
        if (!keepInLog(profiles, log, record))
            print(stderr, QStringLiteral("quorvin: the reclaim log could not be written\n"));
        print(stdout, reportLine(record) + QLatin1Char('\n'));
        return 0;
    } catch (const std::exception& e) {
        print(stderr, QString::fromStdString(e.what()) + QLatin1Char('\n'));
        return 1;
    }
}

// --free-now: the running program reclaims when there is one, else this process does, without a
// window; with --method= this process always does, by that method. Prints the report line; a
// refusal is exit code 1.
int freeNow(const std::optional<TenthsMB>& amount, std::optional<ReclaimMethod> method,
            char* programName) {
    int qtArgc = 1;
    char* qtArgv[] = {programName, nullptr};
    const QCoreApplication app(qtArgc, qtArgv);
    if (method)
        return freeNowHere(amount, *method);
    DBusSessionBus bus;
    const BusOutcome asked = bus.freeNowRunning(
        amount ? std::optional(QStringLiteral("%1.%2").arg(amount->whole).arg(amount->tenths))
               : std::nullopt);
    switch (asked.status) {
    case BusOutcome::Status::Ok:
        print(stdout, asked.text + QLatin1Char('\n'));
        return 0;
    case BusOutcome::Status::Failed:
        print(stderr, asked.text + QLatin1Char('\n'));
        return 1;
    case BusOutcome::Status::Invalid:
        print(stderr, usageMessage(asked.text));
        return 2;
    case BusOutcome::Status::NoAnswer:
        print(stderr,
              QStringLiteral("quorvin: the running program did not answer: %1\n").arg(asked.text));
        return 1;
    case BusOutcome::Status::NoProgram:
        break;
    }
    return freeNowHere(amount, ReclaimMethod::Ballast);
}

// Another start owns the program's name on the session bus: ask it to show its window. It may
// still be starting (the name is taken before its window is made), or just ending.
enum class Second { ShownThere, RunHere, NoAnswer };
Second handOver(SessionBus& bus) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        switch (bus.claimName()) {
        case SessionBus::Claim::Owned:
        case SessionBus::Claim::NoBus:
            return Second::RunHere;
        case SessionBus::Claim::HeldByAnother:
            break;
        }
        const BusOutcome shown = bus.showRunning();
        if (shown.status == BusOutcome::Status::Ok)
            return Second::ShownThere;
        if (waited.elapsed() > 10'000)
            return Second::NoAnswer;
        QThread::msleep(100);
    }
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine command = parseCommandLine(arguments);
    switch (command.action) {
    case CommandLine::Action::Usage:
        print(stderr, usageMessage(command.error));
        return 2;
    case CommandLine::Action::Help:
        print(stdout, helpText());
        return 0;
    case CommandLine::Action::Version:
        print(stdout, versionText());
        return 0;
    case CommandLine::Action::FreeNow:
        return freeNow(command.amount, command.method, argv[0]);
    case CommandLine::Action::History: {
        LinuxReclaimLogFile log;
        return historyMode(log, command.json);
    }
    case CommandLine::Action::Run:
        break;
    }

    // The window's placement, stacking and icon name need X11; on a Wayland desktop that is
    // XWayland. A platform the user chose is respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt gets the program's name alone: its own options would mirror or rename the window.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("velto-quorvin"));
    QApplication::setDesktopFileName(QStringLiteral("velto-quorvin"));
    QApplication::setWindowIcon(applicationIcon());

    // One program per desktop session: a second start brings up the first one's window.
    DBusSessionBus sessionBus;
    switch (handOver(sessionBus)) {
    case Second::ShownThere:
        return 0;
    case Second::NoAnswer:
        print(stderr, QStringLiteral("quorvin: the running program did not answer\n"));
        return 1;
    case Second::RunHere:
        break;
    }

    LinuxMemoryManager memory;
    LinuxClock clock;
    QtDisplay display;
    LinuxBitmapFactory bitmaps;
    LinuxProgramInfo program;
    IniProfileService iniFiles;
    AutostartProfileService winIni(program);
    RoutedProfileService profiles(iniFiles);
    profiles.route(kLoginFile, winIni);
    LinuxShell shell;
    QtErrorBox errorBox;
    X11ApplicationTitle title(QStringLiteral("Velto Quorvin 3.x"));
    LinuxKernelReclaimer kernel;
    Platform platform{memory, clock,    display, bitmaps, profiles,
                      shell,  errorBox, title,   program, kernel};
    // The extras' services; they outlive the windows, which the extras belong to.
    DBusNotifications notifications;
    SteadyClock steadyClock;
    LinuxReclaimLogFile reclaimLog;

    Windows windows;
    try {
        windows = makeWindows(platform, [&](TForm1& form) {
            title.attach(&form);
            errorBox.setOwner(&form);
            // Served before start-up runs, so that an error box from it does not leave a second
            // start waiting for an answer.
            sessionBus.serve(*new WindowBus(form, sessionBus)); // owned by the window
        });
    } catch (const Error& e) {
        errorBox.fatal(QString::fromLatin1(e.className()), QString::fromStdString(e.what()));
        return 1;
    } catch (const std::exception& e) {
        errorBox.fatal(QStringLiteral("Exception"), QString::fromStdString(e.what()));
        return 1;
    }

    TForm1* form1 = windows.form1.get();
    const SessionEnd sessionEnd(*form1);
    // The tray is an extra, owned by the window; the window works the same without one.
    auto* tray = new TrayIcon(*form1);
    // The opt-in extras, owned by the window too; all off unless switched on in an earlier run.
    auto* reporter = new ReclaimReporter(
        notifications, steadyClock,
        [tray](const QString& summary, const QString& body) {
            tray->tray()->showMessage(summary, body, QApplication::windowIcon(), 10'000);
        },
        form1);
    QObject::connect(form1, &TForm1::reclaimed, reporter, &ReclaimReporter::add);
    auto* extras = new Extras(*form1, *reporter);
    extras->fillMenu(*tray->menu(), tray->quitAction());
    new History(*form1, *extras, reclaimLog); // owned by the window
    form1->guard([&] { extras->load(); });
    tray->show();
    form1->show();
    QApplication::exec();
    form1->endRun();
    return 0;
}
