/*
 * Sends the login list's profiles to the autostart service and hands the main window to its users.
 */
#include "platform/linux/gui/linux_platform.h"

namespace quorvin {

LinuxPlatform::LinuxPlatform(const QString& loginFile) {
    profiles.route(loginFile, winIni);
}

void LinuxPlatform::attach(QWidget& mainWindow) {
    title.attach(&mainWindow);
    errorBox.setOwner(&mainWindow);
}

} // namespace quorvin
