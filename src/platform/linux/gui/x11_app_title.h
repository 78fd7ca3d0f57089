#pragma once
#include "platform/app_title.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace quorvin {

// The application title on the desktop: the main window's icon name (what window lists and the
// minimised window show), and while the window is minimised its title too, so taskbars show it.
// Restored, the window's own caption comes back. Without an X connection (offscreen, Wayland)
// the icon name is Qt's icon text alone.
//
// Minimised, the icon name follows every new title at once. Shown, the window's caption is what
// desktops show, and each icon-name write costs the X server's notice of it and the window
// manager's answer, waking the program twice: a new title then waits until ten seconds have
// passed since the last one written, so window lists that show icon names lag by that at most.
class X11ApplicationTitle : public QObject, public ApplicationTitle {
public:
    explicit X11ApplicationTitle(const QString& initial);
    // The longest a new title waits for its icon name while the window is shown.
    static constexpr int kShownIconNameMs = 10000;

    QString title() const override { return title_; }
    void setTitle(const QString& title) override;
    // The window that stands for the application; its caption while not minimised is kept.
    void attach(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // `fromTick`: a new title rather than a change of the window; only those are held back.
    void apply(bool fromTick = false);
    void writeIconName();
    QString title_;
    QString caption_;
    QPointer<QWidget> window_;
    QString written_;               // the icon name last written to the window
    QElapsedTimer sinceShownWrite_; // since a shown window's last new title was written
    QTimer held_;                   // writes a held title once its wait is over
};

} // namespace quorvin
