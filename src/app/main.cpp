// Start-up: the title, the main window and its settings, the hidden About window, the event loop.
#include "app/app_icon.h"
#include "app/session_end.h"
#include "app/tray_icon.h"
#include "app/windows.h"
#include "platform/errors.h"
#include "platform/linux/autostart_profile.h"
#include "platform/linux/gui/linux_shell.h"
#include "platform/linux/gui/qt_display.h"
#include "platform/linux/gui/qt_error_box.h"
#include "platform/linux/gui/x11_app_title.h"
#include "platform/linux/ini_profiles.h"
#include "platform/linux/linux_bitmaps.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_memory.h"
#include "platform/linux/linux_program.h"
#include "platform/routed_profiles.h"

#include <QApplication>

using namespace quorvin;

int main(int argc, char** argv) {
    // The window's placement, stacking and icon name need X11; on a Wayland desktop that is
    // XWayland. A platform the user chose is respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velto-quorvin"));
    QApplication::setDesktopFileName(QStringLiteral("velto-quorvin"));
    QApplication::setWindowIcon(applicationIcon());

    LinuxMemoryManager memory;
    LinuxClock clock;
    QtDisplay display;
    LinuxBitmapFactory bitmaps;
    LinuxProgramInfo program;
    IniProfileService iniFiles;
    AutostartProfileService winIni(program);
    RoutedProfileService profiles(iniFiles);
    profiles.route(QStringLiteral("win.ini"), winIni);
    LinuxShell shell;
    QtErrorBox errorBox;
    X11ApplicationTitle title(QStringLiteral("Velto Quorvin 3.x"));
    Platform platform{memory, clock, display, bitmaps, profiles, shell, errorBox, title, program};

    Windows windows;
    try {
        windows = makeWindows(platform, [&](TForm1& form) { title.attach(&form); });
    } catch (const Error& e) {
        errorBox.fatal(QString::fromLatin1(e.className()), QString::fromStdString(e.what()));
        return 1;
    } catch (const std::exception& e) {
        errorBox.fatal(QStringLiteral("Exception"), QString::fromStdString(e.what()));
        return 1;
    }

    TForm1& form1 = *windows.form1;
    const SessionEnd sessionEnd(form1);
    // The tray is an extra, owned by the window; the window works the same without one.
    (new TrayIcon(form1))->show();
    form1.show();
    QApplication::exec();
    form1.endRun();
    return 0;
}
