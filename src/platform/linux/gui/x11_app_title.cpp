#include "platform/linux/gui/x11_app_title.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <xcb/xcb.h>

namespace quorvin {

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    free(reply);
    return a;
}

// The X connection, or null on any other platform (offscreen, Wayland). The xcb platform's
// interface is also handed out by other platforms, with no connection behind it.
xcb_connection_t* xConnection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Qt 6 does not pass a window's icon text on to the X server by itself, so the two icon-name
// properties are written here.
void setIconName(xcb_connection_t* c, QWidget* w, const QString& text) {
    if (!w->windowHandle())
        return;
    const auto id = static_cast<xcb_window_t>(w->windowHandle()->winId());
    static const xcb_atom_t netIconName = atom(c, "_NET_WM_ICON_NAME");
    static const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const QByteArray u = text.toUtf8();
    const QByteArray latin = text.toLatin1();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, netIconName, utf8, 8,
                        static_cast<uint32_t>(u.size()), u.constData());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_ICON_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(latin.size()), latin.constData());
    xcb_flush(c);
}

} // namespace

X11ApplicationTitle::X11ApplicationTitle(const QString& initial) : title_(initial) {}

void X11ApplicationTitle::setTitle(const QString& title) {
    if (title == title_)
        return;
    title_ = title;
    apply();
}

void X11ApplicationTitle::attach(QWidget* window) {
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    caption_ = window->windowTitle();
    window->installEventFilter(this);
    apply();
}

void X11ApplicationTitle::apply() {
    if (!window_)
        return;
    const bool minimised = window_->isMinimized();
    window_->setWindowTitle(minimised ? title_ : caption_);
    if (!xConnection()) {
        // Elsewhere Qt's own icon text is all there is; the platform passes it on if it can.
        window_->setWindowIconText(title_);
        return;
    }
    writeIconName();
}

void X11ApplicationTitle::writeIconName() {
    xcb_connection_t* c = xConnection();
    if (!c || !window_ || !window_->testAttribute(Qt::WA_WState_Created) || title_ == written_)
        return;
    setIconName(c, window_, title_);
    written_ = title_;
}

bool X11ApplicationTitle::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::WinIdChange:
            written_.clear(); // a new native window has no icon name yet
            apply();
            break;
        case QEvent::WindowStateChange:
        case QEvent::Show:
            apply();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quorvin
