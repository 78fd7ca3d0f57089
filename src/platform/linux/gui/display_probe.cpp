/*
 * Settles and tests the display by environment variables first, connecting to an X server only
 * when they leave X11 as the choice.
 */
#include "platform/linux/gui/display_probe.h"

#include <QByteArray>
#include <QtGlobal>
#include <xcb/xcb.h>

namespace quorvin {

void preferX11Platform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

bool displayReachable() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return true;
    // Left to choose, the toolkit may take a Wayland display.
    if (platform.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    // xcb_connect returns an object even on failure, so the error is asked for separately and the
    // object is released either way.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool reachable = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    return reachable;
}

} // namespace quorvin
