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
    connect(up_, &QToolButton::clicked, this, [this, guard] {
        guard([this] {
            try {
                if (OnUpClick)
                    OnUpClick();
            } catch (...) {
                up_->setDown(false);
                throw;
            }
        });
    });
    connect(down_, &QToolButton::clicked, this, [this, guard] {
        guard([this] {
            try {
                if (OnDownClick)
                    OnDownClick();
            } catch (...) {
                down_->setDown(false);
                throw;
            }
        });
    });
}

void TSpinButton::resizeEvent(QResizeEvent*) {
    const int upper = height() / 2 + height() % 2;
    up_->setGeometry(0, 0, width(), upper);
    down_->setGeometry(0, upper, width(), height() - upper);
}

} // namespace quorvin
