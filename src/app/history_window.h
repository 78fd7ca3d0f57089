#pragma once
// The history window: a graph of the last hour of memory (available against the total, swap in
// use, the session's memory pressure where it is known) with each reclaim as a mark on the time
// axis, coloured by its trigger, its report line as its tooltip; under it the summary a screen
// reader reads. Drawn with the window's palette, so it follows light and dark themes.
#include "memory/memory_history.h"

#include <QColor>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;

namespace quorvin {

// The colour of a trigger's marks; one that reads on light and dark backgrounds alike.
QColor triggerColour(const QString& trigger);

class HistoryGraph : public QWidget {
    Q_OBJECT
public:
    explicit HistoryGraph(QWidget* parent = nullptr);

    // What to draw as of nowMs.
    void setData(std::vector<HistorySample> samples, std::vector<HistoryMark> marks,
                 std::int64_t nowMs);

    const GraphScale& scale() const { return scale_; }
    const std::vector<HistoryMark>& marks() const { return marks_; }
    // The plot inside the axes, in the widget's coordinates.
    QRectF plotArea() const;
    // The mark drawn within a few pixels of a point, nearest first; nothing elsewhere.
    std::optional<std::size_t> markAt(QPointF at) const;
    // The tooltip of a mark: its local time, trigger and report line.
    QString markText(std::size_t index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::vector<HistorySample> samples_;
    std::vector<HistoryMark> marks_;
    GraphScale scale_;
    bool pressure_ = false;
};

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(QWidget* parent = nullptr);

    void setData(std::vector<HistorySample> samples, std::vector<HistoryMark> marks,
                 std::int64_t nowMs);
    HistoryGraph* graph() const { return graph_; }
    QLabel* summary() const { return summary_; }

signals:
    void hidden();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    HistoryGraph* graph_;
    QLabel* summary_;
};

} // namespace quorvin
