/*
 * Answers each query from Qt's primary screen at that moment, caching nothing; without a screen
 * the answers fall back to 640 by 480 pixels and 32 bits.
 */
#include "platform/linux/gui/qt_display.h"

#include <QGuiApplication>
#include <QScreen>

namespace quorvin {

QRect QtDisplay::primaryScreen() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 640, 480);
}

QRect QtDisplay::desktopGeometry() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->virtualGeometry() : QRect(0, 0, 640, 480);
}

int QtDisplay::bitsPerPixel() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->depth() : 32;
}

} // namespace quorvin
