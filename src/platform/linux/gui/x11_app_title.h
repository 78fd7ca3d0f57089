#pragma once
#include "platform/app_title.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace quorvin {

// The application title on the desktop: the main window's icon name (what window lists and the
// minimised window show), and while the window is minimised its title too, so taskbars show it.
// Restored, the window's own caption comes back. Without an X connection (offscreen, Wayland)
// the icon name is Qt's icon text alone.
//
// The icon name follows every new title at once, shown or minimised: window lists and Alt-Tab
// show it whether the window is minimised or not. A title that has not changed is not written.
class X11ApplicationTitle : public QObject, public ApplicationTitle {
public:
    explicit X11ApplicationTitle(const QString& initial);

    QString title() const override { return title_; }
    void setTitle(const QString& title) override;
    // The window that stands for the application; its caption while not minimised is kept.
    void attach(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    void writeIconName();
    QString title_;
    QString caption_;
    QPointer<QWidget> window_;
    QString written_; // the icon name last written to the window
};

} // namespace quorvin
