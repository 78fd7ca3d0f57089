#pragma once
// The program's opt-in extras and where they are switched: the same items in the tray icon's
// menu and in a context menu on the main window's panels (a right click), built by one function
// so that every menu lists the same items, in the same state, in the same order.
//
// Their state is kept in the settings file in a section of its own (settings_schema.h), written
// when an item is switched and read once at start-up. The window's own settings never read or write
// it, so the "Settings" section is exactly what it would be without the extras.
#include "memory/lean_loop.h"

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QPoint;
class QTimer;

namespace quorvin {

class AmountsDialog;
class ReclaimReporter;
class SessionLeaner;
class TForm1;
struct ReclaimRecord;

// The tooltip of "Report each reclaim" once a report could be shown nowhere.
inline constexpr const char* kReportsUnseen =
    "No notification service answered and there is no system tray: reports cannot be shown";

class Extras : public QObject {
    Q_OBJECT
public:
    // Makes the items and the panels' context menu; everything starts off. Owned by the form.
    Extras(TForm1& form, ReclaimReporter& reporter);
    ~Extras() override;

    // Reads the stored state and applies it, writing nothing. Call after FormCreate.
    void load();

    // Adds the items to a menu, before `before` (at the end when null), followed by a separator.
    void fillMenu(QMenu& menu, QAction* before = nullptr);

    // "Set amounts…": the three amounts typed in (app/amounts_dialog.h).
    QAction* setAmountsAction() const { return setAmounts_; }
    AmountsDialog* amountsDialog() const; // the open one, if any
    QAction* reportEachReclaimAction() const { return report_; }
    QAction* aboutAction() const { return about_; }
    // "Keep a reclaim log" (checkable, kept in the settings file) and "History…" (opens the
    // history window, which app/history.h connects).
    QAction* keepReclaimLogAction() const { return keepLog_; }
    QAction* historyAction() const { return history_; }
    // "Reclaim by": the submenu and its items.
    QMenu* reclaimByMenu() const { return reclaimBy_; }
    QAction* ballastAction() const { return ballast_; }
    QAction* kernelAction() const { return kernel_; }
    QAction* cacheOnlyAction() const { return cacheOnly_; }
    // "Keep the session lean": runs the session's loop while on, where the kernel's reclaim is
    // offered; another program holding the loop runs it instead until it stops.
    QAction* leanAction() const { return lean_; }
    // The loop the item switches (not owned); without one the item stays off.
    void setLeaner(SessionLeaner* leaner) { leaner_ = leaner; }
    // Where the loop's reports arrive, on the loop's thread: the pressure goes to the window and
    // each minute of reports that gave something back (or the loop's last, shorter one) to
    // leanReclaimed(), both on the GUI thread.
    void leanReported(const LeanReport& report);

    // Asks the kernel afresh whether it can reclaim for this session and shows it: the kernel
    // item disabled with the reason in its tooltip where it cannot, "Cache only" wherever it can,
    // its tooltip telling how it is kept where the kernel cannot take page cache alone. Runs each
    // time the submenu opens.
    void refreshReclaimBy();
    QMenu* panelMenu() const { return panelMenu_; }

    // Shows the About window, centred and above the others; raises it when it is already open.
    void showAbout();

signals:
    // The loop's minute that gave something back, as one reclaim with the trigger "lean", for the
    // history and the log. Not the window's reclaimed(): a minute's summary is neither announced
    // on the bus nor reported in a notification.
    void leanReclaimed(const ReclaimRecord& record);

private:
    void popupPanelMenu(QWidget* panel, const QPoint& at);
    void chooseMethod(bool kernel);
    void writeExtra(const QString& key, const QString& value);
    void applyLean();

    TForm1& form_;
    ReclaimReporter& reporter_;
    QAction* setAmounts_;
    QPointer<AmountsDialog> amountsDialog_;
    QAction* report_;
    QAction* about_;
    QAction* keepLog_;
    QAction* history_;
    QMenu* reclaimBy_;
    QAction* ballast_;
    QAction* kernel_;
    QAction* cacheOnly_;
    QAction* lean_;
    QMenu* panelMenu_;
    SessionLeaner* leaner_ = nullptr;
    QTimer* leanRetry_;
    LeanSpans leanSpans_; // on the GUI thread
    bool loading_ = false;
};

} // namespace quorvin
