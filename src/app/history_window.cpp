/*
 * Draws the memory samples and reclaim marks of a time span as a graph, with a list of the same
 * reclaims under it. New data goes into the graph, which lays out axes, groups and legend,
 * compares the result with what was last drawn and asks for a repaint of as little as will do. The
 * graph then tells the window by signal when its shown marks or its readout change, and the window
 * passes these to the list and the labels. The cursor is one shared time, set by pointer, keys or
 * the list's current row. Painting only reads what the layout left, so a change must go through
 * refreshPicture before it is drawn.
 */
#include "app/history_window.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QDateTime>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace quorvin {

namespace {

constexpr std::int64_t kGapMs = 3'500; // samples further apart than this are not joined
constexpr std::size_t kTipMarks = 10;  // the reclaims a group's tooltip lists

QString timeText(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss"));
}

QString triggerName(const QString& trigger) {
    return trigger.isEmpty() ? QStringLiteral("reclaim") : trigger;
}

// The colours of the series, from the palette: the available memory in a blue that stands out
// on the base and from the total's grey, lighter where the base is dark.
struct GraphColours {
    QColor base, text, grid, available, availableFill, total, swap, pressure;
    explicit GraphColours(const QPalette& pal) {
        base = pal.color(QPalette::Base);
        text = pal.color(QPalette::Text);
        const bool dark = base.lightness() < 128;
        grid = text;
        grid.setAlphaF(0.14f);
        available = dark ? QColor(0x62, 0xa0, 0xea) : QColor(0x1c, 0x71, 0xd8);
        availableFill = available;
        availableFill.setAlphaF(dark ? 0.22f : 0.14f);
        total = text;
        total.setAlphaF(0.6f);
        swap = dark ? QColor(0xf6, 0xd3, 0x2d) : QColor(0xc6, 0x46, 0x00);
        pressure = dark ? QColor(0xf6, 0x61, 0x51) : QColor(0xc0, 0x1c, 0x28);
    }
};

// The width of a mark's triangle, which is also the width of the time a group of marks takes.
double markWidth(double line) {
    return std::round(line * 0.7);
}

// The tip stands 0.9 of the width above the bottom: a width of 10 gives a triangle 9 high, centred
// on x.
void fillTriangle(QPainter& p, double x, double bottom, double width, const QColor& colour) {
    QPainterPath tri;
    tri.moveTo(x, bottom - width * 0.9);
    tri.lineTo(x - width / 2, bottom);
    tri.lineTo(x + width / 2, bottom);
    tri.closeSubpath();
    p.fillPath(tri, colour);
}

// The windows' roles for screen readers: a window (a frame) and a chart, not fillers.
QAccessibleInterface* historyAccessible(const QString& className, QObject* object) {
    // Returning null leaves the object to Qt's other factories, so only the two classes named here
    // get a role of their own.
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String("quorvin::HistoryWindow"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("quorvin::HistoryGraph"))
        return new QAccessibleWidget(widget, QAccessible::Chart);
    return nullptr;
}

void installAccessibleRoles() {
    // A static local is initialised once, so the factory is registered a single time however many
    // graphs and windows are made.
    static const bool installed = [] {
        QAccessible::installFactory(historyAccessible);
        return true;
    }();
    (void)installed;
}

} // namespace

// The colours do not follow the palette. A trigger not named here, the empty one included, gets
// the grey at the end.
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

// The reclaims shown, newest first: the time, the trigger and the report line.
class ReclaimListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // A table has no rows under a row, so a valid parent gives 0.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(marks_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 3;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        const HistoryMark& m = at(index.row());
        switch (index.column()) {
        case 0:
            return timeText(m.timeMs);
        case 1:
            return triggerName(m.trigger);
        default:
            return m.line;
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        // A row is told by its time (the header is hidden; a screen reader names the row by it).
        if (orientation == Qt::Vertical)
            return section >= 0 && section < rowCount() ? timeText(at(section).timeMs) : QVariant();
        static const char* const names[] = {"Time", "Trigger", "Report"};
        return QString::fromLatin1(names[std::clamp(section, 0, 2)]);
    }
    // Turns a row into a place in the list kept oldest first: of 5 marks, row 0 is marks_[4] and
    // row 4 is marks_[0]. The row must be below rowCount(), or the unsigned subtraction wraps
    // round.
    const HistoryMark& at(int row) const {
        return marks_[marks_.size() - 1 - static_cast<std::size_t>(row)];
    }

    // Takes the marks (oldest first). Where the new ones are the old ones less some of the oldest
    // and with newer ones after them, as the span moves on and reclaims come, only those rows
    // come and go, so that the selection and the scrolling stay where they were.
    void setMarks(const std::vector<HistoryMark>& marks) {
        // With old marks at 10, 20 and 30 and new ones at 20, 30 and 40, one is dropped and two
        // are kept. The kept two equal the start of the new list, so row 2 is removed and one row
        // is inserted at the top.
        std::size_t dropped = 0;
        if (!marks.empty())
            while (dropped < marks_.size() && marks_[dropped].timeMs < marks.front().timeMs)
                ++dropped;
        else
            dropped = marks_.size();
        const std::size_t kept = marks_.size() - dropped;
        // The size is compared first because std::equal reads as many of the new marks as there
        // are kept ones. Marks that differ anywhere in that stretch, such as an older one read
        // late from the log, lead to a full reset.
        const bool follows = kept <= marks.size() &&
                             std::equal(marks_.begin() + static_cast<std::ptrdiff_t>(dropped),
                                        marks_.end(), marks.begin());
        if (!follows) {
            beginResetModel();
            marks_ = marks;
            endResetModel();
            return;
        }
        if (dropped > 0) {
            const int rows = static_cast<int>(marks_.size());
            // The oldest marks are the last rows. The view must be told of the rows before the
            // vector changes and again after it, here and for the insertion below.
            beginRemoveRows({}, rows - static_cast<int>(dropped), rows - 1);
            marks_.erase(marks_.begin(), marks_.begin() + static_cast<std::ptrdiff_t>(dropped));
            endRemoveRows();
        }
        if (marks.size() > kept) {
            beginInsertRows({}, 0, static_cast<int>(marks.size() - kept) - 1);
            marks_.insert(marks_.end(), marks.begin() + static_cast<std::ptrdiff_t>(kept),
                          marks.end());
            endInsertRows();
        }
    }

private:
    std::vector<HistoryMark> marks_; // oldest first; the rows are newest first
};

HistoryGraph::HistoryGraph(QWidget* parent) : QWidget(parent) {
    installAccessibleRoles();
    // Qt no longer clears the background before a paint, so drawPicture has to fill the whole area
    // it is given.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves would arrive only while a button is held, and the cursor would not
    // follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Memory graph"));
}

QSize HistoryGraph::sizeHint() const {
    return {680, 320};
}

QSize HistoryGraph::minimumSizeHint() const {
    return {320, 180};
}

void HistoryGraph::setSpan(std::int64_t spanMs) {
    spanMs_ = spanMs;
    refreshPicture();
}

void HistoryGraph::setMarks(std::vector<HistoryMark> marks) {
    // The binary searches in relayout need the marks in order of time. The sort is stable, so
    // marks of the same millisecond keep their order and an unchanged set compares equal below.
    std::stable_sort(marks.begin(), marks.end(), [](const HistoryMark& a, const HistoryMark& b) {
        return a.timeMs < b.timeMs;
    });
    if (marks == all_)
        return;
    all_ = std::move(marks);
    ++marksRevision_;
    refreshPicture();
}

// Returns whether a repaint was asked for, which is false when the new samples land on the same
// pixels as the last drawn.
bool HistoryGraph::setSamples(std::vector<HistorySample> samples, std::int64_t nowMs) {
    samples_ = std::move(samples);
    nowMs_ = nowMs;
    return refreshPicture();
}

bool HistoryGraph::setData(std::vector<HistorySample> samples, std::vector<HistoryMark> marks,
                           std::int64_t nowMs) {
    setMarks(std::move(marks));
    return setSamples(std::move(samples), nowMs);
}

void HistoryGraph::relayout() {
    const QFontMetricsF fm(font());
    const double line = fm.height();
    const double dpr = devicePixelRatioF();
    const double timeLabel = fm.horizontalAdvance(QStringLiteral("00:00:00")) + line * 2;
    // The plot's width decides how the time axis steps, and the value axis's labels (which the
    // steps leave alone) where the plot starts: the width laid out last time, checked once.
    double plotWidth = plot_.width() > 10 ? plot_.width() : std::max(10, width());
    double left = 0;
    double right = 0;
    // The label widths depend on the scale and the scale on the plot's width. A first guess of 680
    // with margins of 50 and 20 leaves 610, so the second pass scales for 610 and normally finds
    // the same width again. At a steady size the first pass already agrees and ends the loop.
    for (int pass = 0; pass < 2; ++pass) {
        scale_ = graphScale(
            samples_, all_, nowMs_,
            {spanMs_, plotWidth * dpr, std::max(2, static_cast<int>(plotWidth / timeLabel))});
        // Negative figures mean that the value is not known. A series is known when a sample in
        // the span has a figure of 0 or more, and shown when one is above 0. The walk goes back
        // from the newest sample and stops at the first before the axis.
        swapKnown_ = swapShown_ = pressureKnown_ = pressureShown_ = false;
        for (auto it = samples_.rbegin(); it != samples_.rend() && it->timeMs >= scale_.fromMs;
             ++it) {
            swapKnown_ = swapKnown_ || it->swapUsedKiB >= 0;
            swapShown_ = swapShown_ || it->swapUsedKiB > 0;
            pressureKnown_ = pressureKnown_ || it->pressureHundredths >= 0;
            pressureShown_ = pressureShown_ || it->pressureHundredths > 0;
        }
        left = fm.horizontalAdvance(QStringLiteral("GiB"));
        for (const AxisTick& t : scale_.valueTicks)
            left = std::max(left, fm.horizontalAdvance(t.label));
        left = std::ceil(left + line * 0.8);
        right = std::ceil(pressureShown_ ? fm.horizontalAdvance(QStringLiteral("100%")) + line * 0.8
                                         : line);
        const double fits = std::max(10.0, width() - left - right);
        if (fits == plotWidth)
            break;
        plotWidth = fits;
    }

    // The marks shown, and their groups: a group takes the time of a triangle's width.
    const auto from =
        std::lower_bound(all_.begin(), all_.end(), scale_.fromMs,
                         [](const HistoryMark& m, std::int64_t t) { return m.timeMs < t; });
    const auto to =
        std::upper_bound(from, all_.end(), scale_.toMs,
                         [](std::int64_t t, const HistoryMark& m) { return t < m.timeMs; });
    const auto shownFrom = static_cast<std::size_t>(from - all_.begin());
    const auto shownTo = static_cast<std::size_t>(to - all_.begin());
    // With a triangle 14 wide, an axis of 3,600,000 ms and a plot 600 wide, a group takes 14 *
    // 3,600,000 / 600 = 84,000 ms. The floor of 1 keeps the width of a group from rounding to
    // zero.
    const std::int64_t bucketMs = std::max<std::int64_t>(
        1, std::llround(markWidth(line) * static_cast<double>(scale_.toMs - scale_.fromMs) /
                        plotWidth));
    // The two indexes alone are not enough: another list of marks can give the same range, which
    // the revision tells apart.
    const bool moved =
        shownFrom != shownFrom_ || shownTo != shownTo_ || shownRevision_ != marksRevision_;
    if (moved) {
        shown_.assign(from, to);
        shownFrom_ = shownFrom;
        shownTo_ = shownTo;
        shownRevision_ = marksRevision_;
        triggers_.clear();
        for (const HistoryMark& m : shown_)
            if (!triggers_.contains(m.trigger))
                triggers_ << m.trigger;
        // Sorted by name, so the legend's order does not depend on which trigger came first in the
        // span.
        triggers_.sort();
    }
    // The groups hold indexes into shown_ and must be made again whenever it changes, and also
    // when a resize or a new span alters the time a triangle covers.
    if (moved || bucketMs != bucketMs_) {
        bucketMs_ = bucketMs;
        groups_ = groupMarks(shown_, bucketMs_);
    }

    // The legend, wrapped onto as many rows as the width needs.
    const GraphColours colours(palette());
    legend_.clear();
    legend_.push_back({QStringLiteral("Available"), colours.available, Qt::SolidLine, false, {}});
    legend_.push_back({QStringLiteral("Total"), colours.total, Qt::DashLine, false, {}});
    // A figure that stays at zero is not drawn along the axis; the legend says so.
    const auto figure = [&](bool known, bool shown, const QString& name, const QColor& colour) {
        // Three cases: a figure that is never known gets no entry, one that is known but stays at
        // 0 gets a dotted entry ending in "(none)", and one above 0 gets its solid line.
        if (known)
            legend_.push_back({shown ? name : name + QStringLiteral(" (none)"),
                               colour,
                               shown ? Qt::SolidLine : Qt::DotLine,
                               false,
                               {}});
    };
    figure(swapKnown_, swapShown_, QStringLiteral("Swap in use"), colours.swap);
    figure(pressureKnown_, pressureShown_, QStringLiteral("Pressure"), colours.pressure);
    for (const QString& t : triggers_)
        legend_.push_back({triggerName(t), triggerColour(t), Qt::SolidLine, true, {}});
    const double rowHeight = line * 1.4;
    double x = left;
    double y = line * 0.4 + rowHeight / 2;
    for (LegendItem& item : legend_) {
        const double swatch = item.mark ? markWidth(line) : line * 1.4;
        const double w = swatch + line * 0.3 + fm.horizontalAdvance(item.name);
        // An item wider than the whole row stays where it is when it is first in the row; without
        // the x > left test it would leave an empty row behind.
        if (x > left && x + w > width() - right) {
            x = left;
            y += rowHeight;
        }
        item.at = QPointF(x, y);
        item.width = w;
        x += w + line;
    }
    const double top = std::ceil(y + rowHeight / 2 + line * 1.4); // the legend, then the unit
    const double bottom = std::ceil(line * 3.4); // the marks' lane, the times, the axis's name
    // The height never goes below 10, so a window too low for the legend and the labels still has
    // a plot to scale into.
    plot_ = QRectF(left, top, plotWidth, std::max(10.0, height() - top - bottom));
    // Sent only after the plot and the groups are settled, as the window answers at once by
    // reading the graph's marks and may move the cursor.
    if (moved)
        emit shownMarksChanged();

    // The same text serves screen readers and the window's summary label, which reads it back
    // after each change. It is set only when it differs, so that an unchanged summary is not
    // announced at every tick.
    const QString summary = historySummary(samples_, shown_, scale_);
    if (accessibleDescription() != summary)
        setAccessibleDescription(summary);
}

// What calls for drawing everything again when it changes. The samples are left out, as
// newestPixels follows them, and so are the colours, for which changeEvent asks for a repaint
// itself.
HistoryGraph::PictureKey HistoryGraph::pictureKey() const {
    PictureKey key{scale_, marksRevision_, plot_, {}};
    for (const LegendItem& item : legend_)
        key.legend << item.name;
    return key;
}

// Where the newest sample falls, in device pixels, for comparison with the last one drawn. It is
// empty when no sample lies within the axis, and -1 stands for a series not drawn. The pressure is
// counted from the bottom here, which does for a comparison: 2,500 hundredths in a plot 300 high
// give 75.
std::vector<int> HistoryGraph::newestPixels() const {
    if (samples_.empty() || samples_.back().timeMs < scale_.fromMs)
        return {};
    const double dpr = devicePixelRatioF();
    const auto pixel = [&](double y) { return static_cast<int>(std::lround(y * dpr)); };
    const HistorySample& s = samples_.back();
    return {pixel(scale_.y(s.availableKiB, plot_.height())),
            pixel(scale_.y(s.totalKiB, plot_.height())),
            swapShown_ ? pixel(scale_.y(s.swapUsedKiB, plot_.height())) : -1,
            pressureShown_ ? pixel(plot_.height() * s.pressureHundredths / 10'000.0) : -1};
}

bool HistoryGraph::refreshPicture() {
    // The layout must come first: the cursor's place, the key and the newest pixels are all worked
    // out from the scale and the plot it sets.
    relayout();
    moveCursor(); // the sample it stands at, or the axis under it, may have moved
    PictureKey key = pictureKey();
    std::vector<int> newest = newestPixels();
    const std::int64_t newestMs = samples_.empty() ? 0 : samples_.back().timeMs;
    if (key != drawn_) {
        drawn_ = std::move(key);
        drawnNewest_ = std::move(newest);
        drawnNewestMs_ = newestMs;
        update();
        return true;
    }
    // drawnNewestMs_ is left as it was here. The next strip therefore starts at the last sample
    // really drawn and takes in the ones passed over in between.
    if (newest == drawnNewest_)
        return false;
    // Only the newest samples moved a pixel: the plot from the newest one drawn to its right end
    // is drawn again.
    const double from = plot_.left() + scale_.x(std::min(drawnNewestMs_, newestMs), plot_.width());
    // The 4 pixels to spare on each side take in the width of the lines and their joins.
    const QRectF strip(std::floor(from) - 4, plot_.top() - 2, plot_.right() - from + 8,
                       plot_.height() + 4);
    drawnNewest_ = std::move(newest);
    drawnNewestMs_ = newestMs;
    update(strip.toAlignedRect());
    return true;
}

void HistoryGraph::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refreshPicture();
    update();
}

void HistoryGraph::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange) {
        // A change of palette alone leaves the picture's key as it was, so refreshPicture may ask
        // for nothing; the update after it repaints in the new colours.
        refreshPicture();
        update();
    }
}

void HistoryGraph::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update(plot_.adjusted(-2, -2, 2, 2).toAlignedRect()); // the frame shows the focus
}

void HistoryGraph::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update(plot_.adjusted(-2, -2, 2, 2).toAlignedRect());
}

QStringList HistoryGraph::legendNames() const {
    QStringList names;
    for (const LegendItem& item : legend_)
        names << item.name;
    return names;
}

// An item's point is the middle of its left edge, hence half a line up to the top of its area.
std::vector<QRectF> HistoryGraph::legendAreas() const {
    const double line = QFontMetricsF(font()).height();
    std::vector<QRectF> areas;
    for (const LegendItem& item : legend_)
        areas.emplace_back(item.at.x(), item.at.y() - line / 2, item.width, line);
    return areas;
}

QRectF HistoryGraph::laneArea() const {
    const double line = QFontMetricsF(font()).height();
    return {plot_.left(), plot_.bottom(), plot_.width(), std::ceil(line * 0.9)};
}

// A group stands at the middle of its first and last times, kept within the plot so that its
// triangle is not lost past an end.
double HistoryGraph::groupX(const MarkGroup& g) const {
    const double x = plot_.left() + scale_.x((g.fromMs + g.toMs) / 2, plot_.width());
    return std::clamp(x, plot_.left(), plot_.right());
}

std::optional<std::size_t> HistoryGraph::groupAt(QPointF at) const {
    const QRectF lane = laneArea();
    if (at.y() < plot_.top() || at.y() > lane.bottom() + 2)
        return std::nullopt;
    // Half a triangle's width, but at least 3: with a width of 14 a point up to 7 away still finds
    // the group.
    const double reach = std::max(3.0, markWidth(QFontMetricsF(font()).height()) / 2);
    std::optional<std::size_t> best;
    double bestDistance = reach;
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        const double d = std::abs(groupX(groups_[i]) - at.x());
        // Equal distances go to the later group, which is also the one painted on top.
        if (d <= bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

QString HistoryGraph::groupText(std::size_t index) const {
    const MarkGroup& g = groups_.at(index);
    QStringList lines;
    // Of 13 reclaims, the first 10 are listed and the last line says "and 3 more" with the time of
    // the newest. The group's first is an index into shown_, so both must come from the same
    // layout.
    for (std::size_t i = g.first; i < g.first + std::min(g.count, kTipMarks); ++i)
        lines << QStringLiteral("%1 %2: %3")
                     .arg(timeText(shown_[i].timeMs), triggerName(shown_[i].trigger),
                          shown_[i].line);
    if (g.count > kTipMarks)
        lines << QStringLiteral("and %1 more, the last at %2")
                     .arg(g.count - kTipMarks)
                     .arg(timeText(g.toMs));
    return lines.join(QLatin1Char('\n'));
}

std::optional<std::size_t> HistoryGraph::groupAtTime(std::int64_t timeMs) const {
    const double x = plot_.left() + scale_.x(timeMs, plot_.width());
    // The plot's middle height always passes groupAt's vertical test, which leaves only the
    // horizontal distance to decide.
    return groupAt({std::clamp(x, plot_.left(), plot_.right()), plot_.center().y()});
}

void HistoryGraph::setCursorTime(std::optional<std::int64_t> timeMs) {
    if (timeMs == cursor_)
        return;
    // The time is stored before anything else, since moveCursor and the readout both read it. The
    // early return above keeps a pointer resting on one time from sending the same readout again.
    cursor_ = timeMs;
    moveCursor();
    emit readoutChanged(readout());
}

void HistoryGraph::moveCursor() {
    // The old rectangle is remembered and not worked out again, because the axis may have moved
    // since it was painted. Both places are repainted: one to wipe the line, the other to draw it.
    const QRect at = cursorRect(cursor_).toAlignedRect();
    if (at == cursorDrawn_)
        return;
    update(cursorDrawn_);
    update(at);
    cursorDrawn_ = at;
}

QString HistoryGraph::readout() const {
    if (!cursor_)
        return QStringLiteral("Point at the graph, or pick a reclaim in the list, to read the "
                              "figures at that time.");
    // The nearest sample counts only within kGapMs. In a stretch without ticks the text says there
    // are no figures, yet a reclaim near that time is still added after it.
    const std::optional<std::size_t> i = nearestSample(samples_, *cursor_, kGapMs);
    QString text = i ? sampleReadout(samples_[*i])
                     : QStringLiteral("%1: no memory figures").arg(timeText(*cursor_));
    if (const std::optional<std::size_t> g = groupAtTime(*cursor_)) {
        const MarkGroup& group = groups_[*g];
        if (group.count == 1)
            text += QStringLiteral("; %1 at %2: %3")
                        .arg(triggerName(group.trigger), timeText(group.fromMs),
                             shown_[group.first].line);
        else
            text +=
                QStringLiteral("; %1 reclaims from %2 to %3, most by %4")
                    .arg(group.count)
                    .arg(timeText(group.fromMs), timeText(group.toMs), triggerName(group.trigger));
    }
    return text;
}

QRectF HistoryGraph::cursorRect(std::optional<std::int64_t> timeMs) const {
    if (!timeMs)
        return {};
    const std::optional<std::size_t> i = nearestSample(samples_, *timeMs, kGapMs);
    // Uses the nearest sample's time as drawCursor does, so that the area asked for is the one
    // drawn in. The reach of 8 takes in the dots, whose radius is 3.5 plus half of their outline.
    const double x = plot_.left() + scale_.x(i ? samples_[*i].timeMs : *timeMs, plot_.width());
    const double reach = 8;
    return QRectF(x - reach, plot_.top() - reach, 2 * reach,
                  laneArea().bottom() - plot_.top() + 2 * reach);
}

void HistoryGraph::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (at.x() >= plot_.left() && at.x() <= plot_.right() && at.y() >= plot_.top() &&
        at.y() <= laneArea().bottom()) {
        setCursorTime(scale_.timeAt(at.x() - plot_.left(), plot_.width()));
    } else {
        setCursorTime(std::nullopt);
    }
}

void HistoryGraph::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // With the focus in the graph the cursor stays when the pointer leaves, so that the keys can
    // go on from it.
    if (!hasFocus())
        setCursorTime(std::nullopt);
}

void HistoryGraph::keyPressEvent(QKeyEvent* event) {
    // A hundredth of the axis but at least a second: an axis of an hour steps by 36 s, and by 360
    // s with Shift.
    const std::int64_t step = std::max<std::int64_t>(1000, (scale_.toMs - scale_.fromMs) / 100);
    const std::int64_t newest = samples_.empty() ? nowMs_ : samples_.back().timeMs;
    // The later of the axis's start and the first sample. Left and Home stop there, so they do not
    // walk into a part from before the first sample.
    const std::int64_t oldest =
        std::max(scale_.fromMs, samples_.empty() ? scale_.fromMs : samples_.front().timeMs);
    // With no cursor yet the newest time is the starting point, so the first Left lands one step
    // before it.
    const std::int64_t at = cursor_.value_or(newest);
    switch (event->key()) {
    case Qt::Key_Left:
        setCursorTime(
            std::max(oldest, at - (event->modifiers() & Qt::ShiftModifier ? 10 : 1) * step));
        return;
    case Qt::Key_Right:
        setCursorTime(
            std::min(newest, at + (event->modifiers() & Qt::ShiftModifier ? 10 : 1) * step));
        return;
    case Qt::Key_Home:
        setCursorTime(oldest);
        return;
    case Qt::Key_End:
        setCursorTime(newest);
        return;
    case Qt::Key_Escape:
        // Escape is used up only when there is a cursor to clear; otherwise it goes on to the base
        // class, which lets a parent have it.
        if (cursor_) {
            setCursorTime(std::nullopt);
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

bool HistoryGraph::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(e);
        if (const std::optional<std::size_t> i = groupAt(help->pos()))
            QToolTip::showText(help->globalPos(), groupText(*i), this);
        else
            QToolTip::hideText();
        // Reported as handled even when no group is near, since hiding a tooltip left from another
        // group is the answer then.
        return true;
    }
    return QWidget::event(e);
}

// Only the parts asked for are drawn: the backing store keeps the rest from the last paint.
void HistoryGraph::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // Each rectangle is drawn by itself under its own clip, so the narrow strip of a tick does not
    // grow into one large box with the cursor's area. The restore drops the clip and the pens
    // before the next.
    for (const QRect& r : event->region()) {
        p.save();
        p.setClipRect(r);
        drawPicture(p, r);
        drawCursor(p);
        p.restore();
    }
}

void HistoryGraph::drawCursor(QPainter& p) const {
    if (!cursor_)
        return;
    const GraphColours colours(palette());
    // At the sample the readout tells of, where there is one near.
    const std::optional<std::size_t> i = nearestSample(samples_, *cursor_, kGapMs);
    const std::int64_t t = i ? samples_[*i].timeMs : *cursor_;
    const double x =
        std::clamp(plot_.left() + scale_.x(t, plot_.width()), plot_.left(), plot_.right());
    QColor line = colours.text;
    line.setAlphaF(0.7f);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(line, 1.0));
    p.drawLine(QPointF(x, plot_.top()), QPointF(x, laneArea().bottom()));
    // Without a sample near, only the line is drawn: there are no values to put dots on.
    if (!i)
        return;
    const HistorySample& s = samples_[*i];
    // Takes a distance from the plot's top. Pressure is measured from the bottom and has to be
    // turned over: 2,500 hundredths in a plot 300 high lie 225 down.
    const auto dot = [&](double y, const QColor& c) {
        p.setPen(QPen(colours.base, 1.5));
        p.setBrush(c);
        p.drawEllipse(QPointF(x, plot_.top() + y), 3.5, 3.5);
    };
    dot(scale_.y(s.totalKiB, plot_.height()), colours.total);
    if (swapShown_ && s.swapUsedKiB >= 0)
        dot(scale_.y(s.swapUsedKiB, plot_.height()), colours.swap);
    if (pressureShown_ && s.pressureHundredths >= 0)
        dot(plot_.height() - plot_.height() * s.pressureHundredths / 10'000.0, colours.pressure);
    // Drawn last, so that the available memory's dot stays visible where others fall on it.
    dot(scale_.y(s.availableKiB, plot_.height()), colours.available);
}

void HistoryGraph::drawPicture(QPainter& p, const QRectF& area) const {
    const GraphColours colours(palette());
    const QFontMetricsF fm(font());
    const double line = fm.height();
    const QRectF plot = plot_;
    const QRectF lane = laneArea();
    p.fillRect(area, colours.base);
    // Only what falls in the area is laid out and drawn.
    const auto inArea = [&](const QRectF& r) { return area.intersects(r); };
    // Both times are a text line's height wider than the area, so that strokes and joins reaching
    // in from just outside are drawn too.
    const std::int64_t firstMs = scale_.timeAt(area.left() - plot.left() - line, plot.width());
    const std::int64_t lastMs = scale_.timeAt(area.right() - plot.left() + line, plot.width());
    const auto text = [&](const QRectF& r, int flags, const QString& t) {
        if (inArea(r))
            p.drawText(r, flags, t);
    };
    p.setFont(font());
    const auto xOf = [&](std::int64_t t) { return plot.left() + scale_.x(t, plot.width()); };
    const auto yOf = [&](std::int64_t kib) { return plot.top() + scale_.y(kib, plot.height()); };
    // Grid lines on whole pixels, drawn without smoothing so that they stay one pixel wide.
    const auto crisp = [&](double v) { return std::floor(v) + 0.5; };

    // The value axis in GiB, with its grid.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const AxisTick& t : scale_.valueTicks) {
        const double y = yOf(t.value);
        p.setPen(QPen(colours.grid, 1));
        p.drawLine(QPointF(plot.left(), crisp(y)), QPointF(plot.right(), crisp(y)));
        p.setPen(colours.text);
        text(QRectF(0, y - line / 2, plot.left() - line * 0.4, line),
             Qt::AlignRight | Qt::AlignVCenter, t.label);
    }
    text(QRectF(0, plot.top() - line * 1.5, plot.left() - line * 0.4, line),
         Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("GiB"));
    // Pressure on its own axis at the right, 0 to 100 %.
    if (pressureShown_)
        for (int percent = 0; percent <= 100; percent += 25) {
            const double y = plot.bottom() - plot.height() * percent / 100.0;
            text(QRectF(plot.right() + line * 0.4, y - line / 2, line * 4, line),
                 Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%1%").arg(percent));
        }
    // The time axis in local time, its labels under the marks' lane.
    for (const AxisTick& t : scale_.timeTicks) {
        const double x = xOf(t.value);
        p.setPen(QPen(colours.grid, 1));
        p.drawLine(QPointF(crisp(x), plot.top()), QPointF(crisp(x), plot.bottom()));
        p.setPen(colours.text);
        const double w = fm.horizontalAdvance(t.label);
        text(QRectF(x - w / 2 - 2, lane.bottom() + line * 0.1, w + 4, line), Qt::AlignCenter,
             t.label);
    }
    text(QRectF(plot.left(), lane.bottom() + line * 1.2, plot.width(), line),
         Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Local time"));

    // The series inside the plot, each broken where ticks are missing; the available memory
    // over a light fill of its own colour.
    p.setRenderHint(QPainter::Antialiasing);
    // A series as lines, each broken where ticks are missing, from the sample before the area to
    // the one after it; with each line, the length of its part before the area, so that a dashed
    // line drawn in parts keeps its dashes where they were.
    struct Run {
        QPolygonF points;
        double lead = 0;
    };
    // valueOf gives a sample's y, or nothing where the figure is not known, which ends the line
    // there as a gap in time does.
    const auto runs = [&](auto valueOf) {
        std::vector<Run> out;
        std::int64_t lastT = 0;
        bool open = false;
        auto it =
            std::lower_bound(samples_.begin(), samples_.end(), std::max(firstMs, scale_.fromMs),
                             [](const HistorySample& s, std::int64_t t) { return s.timeMs < t; });
        // One sample back, because the stretch that enters the area starts at a point outside it.
        if (it != samples_.begin())
            --it;
        for (; it != samples_.end(); ++it) {
            const HistorySample& s = *it;
            const std::optional<double> y = valueOf(s);
            if (s.timeMs < scale_.fromMs || !y) {
                open = false;
                if (s.timeMs > lastMs)
                    break;
                continue;
            }
            if (!open || s.timeMs - lastT > kGapMs) {
                out.emplace_back();
                // Where the line began before the area: the length of its part left out.
                if (out.size() == 1) {
                    // Only the first line can have begun before the area; later ones start within
                    // it and keep a lead of 0.
                    QPointF at(xOf(s.timeMs), *y);
                    for (auto back = it; back != samples_.begin();) {
                        const HistorySample& before = *--back;
                        const std::optional<double> by = valueOf(before);
                        // These are the same breaks as in the forward walk. If one is changed
                        // without the other, the lead no longer matches the line and the dashes
                        // jump between partial repaints.
                        if (!by || before.timeMs < scale_.fromMs ||
                            (back + 1)->timeMs - before.timeMs > kGapMs)
                            break;
                        const QPointF prior(xOf(before.timeMs), *by);
                        out.back().lead += std::hypot(at.x() - prior.x(), at.y() - prior.y());
                        at = prior;
                    }
                }
            }
            out.back().points << QPointF(xOf(s.timeMs), *y);
            open = true;
            lastT = s.timeMs;
            // The test comes after the point is added, so the first sample past the area is
            // included and the stretch that leaves it is whole.
            if (s.timeMs > lastMs)
                break;
        }
        return out;
    };
    const auto stroke = [&](const std::vector<Run>& lines, const QColor& colour, Qt::PenStyle style,
                            double widthPx) {
        for (const Run& run : lines) {
            if (run.points.size() < 2)
                continue;
            QPen pen(colour, widthPx, style);
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::RoundJoin);
            // Qt counts the dash offset in pen widths, not pixels: a lead of 26 at a width of 1.3
            // is an offset of 20.
            pen.setDashOffset(run.lead / widthPx);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(run.points);
        }
    };
    p.save();
    // IntersectClip keeps the clip of the rectangle being painted; the default would replace it
    // and draw over parts not asked for.
    p.setClipRect(plot.adjusted(0, -2, 0, -1), Qt::IntersectClip);
    const std::vector<Run> available =
        runs([&](const HistorySample& s) { return std::optional<double>(yOf(s.availableKiB)); });
    for (const Run& run : available) {
        if (run.points.size() < 2)
            continue;
        // The line's points followed by two on the plot's bottom, right end first, close into the
        // filled shape. It is painted before the strokes, so every line lies over it.
        QPolygonF under = run.points;
        under << QPointF(under.back().x(), plot.bottom())
              << QPointF(under.front().x(), plot.bottom());
        p.setPen(Qt::NoPen);
        p.setBrush(colours.availableFill);
        p.drawPolygon(under);
    }
    stroke(runs([&](const HistorySample& s) { return std::optional<double>(yOf(s.totalKiB)); }),
           colours.total, Qt::DashLine, 1.3);
    if (swapShown_)
        stroke(runs([&](const HistorySample& s) {
                   return s.swapUsedKiB < 0 ? std::nullopt
                                            : std::optional<double>(yOf(s.swapUsedKiB));
               }),
               colours.swap, Qt::SolidLine, 1.6);
    if (pressureShown_)
        stroke(runs([&](const HistorySample& s) {
                   return s.pressureHundredths < 0
                              ? std::nullopt
                              : std::optional<double>(plot.bottom() - plot.height() *
                                                                          s.pressureHundredths /
                                                                          10'000.0);
               }),
               colours.pressure, Qt::SolidLine, 1.4);
    // The main series goes over the others, with the same points as its fill.
    stroke(available, colours.available, Qt::SolidLine, 2.0);
    p.restore();

    // The frame, in the available memory's colour while the graph has the focus.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(hasFocus() ? QPen(colours.available, 2) : QPen(colours.total, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(crisp(plot.left()), crisp(plot.top()), std::floor(plot.width()),
                      std::floor(plot.height())));

    // The reclaims in their lane under the axis, one triangle a group.
    p.setRenderHint(QPainter::Antialiasing);
    const double w = markWidth(line);
    // Widened by a triangle's width, since one at either end of the plot reaches out past the
    // lane.
    if (inArea(lane.adjusted(-w, 0, w, 0)))
        for (const MarkGroup& g : groups_) {
            const double x = groupX(g);
            if (x + w >= area.left() && x - w <= area.right())
                fillTriangle(p, x, lane.bottom() - 1, w, triggerColour(g.trigger));
        }

    // The legend: the series, then the triggers that have marks.
    for (const LegendItem& item : legend_) {
        if (!inArea(QRectF(item.at.x(), item.at.y() - line, width(), 2 * line)))
            continue;
        double x = item.at.x();
        const double y = item.at.y();
        if (item.mark) {
            // The triangle is 0.9 of its width high, so a bottom 0.45 below y centres it on the
            // text.
            fillTriangle(p, x + w / 2, y + w * 0.45, w, item.colour);
            x += w + line * 0.3;
        } else {
            p.setPen(QPen(item.colour, 2.0, item.style, Qt::FlatCap));
            p.drawLine(QPointF(x, y), QPointF(x + line * 1.4, y));
            // The swatch of 1.4 and the gap of 0.3, as relayout counts them for the item's width.
            // The two must agree, or the names run into the next item.
            x += line * 1.7;
        }
        p.setPen(colours.text);
        text(QRectF(x, y - line / 2, fm.horizontalAdvance(item.name) + 2, line),
             Qt::AlignLeft | Qt::AlignVCenter, item.name);
    }
}

// The children are made in the order a screen reader reads them.
HistoryWindow::HistoryWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), graph_(new HistoryGraph(this)), readout_(new QLabel(this)),
      summary_(new QLabel(this)), status_(new QLabel(this)),
      listLabel_(new QLabel(QStringLiteral("&Reclaims shown, newest first:"), this)),
      list_(new QTableView(this)), model_(new ReclaimListModel(this)) {
    installAccessibleRoles();
    setWindowTitle(QStringLiteral("History - Velto Quorvin 3.x"));
    setAttribute(Qt::WA_QuitOnClose, false); // closing the main window ends the program
    setObjectName(QStringLiteral("HistoryWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(graph_, 3);
    layout->addWidget(readout_);
    layout->addWidget(summary_);
    layout->addWidget(status_);
    // Makes Alt+R from the label's text move the focus to the list.
    listLabel_->setBuddy(list_);
    layout->addWidget(listLabel_);
    layout->addWidget(list_, 1);

    readout_->setObjectName(QStringLiteral("HistoryReadout"));
    // Two lines high whatever it says, so that the graph does not move as the pointer does.
    readout_->setWordWrap(true);
    readout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    readout_->setFixedHeight(2 * readout_->fontMetrics().lineSpacing() + 2);
    readout_->setText(graph_->readout());
    summary_->setObjectName(QStringLiteral("HistorySummary"));
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setObjectName(QStringLiteral("HistoryStatus"));
    status_->setWordWrap(true);
    status_->hide();

    list_->setObjectName(QStringLiteral("HistoryList"));
    list_->setAccessibleName(QStringLiteral("Reclaims shown"));
    list_->setModel(model_);
    list_->setShowGrid(false);
    list_->setWordWrap(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 4);
    list_->horizontalHeader()->setHighlightSections(false);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The first two columns as wide as their widest text can be, measured once.
    const QFontMetrics fm = list_->fontMetrics();
    list_->setColumnWidth(0, fm.horizontalAdvance(QStringLiteral("00:00:00")) + fm.height());
    list_->setColumnWidth(1, fm.horizontalAdvance(QStringLiteral("command-line")) + fm.height());

    connect(graph_, &HistoryGraph::readoutChanged, readout_, &QLabel::setText);
    // The list is filled from the marks the graph shows and not from those handed to the window,
    // so both leave out the same reclaims when the span moves on.
    connect(graph_, &HistoryGraph::shownMarksChanged, this,
            [this] { model_->setMarks(graph_->marks()); });
    // Must come after setModel, which gives the view a new selection model. The current row
    // becomes invalid when the model is reset, and the cursor then stays where it was.
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    graph_->setCursorTime(model_->at(current.row()).timeMs);
            });
    setTabOrder(graph_, list_);
    resize(760, 560);
}

void HistoryWindow::setMarks(std::vector<HistoryMark> marks) {
    graph_->setMarks(std::move(marks));
    // Comes after the graph has taken the data, since its layout is what rewrites the summary.
    syncSummary();
}

void HistoryWindow::setSamples(std::vector<HistorySample> samples, std::int64_t nowMs) {
    graph_->setSamples(std::move(samples), nowMs);
    syncSummary();
}

void HistoryWindow::setData(std::vector<HistorySample> samples, std::vector<HistoryMark> marks,
                            std::int64_t nowMs) {
    graph_->setData(std::move(samples), std::move(marks), nowMs);
    syncSummary();
}

void HistoryWindow::setStatus(const QString& text) {
    if (status_->text() != text)
        status_->setText(text);
    // An empty text hides the label, so it takes no room in the layout once there is nothing to
    // report.
    status_->setVisible(!text.isEmpty());
}

void HistoryWindow::syncSummary() {
    const QString summary = graph_->accessibleDescription();
    if (summary_->text() != summary)
        summary_->setText(summary);
}

void HistoryWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) // minimised windows go on showing the ticks
        emit hidden();
}

} // namespace quorvin
