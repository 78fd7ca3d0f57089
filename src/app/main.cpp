// Start-up: the command line's modes, or the window, handed over to a running program first.
#include "app/app_icon.h"
#include "app/command_line.h"
#include "app/extras.h"
#include "app/free_now.h"
#include "app/history_mode.h"
#include "app/lean_mode.h"
#include "app/reclaim_log.h"
#include "app/session_end.h"
#include "app/single_instance.h"
#include "app/tray_icon.h"
#include "app/windows.h"
#include "platform/errors.h"
#include "platform/linux/bus_address.h"
#include "platform/linux/closed_pipes.h"
#include "platform/linux/dbus_session_bus.h"
#include "platform/linux/flock_lock.h"
#include "platform/linux/gui/display_probe.h"
#include "platform/linux/gui/linux_platform.h"
#include "platform/linux/ini_profiles.h"
#include "platform/linux/interruptible.h"
#include "platform/linux/kernel_reclaim.h"
#include "platform/linux/linux_bitmaps.h"
#include "platform/linux/linux_memory.h"
#include "platform/linux/reclaim_log_file.h"
#include "platform/linux/session_pressure.h"
#include "platform/linux/steady_clock.h"
#include "settings/settings_schema.h"

#include <QApplication>
#include <QThread>
#include <cstdio>

using namespace quorvin;

namespace {

// --free-now on this machine's services.
int runFreeNow(const CommandLine& command, char* programName) {
    std::optional<QByteArray> busAddress;
    if (!command.method)
        busAddress = settleSessionBus();
    int qtArgc = 1;
    char* qtArgv[] = {programName, nullptr};
    const QCoreApplication app(qtArgc, qtArgv);
    // By the method given, else by the stored one, with the stored "Cache only" either way.
    const auto reclaimHere = [&command](std::optional<ReclaimMethod> by) {
        LinuxMemoryManager memory;
        IniProfileService profiles;
        LinuxKernelReclaimer kernel;
        const ReclaimChoice stored = storedReclaimChoice(profiles, kernel);
        ReclaimRecord record;
        if (by.value_or(stored.method) == ReclaimMethod::Kernel) {
            // Ctrl-C ends the kernel's work, not this command: it still says what it took.
            const Interruptible interruptible;
            record = freeNowByKernel(memory, kernel, profiles, command.amount, stored.cacheOnly,
                                     sleepMillis);
        } else {
            LinuxBitmapFactory bitmaps;
            record = freeNowWithoutWindow(memory, bitmaps, profiles, command.amount);
        }
        record.trigger = QStringLiteral("command-line");
        LinuxReclaimLogFile log;
        if (!keepInLog(profiles, log, record))
            print(stderr, errorLine(QStringLiteral("the reclaim log could not be written")));
        setPressure(record, LinuxSessionPressure(kernel.managerFolder().value_or("")).pressure());
        return record;
    };
    // With a method of its own nothing is asked of the bus.
    std::optional<DBusSessionBus> bus;
    if (!command.method)
        bus.emplace(busAddress);
    return freeNowCommand(bus ? &*bus : nullptr, command.amount, command.method, reclaimHere,
                          stdout, stderr);
}

// What the loop that keeps the session lean talks to on this system.
std::optional<LeanServices> linuxLeanServices(std::string& whyNot) {
    auto kernel = std::make_unique<LinuxKernelReclaimer>();
    const std::optional<std::string> folder = kernel->managerFolder();
    if (!folder) {
        whyNot = kernel->state().whyNot;
        return std::nullopt;
    }
    auto pressure = std::make_unique<LinuxSessionPressure>(*folder);
    auto watch = std::make_unique<LinuxPressureWatch>(std::initializer_list<std::string>{
        *folder + "/memory.pressure", pressure->systemPressureFile()});
    return LeanServices{std::move(kernel), std::move(pressure), std::move(watch),
                        std::make_unique<SteadyClock>()};
}

// --lean: the loop without a window.
int runLeanMode() {
    FlockLock lock(FlockLock::leanLockPath());
    SessionLeaner leaner(linuxLeanServices, lock);
    IniProfileService profiles;
    LinuxReclaimLogFile log;
    return runLean(leaner, profiles, log);
}

// One program per desktop session: a second start brings up the first one's window. Returns
// the exit status when this start is to end here.
std::optional<int> handedOver(DBusSessionBus& bus, bool canShowBox) {
    SteadyClock clock;
    const HandOver outcome =
        handOver(bus, clock, [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); });
    switch (outcome) {
    case HandOver::ShownThere:
        return 0;
    case HandOver::NoAnswer:
    case HandOver::Closing: {
        const QString text =
            outcome == HandOver::Closing
                ? QStringLiteral("Velto Quorvin is closing but has not ended yet (it may wait "
                                 "for its error box to be closed); start it again once it has.")
                : QStringLiteral("Velto Quorvin is already running but does not answer.");
        print(stderr, errorLine(text));
        if (canShowBox) {
            QtErrorBox box;
            box.show(QStringLiteral("Velto Quorvin 3.x"), text);
        }
        return 1;
    }
    case HandOver::RunHere:
        break;
    }
    return std::nullopt;
}

// With no display the toolkit would abort; a running program can still be asked to show its
// window on the display it has.
int withoutDisplay(char* programName, const std::optional<QByteArray>& busAddress) {
    int qtArgc = 1;
    char* qtArgv[] = {programName, nullptr};
    const QCoreApplication app(qtArgc, qtArgv);
    DBusSessionBus bus(busAddress);
    if (const std::optional<int> status = handedOver(bus, false))
        return *status;
    print(stderr,
          errorLine(
              QStringLiteral("cannot open the display '%1'").arg(qEnvironmentVariable("DISPLAY"))));
    return 1;
}

// --history on this user's log.
int runHistory(bool json) {
    LinuxReclaimLogFile log;
    return historyMode(log, json);
}

int runWindow(char* programName) {
    const std::optional<QByteArray> busAddress = settleSessionBus();
    preferX11Platform();
    if (!displayReachable())
        return withoutDisplay(programName, busAddress);
    // Qt gets the program's name alone: its own options would mirror or rename the window.
    int qtArgc = 1;
    char* qtArgv[] = {programName, nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("velto-quorvin"));
    QApplication::setDesktopFileName(QStringLiteral("velto-quorvin"));
    QApplication::setWindowIcon(applicationIcon());

    DBusSessionBus sessionBus(busAddress);
    if (const std::optional<int> status = handedOver(sessionBus, true))
        return *status;

    LinuxPlatform services(kLoginFile);
    // The loop that keeps the session lean, switched by the extras; a report every few seconds
    // keeps the window's pressure figures fresh while it runs.
    FlockLock leanLock(FlockLock::leanLockPath());
    SessionLeaner leaner(linuxLeanServices, leanLock, 5'000'000);
    Windows windows;
    try {
        windows = makeProgram(services.platform,
                              {sessionBus,
                               services.notifications,
                               services.steadyClock,
                               {},
                               &leaner,
                               &services.reclaimLog},
                              [&](TForm1& form) { services.attach(form); });
    } catch (const Error& e) {
        services.errorBox.fatal(QString::fromLatin1(e.className()),
                                QString::fromStdString(e.what()));
        return 1;
    } catch (const std::exception& e) {
        services.errorBox.fatal(QStringLiteral("Exception"), QString::fromStdString(e.what()));
        return 1;
    }
    TForm1* form1 = windows.form1.get();
    const SessionEnd sessionEnd(*form1);
    windows.tray->show();
    form1->show();
    QApplication::exec();
    leaner.stop();
    // The loop's last report was handed to the extras after the event loop ended; it still goes
    // to the history and the log.
    if (windows.extras)
        QCoreApplication::sendPostedEvents(windows.extras, QEvent::MetaCall);
    form1->endRun();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Output into a pipe that was closed is a write error of the mode that wrote it; the window
    // never ends of it.
    failWritesToClosedPipes();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine command = parseCommandLine(arguments);
    // Each mode of the command line is one case here, its work in a file of its own.
    switch (command.action) {
    case CommandLine::Action::Usage:
        print(stderr, usageMessage(command.error));
        return 2;
    case CommandLine::Action::Help:
        print(stdout, helpText());
        return finishOutput(stdout, stderr, 0);
    case CommandLine::Action::Version:
        print(stdout, versionText());
        return finishOutput(stdout, stderr, 0);
    case CommandLine::Action::FreeNow:
        return finishOutput(stdout, stderr, runFreeNow(command, argv[0]));
    case CommandLine::Action::History:
        return finishOutput(stdout, stderr, runHistory(command.json));
    case CommandLine::Action::Lean:
        return finishOutput(stdout, stderr, runLeanMode());
    case CommandLine::Action::Run:
        break;
    }
    return runWindow(argv[0]);
}
