#include "app/extras.h"

#include "app/form1.h"
#include "app/form3.h"
#include "app/reclaim_reporter.h"
#include "settings/settings_file_handlers.h"

#include <QAction>
#include <QMenu>

namespace quorvin {

Extras::Extras(TForm1& form, ReclaimReporter& reporter)
    : QObject(&form), form_(form), reporter_(reporter),
      report_(new QAction(QStringLiteral("Report each reclaim"), this)),
      about_(new QAction(QStringLiteral("About Velto Quorvin\u2026"), this)),
      panelMenu_(new QMenu(&form)) {
    report_->setCheckable(true);
    report_->setChecked(false);
    // One action in every menu, so the menus cannot disagree.
    connect(report_, &QAction::toggled, this, [this](bool on) {
        reporter_.setEnabled(on);
        if (loading_)
            return;
        form_.guard([this, on] {
            form_.platform.profiles.open(kSettingsFile)
                ->WriteBool(QString::fromLatin1(kExtrasSection),
                            QString::fromLatin1(kReportEachReclaim), on);
        });
    });
    connect(about_, &QAction::triggered, this, &Extras::showAbout);

    fillMenu(*panelMenu_);
    for (QWidget* panel :
         {static_cast<QWidget*>(form_.Panel1), static_cast<QWidget*>(form_.Panel2)}) {
        panel->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(panel, &QWidget::customContextMenuRequested, this,
                [this, panel](const QPoint& at) { popupPanelMenu(panel, at); });
    }
}

void Extras::load() {
    loading_ = true;
    const bool on = form_.platform.profiles.open(kSettingsFile)
                        ->ReadBool(QString::fromLatin1(kExtrasSection),
                                   QString::fromLatin1(kReportEachReclaim), false);
    report_->setChecked(on);
    reporter_.setEnabled(on);
    loading_ = false;
}

void Extras::fillMenu(QMenu& menu, QAction* before) {
    menu.insertAction(before, report_);
    menu.insertAction(before, about_);
    menu.insertSeparator(before);
}

void Extras::showAbout() {
    TForm3* about = form_.Form3;
    if (!about)
        return;
    about->show();
    about->raise();
    about->activateWindow();
}

void Extras::popupPanelMenu(QWidget* panel, const QPoint& at) {
    panelMenu_->popup(panel->mapToGlobal(at));
}

} // namespace quorvin
