/*
 * Paints a bar gauge from two stored numbers: the setters store a value and schedule a repaint,
 * and painting derives both fill and printed figure from one percentage.
 */
#include "app/widgets/gauge.h"

#include <QPainter>
#include <algorithm>

namespace quorvin {

TGauge::TGauge(QWidget* parent) : QWidget(parent) {
    // paintEvent covers the whole rectangle, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGauge::SetMaxValue(std::int64_t value) {
    if (value == max_)
        return;
    max_ = value;
    update();
}

void TGauge::SetProgress(std::int64_t value) {
    // A value above the present maximum is dropped, so when both grow, set the maximum first.
    if (value == progress_ || value < kMinValue || value > max_)
        return;
    // The picture shows only the whole percentage; the available figure moves by a few KB every
    // second, and repainting an unchanged picture was most of an idle tick's cost.
    const std::int64_t shown = PercentDone();
    progress_ = value;
    if (PercentDone() != shown)
        update();
}

std::int64_t TGauge::PercentDone() const {
    if (max_ == kMinValue)
        return 0;
    return (progress_ - kMinValue) * 100 / (max_ - kMinValue);
}

void TGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect outer = rect();
    p.fillRect(outer, Qt::black);
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    p.fillRect(inner, Qt::white);
    const std::int64_t percent = PercentDone();
    // A maximum lowered below the progress gives over 100: 80 of 50 prints 160%, while the fill
    // stops at the inner width.
    const int fillWidth =
        static_cast<int>(inner.width() * std::clamp<std::int64_t>(percent, 0, 100) / 100);
    const QRect filled(inner.left(), inner.top(), fillWidth, inner.height());
    p.fillRect(filled, Qt::black);

    p.setFont(font());
    drawTextAcrossFill(p, inner, filled, QStringLiteral("%1%").arg(percent));
}

void drawTextAcrossFill(QPainter& p, const QRect& bar, const QRect& filled, const QString& text) {
    p.setClipRect(bar);
    p.setPen(Qt::black);
    p.drawText(bar, Qt::AlignCenter, text);
    // Replaces the first clip; the same rectangle and alignment put the white glyphs exactly over
    // the black.
    p.setClipRect(filled);
    p.setPen(Qt::white);
    p.drawText(bar, Qt::AlignCenter, text);
}

} // namespace quorvin
