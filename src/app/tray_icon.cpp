/*
 * Keeps the tray icon in step with the main form and passes clicks and menu choices back to it.
 * The form's eventHandled signal runs refresh(), which compares the new tool tip and percentage
 * with those set last and hands on only what changed. setPicture() gives the tray an icon engine,
 * which calls trayImage() when a size is first asked for.
 */
#include "app/tray_icon.h"

#include "app/fonts.h"
#include "app/form1.h"
#include "app/widgets/gauge.h"

#include <QHash>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <algorithm>
#include <climits>

namespace quorvin {

namespace {

// The tray picture of one percentage, drawn only at the sizes something asks for, each once: a
// desktop without a tray asks for none, a tray for the one or two it shows.
class TrayPictureEngine : public QIconEngine {
public:
    // The counter is shared with whoever passed it in and with every clone, so it adds up the
    // drawings of them all.
    TrayPictureEngine(std::optional<int> percent, std::shared_ptr<int> draws)
        : percent_(percent), draws_(std::move(draws)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        // A request that is not square gets the shorter side, and never less than 1, since an
        // image of side 0 could not be painted on.
        const int side = std::max(1, std::min(size.width(), size.height()));
        auto it = drawn_.constFind(side);
        if (it == drawn_.cend()) {
            ++*draws_;
            it = drawn_.insert(side, QPixmap::fromImage(trayImage(percent_, side)));
        }
        return *it;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int side : {16, 22, 24, 32, 44, 48, 64})
            sizes << QSize(side, side);
        return sizes;
    }
    // The copy takes the pictures drawn so far with it, so those sizes are not drawn again.
    QIconEngine* clone() const override { return new TrayPictureEngine(*this); }
    QString key() const override { return QStringLiteral("quorvin-tray-picture"); }

private:
    std::optional<int> percent_;
    std::shared_ptr<int> draws_;
    QHash<int, QPixmap> drawn_;
};

} // namespace

QImage trayImage(std::optional<int> percent, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    const int frame = std::max(1, side / 16);
    const QRect inner = image.rect().adjusted(frame, frame, -frame, -frame);
    p.fillRect(image.rect(), Qt::black);
    p.fillRect(inner, Qt::white);
    if (!percent)
        return image;

    // At side 64 the frame is 4 and the face 56 high, so 50 percent fills 28 rows. Only the fill
    // is limited to 0 to 100; the figure is written as given.
    const int fillHeight = inner.height() * std::clamp(*percent, 0, 100) / 100;
    // QRect::bottom() is the last row inside the rectangle, hence the 1: in that example 59 + 1 -
    // 28 puts the top of the fill at row 32, and it ends on row 59 with the face.
    const QRect filled(inner.left(), inner.bottom() + 1 - fillHeight, inner.width(), fillHeight);
    p.fillRect(filled, Qt::black);

    // The largest bold figure that fits the face with a pixel to spare on each side.
    const QString text = QString::number(*percent);
    QFont font = fonts::arial(std::max(1, inner.height() * 3 / 4), true);
    const QRect room = inner.adjusted(1, 0, -1, 0);
    // Shrinks a pixel at a time from three quarters of the face's height (10 at side 16) and stops
    // at 6 whether or not the text fits, so the loop ends for any number.
    while (font.pixelSize() > 6 && QFontMetrics(font).horizontalAdvance(text) > room.width())
        font.setPixelSize(font.pixelSize() - 1);
    p.setFont(font);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawTextAcrossFill(p, inner, filled, text);
    return image;
}

TrayIcon::TrayIcon(TForm1& form)
    : QObject(&form), form_(form), menu_(new QMenu(&form)), tray_(new QSystemTrayIcon(this)) {
    freeNow_ = menu_->addAction(QStringLiteral("&Free Now!"));
    restore_ = menu_->addAction(QStringLiteral("&Restore"));
    menu_->addSeparator();
    quit_ = menu_->addAction(QStringLiteral("&Quit"));
    tray_->setContextMenu(menu_);

    // Exactly the user's click on the button, errors and all.
    connect(freeNow_, &QAction::triggered, this,
            [this] { form_.guard([this] { form_.Button1->Click(); }); });
    connect(restore_, &QAction::triggered, this, &TrayIcon::restoreWindow);
    connect(quit_, &QAction::triggered, &form_, &QWidget::close);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger)
            toggleWindow();
    });
    connect(&form_, &TForm1::eventHandled, this, &TrayIcon::refresh);
    refresh();
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::show() {
    tray_->show();
}

bool TrayIcon::showBalloon(const QString& summary, const QString& body) {
    // showMessage() returns nothing, so whether a balloon can appear is judged beforehand; the
    // caller relies on false to know that the report was not shown.
    if (!tray_->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    tray_->showMessage(summary, body, form_.windowIcon(), 10'000);
    return true;
}

void TrayIcon::setPicture(std::optional<int> percent) {
    percent_ = percent;
    pictureSet_ = true;
    ++repaints_;
    // Before the first figure the program's own icon stands in, where there is one.
    const QIcon own = form_.windowIcon();
    // An icon object may exist without a picture in it, so a pixmap is asked for as the test. When
    // none comes, the engine draws an empty framed face.
    if (!percent && !own.pixmap(22).isNull()) {
        tray_->setIcon(own);
        return;
    }
    // Drawn at the size the tray asks for, so the digits are never scaled, and only once it asks.
    tray_->setIcon(QIcon(new TrayPictureEngine(percent, draws_)));
}

void TrayIcon::refresh() {
    QString title = form_.platform.title.title();
    const PressureFigures& p = form_.lastPressure;
    // The line needs both averages; with one missing the tool tip is the title alone.
    if (p.someAvg10 && p.fullAvg10)
        title += QStringLiteral("\nMemory pressure: some %1%, full %2%")
                     .arg(*p.someAvg10, 0, 'f', 2)
                     .arg(*p.fullAvg10, 0, 'f', 2);
    if (title != toolTip_) {
        toolTip_ = title;
        tray_->setToolTip(title);
    }
    std::optional<int> percent;
    if (form_.lastAvailablePercent)
        percent =
            static_cast<int>(std::clamp<std::int64_t>(*form_.lastAvailablePercent, 0, INT_MAX));
    // A missing figure compares equal to a missing percent_, so pictureSet_ is what makes the
    // first refresh set an icon before any figure has come.
    if (!pictureSet_ || percent != percent_)
        setPicture(percent);
}

void TrayIcon::restoreWindow() {
    form_.Restore();
}

void TrayIcon::toggleWindow() {
    if (form_.isMinimized() || !form_.isVisible())
        restoreWindow();
    else
        form_.ApplicationMinimize();
}

} // namespace quorvin
