/*
 * Shows critical message boxes, each blocking its caller in a nested event loop until dismissed.
 * show() holds open_ true around that loop, so isOpen() answers true to code that runs from it.
 */
#include "platform/linux/gui/qt_error_box.h"

#include <QMessageBox>

namespace quorvin {

void QtErrorBox::show(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner_);
    box.setWindowModality(Qt::ApplicationModal);
    open_ = true;
    box.exec();
    open_ = false;
}

void QtErrorBox::fatal(const QString& className, const QString& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                    className + QStringLiteral(": ") + message + QLatin1Char('.'), QMessageBox::Ok,
                    owner_);
    box.exec();
}

} // namespace quorvin
