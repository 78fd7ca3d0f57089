#include "app/widgets/controls.h"

namespace quorvin {

TButton::TButton(const QString& caption, QWidget* parent, Guard guard)
    : QPushButton(caption, parent) {
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this, guard] { guard([this] { Click(); }); });
}

TCheckBox::TCheckBox(const QString& caption, QWidget* parent, Guard guard)
    : QCheckBox(caption, parent) {
    // clicked() comes only from the user; SetChecked() calls the handler itself.
    connect(this, &QCheckBox::clicked, this, [this, guard] {
        guard([this] {
            if (OnClick)
                OnClick();
        });
    });
}

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
}

} // namespace quorvin
