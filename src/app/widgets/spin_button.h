#pragma once
// A pair of small arrow buttons stacked on each other. Each half clicks once when released over
// it; held down, it clicks after 400 ms and then every 100 ms. Never takes the focus.
#include "app/widgets/controls.h"

#include <QToolButton>

namespace quorvin {

class TSpinButton : public QWidget {
    Q_OBJECT
public:
    TSpinButton(QWidget* parent, Guard guard);
    Handler OnUpClick;
    Handler OnDownClick;
    QToolButton* upHalf() const { return up_; }
    QToolButton* downHalf() const { return down_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QToolButton* up_;
    QToolButton* down_;
};

} // namespace quorvin
