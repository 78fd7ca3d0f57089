#include "platform/linux/gui/linux_platform.h"

namespace quorvin {

LinuxPlatform::LinuxPlatform() {
    profiles.route(QStringLiteral("win.ini"), winIni);
}

void LinuxPlatform::attach(QWidget& mainWindow) {
    title.attach(&mainWindow);
    errorBox.setOwner(&mainWindow);
}

} // namespace quorvin
