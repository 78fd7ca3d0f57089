#include "app/widgets/spin_button.h"

namespace quorvin {

namespace {
QToolButton* makeHalf(QWidget* parent, Qt::ArrowType arrow) {
    auto* b = new QToolButton(parent);
    b->setArrowType(arrow);
    b->setAutoRepeat(true);
    b->setAutoRepeatDelay(400);
    b->setAutoRepeatInterval(100);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(false);
    b->setIconSize(QSize(5, 5));
    return b;
}
} // namespace

TSpinButton::TSpinButton(QWidget* parent, Guard guard) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    up_ = makeHalf(this, Qt::UpArrow);
    down_ = makeHalf(this, Qt::DownArrow);
    // An error stops the half's repeat before the box opens: the box swallows the release, and a
    // half left down would go on clicking behind it.
    const auto wire = [this, guard](QToolButton* half, Handler TSpinButton::*handler) {
        connect(half, &QToolButton::clicked, this, [this, guard, half, handler] {
            guard([this, half, handler] {
                try {
                    if (this->*handler)
                        (this->*handler)();
                } catch (...) {
                    half->setDown(false);
                    throw;
                }
            });
        });
    };
    wire(up_, &TSpinButton::OnUpClick);
    wire(down_, &TSpinButton::OnDownClick);
}

void TSpinButton::resizeEvent(QResizeEvent*) {
    const int upper = height() / 2 + height() % 2;
    up_->setGeometry(0, 0, width(), upper);
    down_->setGeometry(0, upper, width(), height() - upper);
}

} // namespace quorvin
