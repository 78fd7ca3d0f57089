#pragma once
// Thin controls over Qt widgets with the semantics the handlers rely on: a click or a state change
// made from code runs the handler directly (so an error in it travels up to whoever made the
// change), while a user's click enters the handler through the window's error guard.
#include <QCheckBox>
#include <QFrame>
#include <QGlyphRun>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <functional>

namespace quorvin {

using Handler = std::function<void()>;
// Runs a handler for an event that comes from the user; catches and reports its errors.
using Guard = std::function<void(const Handler&)>;

class TLabel : public QLabel {
    Q_OBJECT
public:
    TLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {}
    QString Caption() const { return text(); }
    // Writing the text the label already holds does nothing (no repaint).
    void SetCaption(const QString& caption) {
        if (caption == text())
            return;
        const bool sameWidth = (autoSize_ || growLeftTo_ >= 0) && keepsWidth(caption);
        if (sameWidth && swapDigits(caption))
            return;
        setText(caption);
        if (sameWidth)
            return;
        if (autoSize_)
            fitText();
        else if (growLeftTo_ >= 0)
            fitLeftwards();
    }
    // An auto-sized label takes the size of its text whenever the text changes.
    void SetAutoSize(bool autoSize) {
        autoSize_ = autoSize;
        if (autoSize_) {
            fitText();
        } else {
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
    }

    // A right-aligned field of fixed size that widens to its left, down to x = left, when its
    // text would not fit (five-digit megabyte figures on today's machines), and never shrinks
    // below the size it was given.
    void SetGrowLeftTo(int left) {
        growLeftTo_ = left;
        designWidth_ = width();
        fitLeftwards();
    }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Whether the caption has the width of the one shown without measuring it: a figure that
    // moves changes only digits, and where the font gives every digit one width (as the fonts
    // made for screens do, so that columns of figures line up) the text keeps its width. Measuring
    // means shaping the whole text, the largest part of a tick's cost.
    bool keepsWidth(const QString& caption) const;
    // The advance of '0' in the label's font, measured once per font with whether all ten
    // digits share it.
    qreal digitWidth() const;
    mutable qreal digitWidth_ = -1; // not measured yet
    mutable bool digitsShareWidth_ = false;

    // A one-line plain text is drawn from its glyphs, laid out once where Qt's label would draw
    // them; a figure whose digits move swaps the digits' glyphs in place rather than shaping and
    // laying out the whole text again on every repaint.
    bool drawsOwnGlyphs() const;
    void layOutGlyphs();
    // Shows the caption by swapping the glyphs of its digits and repainting only where they
    // are; false where the label does not draw its own glyphs.
    bool swapDigits(const QString& caption);
    QGlyphRun glyphs_;             // where the text's glyphs go, in the label's coordinates
    QString glyphsOf_;             // the text they are; another text is laid out again
    QRect glyphsRect_;             // the contents rectangle they were laid out in
    QVector<quint32> digitGlyphs_; // the glyphs of '0' to '9' in the run's font

    // The size is held fixed at the text's own: a label of fixed size asks its parent for no
    // new layout when its text changes, so a figure that keeps its width costs only its repaint.
    void fitText() {
        const QSize wanted = sizeHint();
        if (wanted != size() || minimumSize() != maximumSize())
            setFixedSize(wanted);
    }
    void fitLeftwards() {
        const int right = x() + width();
        const int wanted = std::max(designWidth_, sizeHint().width());
        const int w = std::min(wanted, right - growLeftTo_);
        setGeometry(right - w, y(), w, height());
    }
    bool autoSize_ = false;
    int growLeftTo_ = -1;
    int designWidth_ = 0;
};

class TButton : public QPushButton {
    Q_OBJECT
public:
    TButton(const QString& caption, QWidget* parent, Guard guard);
    Handler OnClick;
    // Runs the click handler at once, visible or not, enabled or not.
    void Click() {
        if (OnClick)
            OnClick();
    }
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }
};

class TCheckBox : public QCheckBox {
    Q_OBJECT
public:
    TCheckBox(const QString& caption, QWidget* parent, Guard guard);
    Handler OnClick;
    bool Checked() const { return isChecked(); }
    // A different state runs the click handler, exactly as a user's click would; the same state
    // does nothing.
    void SetChecked(bool checked) {
        if (checked == isChecked())
            return;
        setChecked(checked);
        if (OnClick)
            OnClick();
    }
};

class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent);
};

} // namespace quorvin
