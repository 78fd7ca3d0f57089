#include "app/amounts_dialog.h"

#include "app/form1.h"
#include "platform/convert.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace quorvin {

MegabyteField::MegabyteField(QWidget* parent) : QDoubleSpinBox(parent) {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator);
    setLocale(c);
    setDecimals(1);
    setSingleStep(0.1); // one click of the window's arrows
    setSuffix(QStringLiteral(" MB"));
    setAccelerated(false);
    // Typing 1, 12, 12.5 is no reason to pull the level down to 1 on the way: a field counts
    // as entered when it is left, on Enter, or on a step.
    setKeyboardTracking(false);
}

void MegabyteField::setTenths(std::int64_t tenths) {
    setValue(static_cast<double>(tenths) / 10.0);
}

std::int64_t MegabyteField::tenths() const {
    return std::llround(value() * 10.0);
}

QValidator::State MegabyteField::validate(QString& text, int& pos) const {
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return QDoubleSpinBox::validate(text, pos);
}

double MegabyteField::valueFromText(const QString& text) const {
    QString plain = text;
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    return QDoubleSpinBox::valueFromText(plain);
}

AmountsDialog::AmountsDialog(TenthsMB target, TenthsMB level, std::int64_t timer, TenthsMB total,
                             QWidget* parent)
    : QDialog(parent), target_(new MegabyteField(this)), level_(new MegabyteField(this)),
      timer_(new QSpinBox(this)) {
    setWindowTitle(QStringLiteral("Set amounts"));
    // The main window may be in the tray: closing this must not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    const double most = static_cast<double>(std::max<std::int64_t>(total.value(), 0)) / 10.0;
    for (MegabyteField* f : {target_, level_})
        f->setRange(0.0, most);
    timer_->setRange(0, static_cast<int>(kMaxTimerMinutes));
    timer_->setSuffix(QStringLiteral(" min"));
    timer_->setKeyboardTracking(false);
    target_->setTenths(target.value());
    level_->setTenths(level.value());
    timer_->setValue(static_cast<int>(std::clamp<std::int64_t>(timer, 0, kMaxTimerMinutes)));
    lastTarget_ = target_->tenths();
    lastLevel_ = level_->tenths();

    target_->setAccessibleDescription(
        QStringLiteral("How much memory Free Now! occupies in one go and then gives back"));
    level_->setAccessibleDescription(QStringLiteral(
        "Memory is freed automatically whenever available memory falls below this; 0.0 turns "
        "it off"));
    timer_->setAccessibleDescription(
        QStringLiteral("Memory is freed automatically every so many minutes; 0 turns it off"));

    auto* form = new QFormLayout;
    auto* targetLabel = new QLabel(QStringLiteral("&Target Free RAM:"), this);
    auto* levelLabel = new QLabel(QStringLiteral("Auto Recover &Level:"), this);
    auto* timerLabel = new QLabel(QStringLiteral("Auto Recover T&imer:"), this);
    targetLabel->setBuddy(target_);
    levelLabel->setBuddy(level_);
    timerLabel->setBuddy(timer_);
    form->addRow(targetLabel, target_);
    form->addRow(levelLabel, level_);
    form->addRow(timerLabel, timer_);

    auto* note = new QLabel(
        QStringLiteral("Amounts go from 0.0 MB to the total memory, %1 MB, the timer from 0 to "
                       "60 minutes; 0 turns the automatic recovery off. The level stays at or "
                       "below the target: lowering the target lowers the level, raising the "
                       "level raises the target. Up and Down step as the window's arrows do.")
            .arg(most, 0, 'f', 1),
        this);
    note->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    note->setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);

    connect(target_, &QDoubleSpinBox::valueChanged, this, &AmountsDialog::targetEntered);
    connect(level_, &QDoubleSpinBox::valueChanged, this, &AmountsDialog::levelEntered);
    connect(timer_, &QSpinBox::valueChanged, this, [this](int minutes) {
        entered_.push_back({TypedAmount::Row::Timer, minutes});
    });
    target_->setFocus();
    target_->selectAll();
}

void AmountsDialog::targetEntered() {
    const std::int64_t now = target_->tenths();
    if (!pushing_)
        entered_.push_back({TypedAmount::Row::Target, now});
    // Down, the target takes a level above it down with it; up, it leaves the level alone.
    if (now < lastTarget_ && level_->tenths() > now) {
        pushing_ = true;
        level_->setTenths(now);
        pushing_ = false;
    }
    lastTarget_ = now;
}

void AmountsDialog::levelEntered() {
    const std::int64_t now = level_->tenths();
    if (!pushing_)
        entered_.push_back({TypedAmount::Row::Level, now});
    // Up, the level takes a target below it up with it; down, it leaves the target alone.
    if (now > lastLevel_ && target_->tenths() < now) {
        pushing_ = true;
        target_->setTenths(now);
        pushing_ = false;
    }
    lastLevel_ = now;
}

void openAmountsDialog(TForm1& form, QPointer<AmountsDialog>& open) {
    if (open) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    form.guard([&] {
        // Read as the arrows read them: what they would refuse opens no dialog.
        const std::int64_t targetWhole = StrToInt(form.Label10->Caption());
        const std::int64_t targetTenths = StrToInt(form.Label11->Caption());
        const std::int64_t levelWhole = StrToInt(form.Label12->Caption());
        const std::int64_t levelTenths = StrToInt(form.Label14->Caption());
        const std::int64_t timer = StrToInt(form.Label15->Caption());
        // Over a window that is shown, so that it stays above it (Always on Top included);
        // on its own where the window is minimised or in the tray.
        QWidget* over = form.isVisible() && !form.isMinimized() ? &form : nullptr;
        open = new AmountsDialog({targetWhole, targetTenths}, {levelWhole, levelTenths}, timer,
                                 {form.TotalRamMB, form.TotalRamTenths}, over);
    });
    if (!open)
        return;
    AmountsDialog* dialog = open;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    // A dialog on its own is not a child of the window: it goes with the window all the same.
    if (!dialog->parent())
        QObject::connect(&form, &QObject::destroyed, dialog, [dialog] { delete dialog; });
    QObject::connect(dialog, &QDialog::accepted, &form, [&form, dialog] {
        const std::vector<TypedAmount> entered = dialog->entered();
        form.guard([&] { form.typeAmounts(entered); });
    });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace quorvin
