#pragma once
// A horizontal bar gauge: a 1-pixel black frame, white back, black fill from the left in
// proportion to Progress, and the truncated percentage printed in the middle.
#include <QWidget>
#include <cstdint>

class QPainter;

namespace quorvin {

// Prints text centred on a bar, black over the empty part and white over the filled part, so it
// stays readable wherever the edge of the fill crosses it. Leaves the painter clipped.
void drawTextAcrossFill(QPainter& p, const QRect& bar, const QRect& filled, const QString& text);

class TGauge : public QWidget {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent);
    std::int64_t MaxValue() const { return max_; }
    std::int64_t Progress() const { return progress_; }
    // Stored unchanged, no clamping.
    void SetMaxValue(std::int64_t value);
    // Ignored unless within kMinValue..MaxValue; repaints only when the percentage changes.
    void SetProgress(std::int64_t value);
    // Truncated (Progress - Min) * 100 / (Max - Min), or 0 when Max equals Min.
    std::int64_t PercentDone() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // The gauge's MinValue: this program never moves it from 0.
    static constexpr std::int64_t kMinValue = 0;
    std::int64_t max_ = 100;
    std::int64_t progress_ = 0;
};

} // namespace quorvin
