#include "app/widgets/spin_button.h"

#include <QApplication>
#include <QMouseEvent>

namespace quorvin {

namespace {
constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 100;
} // namespace

SpinHalf::SpinHalf(QWidget* parent, Qt::ArrowType arrow) : QToolButton(parent) {
    setArrowType(arrow);
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(false);
    setIconSize(QSize(5, 5));
    repeat_.setTimerType(Qt::PreciseTimer);
    connect(&repeat_, &QTimer::timeout, this, &SpinHalf::repeatFired);
    connect(this, &QToolButton::clicked, this, &SpinHalf::stepped);
}

void SpinHalf::mousePressEvent(QMouseEvent* event) {
    QToolButton::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && isDown())
        repeat_.start(kFirstRepeatMs);
}

void SpinHalf::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        repeat_.stop();
    // Over the half this clicks once; elsewhere it only lifts the half.
    QToolButton::mouseReleaseEvent(event);
}

bool SpinHalf::holdsMouse() const {
    // A modal box that opened meanwhile has taken the mouse: the release will go to it.
    const QWidget* modal = QApplication::activeModalWidget();
    return !modal || modal == window();
}

void SpinHalf::repeatFired() {
    if (repeat_.interval() != kRepeatMs)
        repeat_.setInterval(kRepeatMs);
    if (!holdsMouse()) {
        stopRepeat();
        return;
    }
    if (isDown())
        emit stepped();
}

void SpinHalf::stopRepeat() {
    repeat_.stop();
    setDown(false);
}

TSpinButton::TSpinButton(QWidget* parent, Guard guard) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    up_ = new SpinHalf(this, Qt::UpArrow);
    down_ = new SpinHalf(this, Qt::DownArrow);
    // An error stops the half's repeat before the box opens: the box swallows the release, and a
    // half left down would go on clicking behind it.
    const auto wire = [this, guard](SpinHalf* half, Handler TSpinButton::*handler) {
        connect(half, &SpinHalf::stepped, this, [this, guard, half, handler] {
            guard([this, half, handler] {
                try {
                    if (this->*handler)
                        (this->*handler)();
                } catch (...) {
                    half->stopRepeat();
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
