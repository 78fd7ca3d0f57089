#include "app/widgets/controls.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QRawFont>
#include <QStyleOption>
#include <QTextLayout>

namespace quorvin {

namespace {

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

bool TLabel::keepsWidth(const QString& caption) const {
    const QString shown = text();
    if (caption.size() != shown.size())
        return false;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] != shown[i] && !(isDigit(caption[i]) && isDigit(shown[i])))
            return false;
    }
    digitWidth();
    return digitsShareWidth_;
}

qreal TLabel::digitWidth() const {
    if (digitWidth_ < 0) {
        const QFontMetricsF metrics(font());
        digitWidth_ = metrics.horizontalAdvance(QLatin1Char('0'));
        digitsShareWidth_ = true;
        for (char d = '1'; d <= '9'; ++d) {
            if (metrics.horizontalAdvance(QLatin1Char(d)) != digitWidth_)
                digitsShareWidth_ = false;
        }
    }
    return digitWidth_;
}

void TLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        digitWidth_ = -1;
        glyphsOf_.clear();
    }
    QLabel::changeEvent(event);
}

bool TLabel::drawsOwnGlyphs() const {
    // What the label's own painting would do beyond one line of plain text at the left.
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    return textFormat() == Qt::PlainText && !wordWrap() && frameWidth() == 0 && margin() == 0 &&
           indent() <= 0 && (horizontal == Qt::AlignLeft || horizontal == 0) &&
           layoutDirection() == Qt::LeftToRight && isEnabled() && !text().isEmpty() &&
           !text().contains(QLatin1Char('&')) && !text().contains(QLatin1Char('\n')) &&
           !text().contains(QLatin1Char('\t'));
}

// The text laid out as the label's style draws it: one line at the contents' left, centred
// vertically unless aligned to the top or bottom.
void TLabel::layOutGlyphs() {
    glyphs_ = QGlyphRun();
    glyphsOf_ = text();
    glyphsRect_ = contentsRect();
    if (!drawsOwnGlyphs())
        return;
    QTextLayout layout(text(), font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(0x01000000);
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // Only where every character is one glyph of one font can a digit's glyph be swapped.
    if (runs.size() != 1 || runs.front().glyphIndexes().size() != text().size())
        return;
    const qreal height = line.ascent() + line.descent();
    qreal y = 0;
    if (alignment() & Qt::AlignBottom)
        y = glyphsRect_.height() - height;
    else if (alignment() & Qt::AlignVCenter || !(alignment() & Qt::AlignTop))
        y = (glyphsRect_.height() - height) / 2;
    QGlyphRun run = runs.front();
    QList<QPointF> positions = run.positions();
    for (QPointF& p : positions)
        p += QPointF(glyphsRect_.x(), glyphsRect_.y() + y);
    run.setPositions(positions);
    digitGlyphs_ = run.rawFont().glyphIndexesForString(QStringLiteral("0123456789"));
    if (digitGlyphs_.size() != 10)
        return;
    glyphs_ = run;
}

bool TLabel::swapDigits(const QString& caption) {
    if (glyphs_.isEmpty() || glyphsOf_ != text() || glyphsRect_ != contentsRect() || !isVisible() ||
        !drawsOwnGlyphs())
        return false;
    const QString shown = text();
    QList<quint32> indexes = glyphs_.glyphIndexes();
    const QList<QPointF> positions = glyphs_.positions();
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] != shown[i]) {
            indexes[i] = digitGlyphs_[caption[i].unicode() - '0'];
            if (first < 0)
                first = i;
            last = i;
        }
    }
    glyphs_.setGlyphIndexes(indexes);
    glyphsOf_ = caption;
    // Qt's label would repaint all of itself for a new text: only the changed digits are
    // repainted, with half a digit's width either side for whatever ink a glyph has beyond
    // its advance.
    const qreal digit = digitWidth();
    const qreal left = positions[first].x() - digit / 2;
    const qreal right =
        (last + 1 < positions.size() ? positions[last + 1].x() : positions[last].x() + digit) +
        digit / 2;
    setUpdatesEnabled(false);
    setText(caption);
    setAttribute(Qt::WA_ForceUpdatesDisabled, false);
    setAttribute(Qt::WA_UpdatesDisabled, false);
    update(QRectF(left, 0, right - left, height()).toAlignedRect());
    return true;
}

void TLabel::paintEvent(QPaintEvent* event) {
    if (glyphsOf_ != text() || glyphsRect_ != contentsRect())
        layOutGlyphs();
    if (glyphs_.isEmpty() || !drawsOwnGlyphs()) {
        QLabel::paintEvent(event);
        return;
    }
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    painter.setPen(option.palette.color(foregroundRole()));
    if (event->rect().contains(rect())) {
        painter.drawGlyphRun(QPointF(0, 0), glyphs_);
        return;
    }
    // Only the glyphs in the repainted part, with the same half digit of ink as when it was
    // asked for.
    const QList<QPointF> positions = glyphs_.positions();
    const QList<quint32> indexes = glyphs_.glyphIndexes();
    const qreal ink = digitWidth() / 2;
    const qreal left = event->rect().left() - ink;
    const qreal right = event->rect().right() + 1 + ink;
    QList<QPointF> somePositions;
    QList<quint32> someIndexes;
    for (qsizetype i = 0; i < positions.size(); ++i) {
        const qreal end = i + 1 < positions.size() ? positions[i + 1].x() : rect().right() + 1;
        if (end >= left && positions[i].x() <= right) {
            somePositions << positions[i];
            someIndexes << indexes[i];
        }
    }
    QGlyphRun some = glyphs_;
    some.setGlyphIndexes(someIndexes);
    some.setPositions(somePositions);
    painter.drawGlyphRun(QPointF(0, 0), some);
}

TButton::TButton(const QString& caption, QWidget* parent, Guard guard)
    : QPushButton(caption, parent) {
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this, guard] { guard([this] { Click(); }); });
}

TCheckBox::TCheckBox(const QString& caption, QWidget* parent, Guard guard)
    : QCheckBox(caption, parent) {
    // clicked() comes only from the user; SetChecked() calls the handler itself.
    connect(this, &QCheckBox::clicked, this, [this, guard] {
        guard([this] {
            if (OnClick)
                OnClick();
        });
    });
}

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
}

} // namespace quorvin
