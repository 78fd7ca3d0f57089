#pragma once
// The history window: a graph of memory over a span (the last hour: available against the total,
// swap in use, the session's memory pressure where it is known) with the reclaims as marks in a
// lane under the time axis, coloured by trigger, those that fall on the same few pixels drawn as
// one mark with one tooltip listing them; under it the figures at the pointer's time (or at the
// time the keyboard or the list picked), the summary a screen reader reads, and the list of the
// reclaims shown, newest first, which is the keyboard's way to them. Drawn with the window's
// palette, so it follows light and dark themes.
//
// The picture is drawn again only where something in it moves by a pixel: all of it when the time
// axis steps by a pixel's worth of time, the marks, the size or the palette change; the plot's
// right end when only a new sample lands on another pixel; a strip round the pointer's cursor
// when it moves. The backing store keeps the rest, and what is drawn is only what falls there.
#include "memory/memory_history.h"

#include <QColor>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QTableView;

namespace quorvin {

class ReclaimListModel;

// The colour of a trigger's marks; one that reads on light and dark backgrounds alike.
QColor triggerColour(const QString& trigger);

class HistoryGraph : public QWidget {
    Q_OBJECT
public:
    explicit HistoryGraph(QWidget* parent = nullptr);

    // The longest span shown (an hour unless told otherwise).
    void setSpan(std::int64_t spanMs);
    // The reclaims, in any order; those outside the span are not shown.
    void setMarks(std::vector<HistoryMark> marks);
    // The samples, oldest first, as of nowMs. True when the picture changed and is drawn again.
    bool setSamples(std::vector<HistorySample> samples, std::int64_t nowMs);
    bool setData(std::vector<HistorySample> samples, std::vector<HistoryMark> marks,
                 std::int64_t nowMs);

    const GraphScale& scale() const { return scale_; }
    // The marks shown, oldest first, and the groups they are drawn in.
    const std::vector<HistoryMark>& marks() const { return shown_; }
    const std::vector<MarkGroup>& groups() const { return groups_; }
    // The plot inside the axes, and the lane of the marks under it, in the widget's coordinates.
    QRectF plotArea() const { return plot_; }
    QRectF laneArea() const;
    double groupX(const MarkGroup& group) const;
    // The group drawn within a few pixels of a point in the lane or the plot; nothing elsewhere.
    std::optional<std::size_t> groupAt(QPointF at) const;
    // A group's tooltip: each reclaim's local time, trigger and report line, the first ten.
    QString groupText(std::size_t group) const;

    // The legend's entries as laid out: their names, and where each is drawn.
    QStringList legendNames() const;
    std::vector<QRectF> legendAreas() const;

    // The time the readout tells of, where the pointer, the keyboard or the list put it.
    std::optional<std::int64_t> cursorTime() const { return cursor_; }
    void setCursorTime(std::optional<std::int64_t> timeMs);
    // The figures at the cursor's time and the reclaims drawn there, or how to get them.
    QString readout() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void readoutChanged(const QString& text);
    // The marks shown changed: new ones, or old ones that left the span.
    void shownMarksChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct LegendItem {
        QString name;
        QColor colour;
        Qt::PenStyle style;
        bool mark;  // a trigger's triangle, not a series' line
        QPointF at; // the left end, halfway up
        double width = 0;
    };
    // What the picture is drawn from, but the samples: while it stays the same, only the newest
    // samples can change it, and only at the plot's right end.
    struct PictureKey {
        GraphScale scale;
        std::uint64_t marks = 0;
        QRectF plot;
        QStringList legend;
        bool operator==(const PictureKey&) const = default;
    };
    void relayout();
    bool refreshPicture();
    PictureKey pictureKey() const;
    // Each series' device pixel at the newest sample.
    std::vector<int> newestPixels() const;
    // Draws what falls in the area (the widget's coordinates).
    void drawPicture(QPainter& p, const QRectF& area) const;
    void drawCursor(QPainter& p) const;
    QRectF cursorRect(std::optional<std::int64_t> timeMs) const;
    // Asks for the cursor to be drawn where it now stands, and for where it was to be drawn again.
    void moveCursor();
    // The group drawn within a few pixels of a time's place on the axis.
    std::optional<std::size_t> groupAtTime(std::int64_t timeMs) const;

    std::int64_t spanMs_ = kHistorySpanMs;
    std::int64_t nowMs_ = 0;
    std::vector<HistorySample> samples_;
    std::vector<HistoryMark> all_; // oldest first
    std::uint64_t marksRevision_ = 1;
    std::vector<HistoryMark> shown_;
    // shown_ is all_[shownFrom_, shownTo_) as all_ was at shownRevision_.
    std::size_t shownFrom_ = 0, shownTo_ = 0;
    std::uint64_t shownRevision_ = 0;
    std::vector<MarkGroup> groups_;
    std::int64_t bucketMs_ = 1;
    GraphScale scale_;
    QRectF plot_;
    std::vector<LegendItem> legend_;
    bool swapShown_ = false, swapKnown_ = false;
    bool pressureShown_ = false, pressureKnown_ = false;
    std::optional<std::int64_t> cursor_;
    QRect cursorDrawn_;
    QStringList triggers_; // of the marks shown, sorted
    PictureKey drawn_;
    std::vector<int> drawnNewest_;
    std::int64_t drawnNewestMs_ = 0;
};

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(QWidget* parent = nullptr);

    void setSpan(std::int64_t spanMs) { graph_->setSpan(spanMs); }
    void setMarks(std::vector<HistoryMark> marks);
    void setSamples(std::vector<HistorySample> samples, std::int64_t nowMs);
    void setData(std::vector<HistorySample> samples, std::vector<HistoryMark> marks,
                 std::int64_t nowMs);
    // A line on the state of the log ("Reading the reclaim log…", what could not be read);
    // empty hides it.
    void setStatus(const QString& text);

    HistoryGraph* graph() const { return graph_; }
    QLabel* readout() const { return readout_; }
    QLabel* summary() const { return summary_; }
    QLabel* status() const { return status_; }
    QTableView* list() const { return list_; }

signals:
    void hidden();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void syncSummary();

    HistoryGraph* graph_;
    QLabel* readout_;
    QLabel* summary_;
    QLabel* status_;
    QLabel* listLabel_;
    QTableView* list_;
    ReclaimListModel* model_;
};

} // namespace quorvin
