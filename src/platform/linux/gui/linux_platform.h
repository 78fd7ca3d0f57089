#pragma once
// Every Linux service the running program uses, in one owner: the windows' platform and the
// services of the parts around them. Made once the application object exists; it outlives the
// windows.
#include "platform/linux/autostart_profile.h"
#include "platform/linux/dbus_notifications.h"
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
#include "platform/linux/session_pressure.h"
#include "platform/linux/steady_clock.h"
#include "platform/platform.h"
#include "platform/routed_profiles.h"

#include <QWidget>

namespace quorvin {

class LinuxPlatform {
public:
    // Profiles by the name loginFile are the login list (the autostart entry).
    explicit LinuxPlatform(const QString& loginFile);
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    // The main window, once made: the title is its icon name, the error boxes belong to it.
    void attach(QWidget& mainWindow);

    LinuxMemoryManager memory;
    LinuxClock clock;
    QtDisplay display;
    LinuxBitmapFactory bitmaps;
    LinuxProgramInfo program;
    IniProfileService iniFiles;
    AutostartProfileService winIni{program};
    RoutedProfileService profiles{iniFiles};
    LinuxShell shell;
    QtErrorBox errorBox;
    X11ApplicationTitle title{QStringLiteral("Velto Quorvin 3.x")};
    LinuxKernelReclaimer kernel;
    // The session's pressure figures for the records of reclaims.
    LinuxSessionPressure pressure{kernel.managerFolder().value_or("")};
    Platform platform{memory,   clock, display, bitmaps, profiles, shell,
                      errorBox, title, program, kernel,  &pressure};
    // The services of the extras.
    DBusNotifications notifications;
    SteadyClock steadyClock;
    LinuxReclaimLogFile reclaimLog;
};

} // namespace quorvin
