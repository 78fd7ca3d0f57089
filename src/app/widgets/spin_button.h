#pragma once
// A pair of small arrow buttons stacked on each other. Each half clicks once when released over
// it; held down, it clicks after 400 ms and then every 100 ms. Never takes the focus.
#include "app/widgets/controls.h"

#include <QTimer>
#include <QToolButton>

namespace quorvin {

// One half. Its repeat timer runs from the press to the release whatever the pointer does: it
// fires first 400 ms after the press and then every 100 ms, and a firing clicks only while the
// half is shown pressed (the pointer is on it) and still holds the mouse. So moving off pauses
// the repeats and moving back resumes them at the timer's next firing. (Qt's own auto-repeat
// starts a new first delay on moving back.)
class SpinHalf : public QToolButton {
    Q_OBJECT
public:
    SpinHalf(QWidget* parent, Qt::ArrowType arrow);
    // Ends a hold at once: no more repeats, the half no longer shown pressed.
    void stopRepeat();

signals:
    // One click of the half, by a release over it or by a repeat.
    void stepped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void repeatFired();
    bool holdsMouse() const;
    QTimer repeat_;
};

class TSpinButton : public QWidget {
    Q_OBJECT
public:
    TSpinButton(QWidget* parent, Guard guard);
    Handler OnUpClick;
    Handler OnDownClick;
    SpinHalf* upHalf() const { return up_; }
    SpinHalf* downHalf() const { return down_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    SpinHalf* up_;
    SpinHalf* down_;
};

} // namespace quorvin
