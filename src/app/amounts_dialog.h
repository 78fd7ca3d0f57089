#pragma once
// "Set amounts…": the three amounts typed in, for whoever would rather not hold an arrow down for
// minutes. Each field steps as the window's spin button does (Up and Down one tenth, or one minute,
// a press), keeps to the same bounds, and holds the level at or below the target while it is
// typed, as the arrows would: lowering the target below the level lowers the level with it,
// raising the level above the target raises the target. OK takes each amount the user entered,
// in the order entered, as the clicks from the window's caption to it (TForm1::typeAmounts): the
// window ends as those clicks would leave it. The amounts not entered stay as they are.
#include "settings/amounts.h"

#include <QDialog>
#include <QDoubleSpinBox>
#include <QPointer>
#include <vector>

class QSpinBox;

namespace quorvin {

class TForm1;

// A field of megabytes with one decimal. It reads and writes "12.5" whatever the desktop's
// language, as the window shows the amounts, and takes "12,5" for it too.
class MegabyteField : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit MegabyteField(QWidget* parent);
    void setTenths(std::int64_t tenths);
    std::int64_t tenths() const;

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    double valueFromText(const QString& text) const override;
};

class AmountsDialog : public QDialog {
    Q_OBJECT
public:
    // Shows the amounts as the captions hold them (read by the caller: a caption that does not
    // read as a number opens no dialog), each field held to its bounds.
    AmountsDialog(TenthsMB target, TenthsMB level, std::int64_t timer, TenthsMB total,
                  QWidget* parent);

    // Each amount the user entered (by typing and leaving the field or pressing Enter, or by a
    // step of its arrows), in order; what the level's rule did to the other field is left out,
    // since the window's own rule does it again.
    const std::vector<TypedAmount>& entered() const { return entered_; }

    MegabyteField* targetField() const { return target_; }
    MegabyteField* levelField() const { return level_; }
    QSpinBox* timerField() const { return timer_; }

private:
    void targetEntered();
    void levelEntered();

    MegabyteField* target_;
    MegabyteField* level_;
    QSpinBox* timer_;
    std::int64_t lastTarget_; // what the fields showed before the last entry in them
    std::int64_t lastLevel_;
    std::vector<TypedAmount> entered_;
    bool pushing_ = false; // a field being set by the level's rule, not by the user
};

// Opens the dialog for the window's amounts, or brings the open one to the front. An amount that
// does not read as a number is reported in the standard box, as a click on its arrows would, and
// no dialog opens. OK types the changed amounts in, through the window's guard.
void openAmountsDialog(TForm1& form, QPointer<AmountsDialog>& open);

} // namespace quorvin
