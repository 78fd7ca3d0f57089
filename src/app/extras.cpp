#include "app/extras.h"

#include "app/amounts_dialog.h"
#include "app/form1.h"
#include "app/form3.h"
#include "app/lean_mode.h"
#include "app/reclaim_log.h"
#include "app/reclaim_reporter.h"
#include "settings/settings_schema.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMetaObject>
#include <QTimer>

namespace quorvin {

Extras::Extras(TForm1& form, ReclaimReporter& reporter)
    : QObject(&form), form_(form), reporter_(reporter),
      setAmounts_(new QAction(QStringLiteral("Set amounts\u2026"), this)),
      report_(new QAction(QStringLiteral("Report each reclaim"), this)),
      about_(new QAction(QStringLiteral("About Velto Quorvin\u2026"), this)),
      keepLog_(new QAction(QStringLiteral("Keep a reclaim log"), this)),
      history_(new QAction(QStringLiteral("History\u2026"), this)),
      reclaimBy_(new QMenu(QStringLiteral("Reclaim by"), &form)),
      ballast_(new QAction(QStringLiteral("Occupying memory"), this)),
      kernel_(new QAction(QStringLiteral("Asking the kernel (this session)"), this)),
      cacheOnly_(new QAction(QStringLiteral("Cache only"), this)),
      lean_(new QAction(QStringLiteral("Keep the session lean"), this)),
      panelMenu_(new QMenu(&form)), leanRetry_(new QTimer(this)) {
    connect(setAmounts_, &QAction::triggered, this,
            [this] { openAmountsDialog(form_, amountsDialog_); });
    report_->setCheckable(true);
    report_->setChecked(false);
    // One action in every menu, so the menus cannot disagree.
    connect(report_, &QAction::toggled, this, [this](bool on) {
        reporter_.setEnabled(on);
        if (loading_)
            return;
        form_.guard([this, on] {
            form_.platform.profiles.open(kSettingsFile)
                ->WriteBool(kExtrasSection, kReportEachReclaim, on);
        });
    });
    // Where the reports reach nobody the item says so; it stays as switched, for a desktop that
    // can show them.
    connect(&reporter_, &ReclaimReporter::unseenChanged, this, [this](bool unseen) {
        report_->setToolTip(unseen ? QString::fromLatin1(kReportsUnseen) : QString());
    });
    connect(about_, &QAction::triggered, this, &Extras::showAbout);
    keepLog_->setCheckable(true);
    connect(keepLog_, &QAction::toggled, this, [this](bool on) {
        if (loading_)
            return;
        form_.guard([this, on] {
            form_.platform.profiles.open(kSettingsFile)
                ->WriteBool(kExtrasSection, kKeepReclaimLog, on);
        });
    });

    auto* methods = new QActionGroup(this);
    for (QAction* a : {ballast_, kernel_}) {
        a->setCheckable(true);
        methods->addAction(a);
        reclaimBy_->addAction(a);
    }
    ballast_->setChecked(true);
    cacheOnly_->setCheckable(true);
    reclaimBy_->addSeparator();
    reclaimBy_->addAction(cacheOnly_);
    reclaimBy_->setToolTipsVisible(true); // the reason the kernel item is off
    connect(reclaimBy_, &QMenu::aboutToShow, this, &Extras::refreshReclaimBy);
    connect(ballast_, &QAction::triggered, this, [this] { chooseMethod(false); });
    connect(kernel_, &QAction::triggered, this, [this] { chooseMethod(true); });
    connect(cacheOnly_, &QAction::toggled, this, [this](bool on) {
        form_.reclaimCacheOnly = on;
        // The loop takes the choice when it starts.
        if (leaner_ && leaner_->running()) {
            leaner_->stop();
            applyLean();
        }
        if (loading_)
            return;
        form_.guard([this, on] {
            form_.platform.profiles.open(kSettingsFile)->WriteBool(kExtrasSection, kCacheOnly, on);
        });
    });

    lean_->setCheckable(true);
    connect(lean_, &QAction::toggled, this, [this](bool on) {
        applyLean();
        if (loading_)
            return;
        form_.guard([this, on] {
            form_.platform.profiles.open(kSettingsFile)->WriteBool(kExtrasSection, kKeepLean, on);
        });
    });
    // While another program runs the session's loop, the window looks now and then whether it
    // has stopped; nothing runs while the item is off.
    leanRetry_->setInterval(30'000);
    connect(leanRetry_, &QTimer::timeout, this, &Extras::applyLean);

    fillMenu(*panelMenu_);
    for (QWidget* panel :
         {static_cast<QWidget*>(form_.Panel1), static_cast<QWidget*>(form_.Panel2)}) {
        panel->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(panel, &QWidget::customContextMenuRequested, this,
                [this, panel](const QPoint& at) { popupPanelMenu(panel, at); });
    }
}

Extras::~Extras() {
    if (leaner_)
        leaner_->stop();
}

void Extras::load() {
    loading_ = true;
    const bool on = form_.platform.profiles.open(kSettingsFile)
                        ->ReadBool(kExtrasSection, kReportEachReclaim, false);
    report_->setChecked(on);
    reporter_.setEnabled(on);
    const std::unique_ptr<Profile> profile = form_.platform.profiles.open(kSettingsFile);
    form_.reclaimMethod =
        parseReclaimMethod(profile->ReadString(kExtrasSection, kReclaimBy, QString()))
            .value_or(ReclaimMethod::Ballast);
    cacheOnly_->setChecked(profile->ReadBool(kExtrasSection, kCacheOnly, false));
    form_.reclaimCacheOnly = cacheOnly_->isChecked();
    keepLog_->setChecked(reclaimLogKept(form_.platform.profiles));
    lean_->setChecked(profile->ReadBool(kExtrasSection, kKeepLean, false));
    loading_ = false;
    refreshReclaimBy();
}

void Extras::refreshReclaimBy() {
    const KernelReclaimState state = form_.platform.kernel.state();
    kernel_->setEnabled(state.available);
    kernel_->setToolTip(state.available ? QString() : QString::fromStdString(state.whyNot));
    // The item shows the method in use: a stored choice of the kernel where the session offers
    // no kernel reclaim leaves the ballast doing the work, and is kept for a session that does.
    const bool kernelInUse = state.available && form_.reclaimMethod == ReclaimMethod::Kernel;
    (kernelInUse ? kernel_ : ballast_)->setChecked(true);
    // A stored "Cache only" is kept and honoured on every kernel: where the kernel cannot keep
    // a reclaim to the page cache itself, the program asks in small steps and stops before any
    // of the programs' memory would go to swap, and the tooltip says so.
    cacheOnly_->setVisible(state.available);
    cacheOnly_->setEnabled(kernelInUse);
    cacheOnly_->setToolTip(
        state.available && !state.cacheOnlyOffered
            ? QStringLiteral("This kernel cannot keep a reclaim to the page cache: the program "
                             "asks only for page cache not in recent use, a little at a time, "
                             "and stops as soon as any of your programs' memory would go to swap")
            : QString());
    lean_->setEnabled(state.available || lean_->isChecked());
    if (!state.available)
        lean_->setToolTip(QString::fromStdString(state.whyNot));
    else if (!leaner_ || !lean_->isChecked() || leaner_->running())
        lean_->setToolTip(QString());
}

void Extras::applyLean() {
    leanRetry_->stop();
    if (!leaner_)
        return;
    if (!lean_->isChecked()) {
        leaner_->stop();
        return;
    }
    if (leaner_->running())
        return;
    std::string whyNot;
    const SessionLeaner::Started started = leaner_->start(
        form_.reclaimCacheOnly, [this](const LeanReport& report) { leanReported(report); }, whyNot);
    switch (started) {
    case SessionLeaner::Started::Running:
        lean_->setToolTip(QString());
        break;
    case SessionLeaner::Started::HeldElsewhere:
        lean_->setToolTip(QStringLiteral("Another program keeps this session lean"));
        leanRetry_->start();
        break;
    case SessionLeaner::Started::NotOffered:
        lean_->setToolTip(QString::fromStdString(whyNot));
        break;
    }
}

// The loop stops before the window goes (in ~Extras at the latest), and a call queued for the
// extras is dropped with them.
void Extras::leanReported(const LeanReport& report) {
    QMetaObject::invokeMethod(
        this,
        [this, report] {
            // The report made as the loop stops covers no tick: the figures last read stand,
            // where blank ones would say that the kernel keeps none.
            if (report.pressure.hasAverages() || !report.last)
                form_.lastPressure = report.pressure;
            if (const std::optional<LeanReport> span = leanSpans_.add(report))
                if (const std::optional<ReclaimRecord> record = leanRecord(*span))
                    emit leanReclaimed(*record);
        },
        Qt::QueuedConnection);
}

void Extras::chooseMethod(bool kernel) {
    form_.reclaimMethod = kernel ? ReclaimMethod::Kernel : ReclaimMethod::Ballast;
    writeExtra(kReclaimBy, methodName(form_.reclaimMethod));
    refreshReclaimBy();
}

void Extras::writeExtra(const QString& key, const QString& value) {
    form_.guard([&] {
        form_.platform.profiles.open(kSettingsFile)->WriteString(kExtrasSection, key, value);
    });
}

void Extras::fillMenu(QMenu& menu, QAction* before) {
    menu.setToolTipsVisible(true); // why an item is off or does not work here
    menu.insertAction(before, setAmounts_);
    menu.insertAction(before, report_);
    menu.insertAction(before, keepLog_);
    menu.insertAction(before, history_);
    menu.insertMenu(before, reclaimBy_);
    menu.insertAction(before, lean_);
    menu.setToolTipsVisible(true); // why the lean item is off
    menu.insertAction(before, about_);
    menu.insertSeparator(before);
}

AmountsDialog* Extras::amountsDialog() const {
    return amountsDialog_;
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
