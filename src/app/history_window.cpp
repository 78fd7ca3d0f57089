/*
 * Draws the memory history and keeps a text summary under it. Data enters through
 * HistoryWindow::setData, which hands it to the graph; the graph works out its scale, keeps the
 * marks that fall inside it, composes the summary as its accessible description and asks for a
 * repaint, and the window then copies that description into its label. Painting and the tooltip
 * lookup both place marks through plotArea() and the same scale, so a tooltip is found where its
 * mark is drawn. The window's hidden() signal tells its owner when feeding it can stop.
 */
#include "app/history_window.h"

#include <QDateTime>
#include <QEvent>
#include <QHelpEvent>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

namespace quorvin {

namespace {

constexpr std::int64_t kGapMs = 3'500; // samples further apart than this are not joined
constexpr double kMarkReach = 4.0;     // how near a point must be to a mark for its tooltip

// Fixed colours, chosen to read on light and dark bases alike.
const QColor kSwap(0xe5, 0xa5, 0x0a);
const QColor kPressure(0xe0, 0x1b, 0x24);

QString pressureLabel(int percent) {
    return QStringLiteral("%1%").arg(percent);
}

} // namespace

// The match is exact and case counts; any other trigger, an empty one included, gets the grey at
// the end, so that a mark is never without a colour. The marks and the legend both ask here and so
// agree.
QColor triggerColour(const QString& trigger) {
    if (trigger == QLatin1String("click"))
        return {0x35, 0x84, 0xe4};
    if (trigger == QLatin1String("level"))
        return {0xe6, 0x61, 0x00};
    if (trigger == QLatin1String("timer"))
        return {0x91, 0x41, 0xac};
    if (trigger == QLatin1String("bus"))
        return {0x26, 0xa2, 0x69};
    if (trigger == QLatin1String("command-line"))
        return {0x98, 0x6a, 0x44};
    if (trigger == QLatin1String("lean"))
        return {0xc0, 0x1c, 0x28};
    return {0x77, 0x76, 0x7b};
}

HistoryGraph::HistoryGraph(QWidget* parent) : QWidget(parent) {
    // Qt does not clear the background of an opaque widget, so paintEvent has to cover the whole
    // rectangle itself before it draws anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Memory graph"));
}

QSize HistoryGraph::sizeHint() const {
    return {640, 320};
}

QSize HistoryGraph::minimumSizeHint() const {
    return {320, 180};
}

void HistoryGraph::setData(std::vector<HistorySample> samples, std::vector<HistoryMark> marks,
                           std::int64_t nowMs) {
    samples_ = std::move(samples);
    // The scale comes first, from the full list of marks: the filter below, the pressure test and
    // the summary all depend on its time range. Both ends of the range count as inside.
    scale_ = graphScale(samples_, marks, nowMs);
    marks_.clear();
    for (HistoryMark& m : marks)
        if (m.timeMs >= scale_.fromMs && m.timeMs <= scale_.toMs)
            marks_.push_back(std::move(m));
    pressure_ = false;
    // A negative value means that no pressure is known. One known sample within the range is
    // enough to bring in the pressure axis, its line and its legend entry, and it also widens the
    // right margin in plotArea().
    for (const HistorySample& s : samples_)
        pressure_ = pressure_ || (s.pressureHundredths >= 0 && s.timeMs >= scale_.fromMs);
    setAccessibleDescription(historySummary(samples_, marks_, scale_.fromMs));
    update();
}

// The margins follow the font and the widest value label, so the plot moves when either changes.
// With a line height of 20 and a widest label of 30, the left margin is 30 + 16 = 46, the top 64
// and the bottom 52, which leaves 204 for the plot in a widget 320 high.
QRectF HistoryGraph::plotArea() const {
    const QFontMetricsF fm(font());
    const double line = fm.height();
    double left = 0;
    for (const AxisTick& t : scale_.valueTicks)
        left = std::max(left, fm.horizontalAdvance(t.label));
    left = std::max(left, fm.horizontalAdvance(QStringLiteral("GB"))) + line * 0.8;
    const double right =
        pressure_ ? fm.horizontalAdvance(QStringLiteral("100%")) + line * 0.8 : line;
    const double top = line * 3.2;    // the legend and the value axis's unit
    const double bottom = line * 2.6; // the times and the axis's name
    // The floor of 10 keeps the plot from getting a zero or negative size in a very small widget.
    return QRectF(left, top, std::max(10.0, width() - left - right),
                  std::max(10.0, height() - top - bottom));
}

// Only the horizontal distance picks the mark, within a band from 4 pixels above the plot to 8
// below it. With marks at x 100 and 103 and the pointer at 102, the distances are 2 and 1 and the
// second wins. On a tie the later mark wins, which is also the one painted on top.
std::optional<std::size_t> HistoryGraph::markAt(QPointF at) const {
    const QRectF plot = plotArea();
    if (at.y() < plot.top() - kMarkReach || at.y() > plot.bottom() + kMarkReach * 2)
        return std::nullopt;
    std::optional<std::size_t> best;
    double bestDistance = kMarkReach;
    for (std::size_t i = 0; i < marks_.size(); ++i) {
        const double x = plot.left() + scale_.x(marks_[i].timeMs, plot.width());
        const double d = std::abs(x - at.x());
        if (d <= bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

QString HistoryGraph::markText(std::size_t index) const {
    const HistoryMark& m = marks_.at(index);
    // The three texts go in with one arg() call, so that a "%1" inside a report line is not taken
    // for a placeholder. An index out of range has already thrown in at().
    return QStringLiteral("%1 %2: %3")
        .arg(QDateTime::fromMSecsSinceEpoch(m.timeMs).toString(QStringLiteral("HH:mm:ss")),
             m.trigger.isEmpty() ? QStringLiteral("reclaim") : m.trigger, m.line);
}

bool HistoryGraph::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(e);
        // Away from a mark the old tooltip is taken down, or it would stay up with a text that no
        // longer fits the pointer. Other events must reach QWidget::event, which dispatches
        // painting and input.
        if (const std::optional<std::size_t> i = markAt(help->pos()))
            QToolTip::showText(help->globalPos(), markText(*i), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

// Paints from back to front: background, grids and labels, the series, the marks, the frame and
// the legend. Later steps cover earlier ones, so the frame stays whole where the marks' lines end
// on it.
void HistoryGraph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    const QColor text = pal.color(QPalette::Text);
    QColor grid = text;
    grid.setAlphaF(0.15);
    // The selection colour, made lighter where it would sink into a dark base.
    QColor available = pal.color(QPalette::Highlight);
    if (pal.color(QPalette::Base).lightness() < 128 && available.lightness() < 140)
        available = available.lighter(200);
    const QFontMetricsF fm(font());
    const double line = fm.height();
    const QRectF plot = plotArea();
    const auto xOf = [&](std::int64_t t) { return plot.left() + scale_.x(t, plot.width()); };
    const auto yOf = [&](std::int64_t kib) { return plot.top() + scale_.y(kib, plot.height()); };

    // The value axis in GB, with its grid.
    p.setPen(text);
    for (const AxisTick& t : scale_.valueTicks) {
        const double y = yOf(t.value);
        // A pen of width 0 is cosmetic in Qt: one pixel wide at any scaling.
        p.setPen(QPen(grid, 0));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(text);
        p.drawText(QRectF(0, y - line / 2, plot.left() - line * 0.4, line),
                   Qt::AlignRight | Qt::AlignVCenter, t.label);
    }
    p.drawText(QRectF(0, plot.top() - line * 1.6, plot.left() - line * 0.4, line),
               Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("GB"));
    // Pressure on its own axis at the right, 0 to 100 %.
    if (pressure_)
        for (int percent = 0; percent <= 100; percent += 25) {
            // The same mapping as the pressure series below, which counts in hundredths: 25 here
            // and 2500 there both lie a quarter of the height above the bottom.
            const double y = plot.bottom() - plot.height() * percent / 100.0;
            p.drawText(QRectF(plot.right() + line * 0.4, y - line / 2, line * 4, line),
                       Qt::AlignLeft | Qt::AlignVCenter, pressureLabel(percent));
        }
    // The time axis in local time.
    for (const AxisTick& t : scale_.timeTicks) {
        const double x = xOf(t.value);
        p.setPen(QPen(grid, 0));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(text);
        const double w = fm.horizontalAdvance(t.label);
        p.drawText(QRectF(x - w / 2 - 2, plot.bottom() + line * 0.2, w + 4, line), Qt::AlignCenter,
                   t.label);
    }
    p.drawText(QRectF(plot.left(), plot.bottom() + line * 1.3, plot.width(), line),
               Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Local time"));

    // The series, each broken where ticks are missing.
    const auto series = [&](const QColor& colour, Qt::PenStyle style, double widthPx,
                            auto valueOf) {
        QPainterPath path;
        bool open = false;
        std::int64_t lastT = 0;
        for (const HistorySample& s : samples_) {
            // No value, or a time before the range, ends the current stretch, so the next good
            // sample starts a new one instead of being joined across the hole.
            const std::optional<double> y = valueOf(s);
            if (s.timeMs < scale_.fromMs || !y) {
                open = false;
                continue;
            }
            const QPointF at(xOf(s.timeMs), *y);
            // Samples at 0, 1000 and 6000 ms give a line between the first two and a fresh start
            // at the third, as 5000 is more than kGapMs.
            if (open && s.timeMs - lastT <= kGapMs)
                path.lineTo(at);
            else
                path.moveTo(at);
            open = true;
            lastT = s.timeMs;
        }
        QPen pen(colour, widthPx, style);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.strokePath(path, pen);
    };
    p.save();
    // The clip is 2 pixels wider than the plot, so that a thick line running along an edge is not
    // cut to half its width. The save and restore around it keep it off the marks and the legend.
    p.setClipRect(plot.adjusted(-2, -2, 2, 2));
    series(text, Qt::DashLine, 1.2,
           [&](const HistorySample& s) { return std::optional<double>(yOf(s.totalKiB)); });
    series(kSwap, Qt::SolidLine, 1.6, [&](const HistorySample& s) {
        return s.swapUsedKiB < 0 ? std::nullopt : std::optional<double>(yOf(s.swapUsedKiB));
    });
    if (pressure_)
        series(kPressure, Qt::SolidLine, 1.4, [&](const HistorySample& s) {
            return s.pressureHundredths < 0
                       ? std::nullopt
                       : std::optional<double>(plot.bottom() -
                                               plot.height() * s.pressureHundredths / 10'000.0);
        });
    // Drawn last of the series, so that it lies on top where lines cross.
    series(available, Qt::SolidLine, 2.0,
           [&](const HistorySample& s) { return std::optional<double>(yOf(s.availableKiB)); });
    p.restore();

    // The reclaims, on the time axis.
    for (const HistoryMark& m : marks_) {
        const QColor c = triggerColour(m.trigger);
        const double x = xOf(m.timeMs);
        QColor faint = c;
        faint.setAlphaF(0.55);
        p.setPen(QPen(faint, 1.2));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        QPainterPath tri;
        const double s = line * 0.35;
        tri.moveTo(x, plot.bottom() - s * 1.6);
        tri.lineTo(x - s, plot.bottom());
        tri.lineTo(x + s, plot.bottom());
        tri.closeSubpath();
        p.fillPath(tri, c);
    }

    // The frame, in the selection colour while the graph has the focus.
    p.setPen(hasFocus() ? QPen(available, 1.6) : QPen(text, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);

    // The legend: the series, then the triggers that have marks.
    struct Entry {
        QString name;
        QColor colour;
        Qt::PenStyle style;
        // True for a trigger, shown as a triangle; false for a series, shown as a short line in
        // its own style.
        bool mark;
    };
    std::vector<Entry> legend{{QStringLiteral("Available"), available, Qt::SolidLine, false},
                              {QStringLiteral("Total"), text, Qt::DashLine, false},
                              {QStringLiteral("Swap in use"), kSwap, Qt::SolidLine, false}};
    if (pressure_)
        legend.push_back({QStringLiteral("Pressure"), kPressure, Qt::SolidLine, false});
    QStringList triggers;
    // Each trigger is listed once, in the order of its first mark.
    for (const HistoryMark& m : marks_)
        if (!triggers.contains(m.trigger))
            triggers << m.trigger;
    for (const QString& t : triggers)
        legend.push_back(
            {t.isEmpty() ? QStringLiteral("reclaim") : t, triggerColour(t), Qt::SolidLine, true});
    double x = plot.left();
    const double y = line * 0.8;
    // x walks along a single row, first past the symbol and then past the name. With a line height
    // of 20, a line symbol takes 28 and its name starts at 34; a triangle takes 14 and its name
    // starts at 20.
    for (const Entry& e : legend) {
        if (e.mark) {
            QPainterPath tri;
            const double s = line * 0.35;
            tri.moveTo(x + s, y - s * 0.8);
            tri.lineTo(x, y + s * 0.8);
            tri.lineTo(x + 2 * s, y + s * 0.8);
            tri.closeSubpath();
            p.fillPath(tri, e.colour);
            x += 2 * s + line * 0.3;
        } else {
            p.setPen(QPen(e.colour, 2.0, e.style));
            p.drawLine(QPointF(x, y), QPointF(x + line * 1.4, y));
            x += line * 1.7;
        }
        p.setPen(text);
        const double w = fm.horizontalAdvance(e.name);
        p.drawText(QRectF(x, y - line / 2, w + 2, line), Qt::AlignLeft | Qt::AlignVCenter, e.name);
        x += w + line;
    }
}

HistoryWindow::HistoryWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), graph_(new HistoryGraph(this)), summary_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("History - Velto Quorvin 3.x"));
    setAttribute(Qt::WA_QuitOnClose, false); // closing the main window ends the program
    setObjectName(QStringLiteral("HistoryWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(graph_, 1);
    layout->addWidget(summary_);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    resize(720, 400);
}

void HistoryWindow::setData(std::vector<HistorySample> samples, std::vector<HistoryMark> marks,
                            std::int64_t nowMs) {
    graph_->setData(std::move(samples), std::move(marks), nowMs);
    const QString summary = graph_->accessibleDescription();
    // Setting a text anew would drop what the user has selected with the mouse, so an unchanged
    // summary is left alone on each tick.
    if (summary_->text() != summary)
        summary_->setText(summary);
}

// A spontaneous hide comes from the window system, any other from the program or from closing the
// window. Only the latter emits hidden(), on which History drops its tick connection.
void HistoryWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) // minimised windows go on showing the ticks
        emit hidden();
}

} // namespace quorvin
