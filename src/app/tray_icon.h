#pragma once
// The program in the desktop's system tray: an icon that shows the available percentage as digits,
// with the application title as its tooltip. A click on it restores the minimised window or
// minimises a shown one; its menu frees memory now, restores the window, or quits (by closing
// the main window, so the settings are saved as on any close).
//
// The tray is optional: on a desktop without one the icon is never seen and nothing else
// changes. When a tray appears later (a panel that starts after the program), the icon shows up
// in it by itself.
#include <QIcon>
#include <QImage>
#include <QObject>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace quorvin {

class TForm1;

// The tray picture of an available percentage, `side` pixels square: a black frame round a white
// face filled black from the bottom in proportion, and the digits across it, black on white
// and white on black, like the gauge. Without a percentage, the frame and face alone.
QImage trayImage(std::optional<int> percent, int side);

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // Makes the icon and its menu and follows the form from now on; not shown yet.
    explicit TrayIcon(TForm1& form);
    ~TrayIcon() override;

    // Puts the icon into the tray, now or as soon as the desktop has one.
    void show();
    // A balloon from the icon for a while; false where the desktop has no tray to show it in.
    bool showBalloon(const QString& summary, const QString& body);

    QSystemTrayIcon* tray() const { return tray_; }
    QMenu* menu() const { return menu_; }
    QAction* freeNowAction() const { return freeNow_; }
    QAction* restoreAction() const { return restore_; }
    QAction* quitAction() const { return quit_; }

    // Follows the window: the application title as the tooltip when it changed (with the
    // session's memory pressure below it where the window knows it), and the picture only when
    // the last tick's available percentage changed.
    void refresh();
    std::optional<int> shownPercent() const { return percent_; }
    // How often the picture has changed, and how many pictures have been drawn for it (only at
    // the sizes asked for by the tray, each once).
    int repaints() const { return repaints_; }
    int draws() const { return *draws_; }

    // A click on the icon: a minimised window is restored, a shown one minimised.
    void toggleWindow();
    void restoreWindow();

private:
    void setPicture(std::optional<int> percent);

    TForm1& form_;
    QMenu* menu_;
    QSystemTrayIcon* tray_;
    QAction* freeNow_;
    QAction* restore_;
    QAction* quit_;
    QString toolTip_;
    std::optional<int> percent_;
    bool pictureSet_ = false;
    int repaints_ = 0;
    std::shared_ptr<int> draws_ = std::make_shared<int>(0);
};

} // namespace quorvin
