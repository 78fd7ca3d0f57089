#include "app/form1.h"

#include "app/app_icon.h"
#include "app/command_line.h"
#include "app/fonts.h"
#include "memory/monitor_handlers.h"
#include "settings/settings_file_handlers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QWindow>

namespace quorvin {

namespace {

TLabel* makeLabel(QWidget* parent, const QString& caption, QRect geometry, const QFont& font) {
    auto* l = new TLabel(caption, parent);
    l->setFont(font);
    l->setGeometry(geometry);
    l->setFocusPolicy(Qt::NoFocus);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The white value fields of the amount rows.
TLabel* makeField(QWidget* parent, const QString& caption, QRect geometry, const QFont& font,
                  Qt::Alignment align) {
    auto* l = makeLabel(parent, caption, geometry, font);
    l->setAlignment(align | Qt::AlignTop);
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    l->setPalette(pal);
    return l;
}

TLabel* makeAutoLabel(QWidget* parent, const QString& caption, QPoint at, const QFont& font) {
    auto* l = makeLabel(parent, caption, QRect(at, QSize(1, 1)), font);
    l->SetAutoSize(true);
    return l;
}

TLabel* makeCaption(QWidget* parent, const QString& caption, QRect geometry) {
    auto* l = makeLabel(parent, caption, geometry, fonts::arial(11));
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setWordWrap(true);
    return l;
}

TButton* makeButton(QWidget* parent, const QString& caption, QRect geometry, Guard guard) {
    auto* b = new TButton(caption, parent, std::move(guard));
    b->setFont(fonts::arial(11, true));
    b->setGeometry(geometry);
    return b;
}

TCheckBox* makeCheckBox(QWidget* parent, const QString& caption, QRect geometry, Guard guard) {
    auto* c = new TCheckBox(caption, parent, std::move(guard));
    c->setFont(fonts::arial(11));
    c->setGeometry(geometry);
    return c;
}

} // namespace

TForm1::TForm1(Platform& platform_)
    : QWidget(nullptr), platform(platform_), kernelReclaims(new ReclaimWorker(this)) {
    const Guard g = [this](const Handler& h) { guard(h); };

    setWindowTitle(QStringLiteral("Velto Quorvin3x 1.0"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(fonts::system());
    setWindowIcon(applicationIcon());
    resize(kClientWidth, kClientHeight);
    move(217, 130);

    Panel1 = new TPanel(this);
    Panel2 = new TPanel(this);

    const QFont arial13 = fonts::arial(13);
    const QFont arial13b = fonts::arial(13, true);
    const QFont arial16b = fonts::arial(16, true);

    Label1 = makeAutoLabel(Panel2, QStringLiteral("1"), {16, 6}, arial13);
    // It changes with the figure, often every second: painting its own background spares the
    // panel beneath a repaint each time.
    Label1->setAutoFillBackground(true);

    Gauge1 = new TGauge(Panel1);
    Gauge1->setFont(fonts::system());
    Label3 = makeAutoLabel(Panel1, QStringLiteral("3"), {16, 217}, arial13);

    Label6 = makeCaption(Panel1, QStringLiteral("Target Free RAM"), {16, 24, 81, 33});
    Label4 = makeCaption(Panel1, QStringLiteral("Auto Recover Level"), {16, 56, 81, 33});
    Label8 = makeCaption(Panel1, QStringLiteral("Auto Recover Timer"), {16, 88, 81, 28});

    Label10 = makeField(Panel1, QStringLiteral("0"), {104, 24, 33, 15}, arial13, Qt::AlignRight);
    Label9 = makeField(Panel1, QStringLiteral("."), {137, 24, 4, 15}, arial16b, Qt::AlignLeft);
    Label11 = makeField(Panel1, QStringLiteral("0"), {141, 24, 20, 15}, arial13, Qt::AlignLeft);
    SpinButton1 = new TSpinButton(Panel1, g);
    SpinButton1->setGeometry(160, 24, 15, 15);
    Label2 = makeAutoLabel(Panel1, QStringLiteral("MB"), {176, 24}, arial13b);

    Label12 = makeField(Panel1, QStringLiteral("0"), {104, 56, 33, 15}, arial13, Qt::AlignRight);
    Label13 = makeField(Panel1, QStringLiteral("."), {137, 56, 4, 15}, arial16b, Qt::AlignLeft);
    Label14 = makeField(Panel1, QStringLiteral("0"), {141, 56, 20, 15}, arial13, Qt::AlignLeft);
    SpinButton2 = new TSpinButton(Panel1, g);
    SpinButton2->setGeometry(160, 56, 15, 15);
    Label5 = makeAutoLabel(Panel1, QStringLiteral("MB"), {176, 56}, arial13b);

    Label15 = makeField(Panel1, QStringLiteral("0"), {104, 88, 33, 15}, arial13, Qt::AlignRight);
    Label16 = makeField(Panel1, QString(), {136, 88, 25, 15}, arial13b, Qt::AlignRight);
    SpinButton3 = new TSpinButton(Panel1, g);
    SpinButton3->setGeometry(160, 88, 15, 15);
    Label7 = makeAutoLabel(Panel1, QStringLiteral("MIN'S"), {176, 88}, arial13b);
    // Megabyte figures of five digits do not fit the fields; they widen into the gap before them.
    Label10->SetGrowLeftTo(98);
    Label12->SetGrowLeftTo(98);
    // The spin buttons overlap the fields' right edge by a pixel and sit on top of them.
    SpinButton1->raise();
    SpinButton2->raise();
    SpinButton3->raise();

    CheckBox1 =
        makeCheckBox(Panel1, QStringLiteral("Run at windows Startup"), {16, 120, 169, 17}, g);
    CheckBox2 = makeCheckBox(Panel1, QStringLiteral("Always on Top"), {16, 144, 105, 17}, g);
    CheckBox3 = makeCheckBox(Panel1, QStringLiteral("Start Minimized"), {16, 168, 97, 17}, g);

    Button1 = makeButton(Panel1, QStringLiteral("&Free Now!"), {16, 192, 80, 20}, g);
    Button1->setToolTip(QStringLiteral(
        "Occupies the Target Free RAM in one go and gives it back. Set the target with the arrows "
        "beside it, or type it in with Set amounts\u2026 in the right-click menu; at 0.0 MB "
        "nothing is freed."));
    Button5 = makeButton(Panel1, QStringLiteral("&Help"), {136, 144, 80, 20}, g);
    Button4 = makeButton(Panel1, QStringLiteral("&Minimize"), {136, 192, 80, 20}, g);
    Button3 = makeButton(Panel1, QStringLiteral("&Minimize"), {136, 240, 80, 20}, g);
    Button3->setVisible(false);

    // Tab order: the check boxes, then Free Now!, Help and Minimize.
    setTabOrder(CheckBox1, CheckBox2);
    setTabOrder(CheckBox2, CheckBox3);
    setTabOrder(CheckBox3, Button1);
    setTabOrder(Button1, Button5);
    setTabOrder(Button5, Button4);

    Button1->OnClick = [this] { Button1Click(); };
    Button3->OnClick = [this] { Button3Click(); };
    Button4->OnClick = [this] { Button4Click(); };
    Button5->OnClick = [this] { Button5Click(); };
    CheckBox1->OnClick = [this] { CheckBox1Click(); };
    CheckBox2->OnClick = [this] { CheckBox2Click(); };
    SpinButton1->OnUpClick = [this] { SpinButton1UpClick(); };
    SpinButton1->OnDownClick = [this] { SpinButton1DownClick(); };
    SpinButton2->OnUpClick = [this] { SpinButton2UpClick(); };
    SpinButton2->OnDownClick = [this] { SpinButton2DownClick(); };
    SpinButton3->OnUpClick = [this] { SpinButton3UpClick(); };
    SpinButton3->OnDownClick = [this] { SpinButton3DownClick(); };

    // The first timer period is measured from start-up, not from the clock's origin, which
    // would make the first tick of every run reclaim at once.
    LastTimerRecovery = platform.clock.now();
    Timer3 = new QTimer(this);
    Timer3->setInterval(1000);
    Timer3->setTimerType(Qt::CoarseTimer);
    connect(Timer3, &QTimer::timeout, this, [this] {
        // A timer does not fire again while its own slot still runs, so a box opened in here
        // would hold the figures and the recovery still for as long as it stays open. The tick
        // ends first; its box opens from the event loop, whose ticks then go on behind it.
        if (const auto message = attempt([this] { Timer3Timer(); }))
            report(*message, BoxOpens::AfterThisEvent);
    });
    Timer3->start();

    layoutPanels();
}

TForm1::~TForm1() = default;

void TForm1::layoutPanels() {
    const int w = width();
    const int h = height();
    Panel2->setGeometry(0, h - 27, w, 27);
    Panel1->setGeometry(0, 0, w, h - 27);
    Gauge1->setGeometry(1, Panel1->height() - 1 - 23, Panel1->width() - 2, 23);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanels();
}

void TForm1::guard(const Handler& handler) {
    if (const auto message = attempt(handler))
        report(*message);
}

void TForm1::endRun() {
    const auto message = attempt([this] { FormDestroy(); });
    if (message && message != closeError_)
        reportSave(*message);
}

void TForm1::endSession() {
    sessionEnding_ = true;
    if (!closing_)
        close();
}

void TForm1::reportSave(const QString& message) {
    if (!sessionEnding_) {
        report(message);
        return;
    }
    emit handlerFailed(message);
    print(stderr, errorLine(message));
}

std::optional<QString> TForm1::attempt(const Handler& handler) {
    std::optional<QString> message;
    try {
        handler();
    } catch (const std::exception& e) {
        message = QString::fromStdString(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    // Whatever the handler wrote, also before it failed, reaches the tray and the screen reader
    // before a box can open.
    emit eventHandled();
    return message;
}

void TForm1::report(const QString& message, BoxOpens when) {
    emit handlerFailed(message);
    // One box at a time: an error while one is open or about to open (a tick failing again
    // behind it) is not shown again.
    if (platform.errorBox.isOpen() || boxPending_)
        return;
    const QString caption = platform.title.title().left(63);
    const QString text = message + QLatin1Char('.');
    if (when == BoxOpens::Now) {
        platform.errorBox.show(caption, text);
        return;
    }
    boxPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this, caption, text] {
            boxPending_ = false;
            if (!closing_ && !platform.errorBox.isOpen())
                platform.errorBox.show(caption, text);
        },
        Qt::QueuedConnection);
}

bool TForm1::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        const bool handled = QWidget::event(event);
        guard([this] { FormActivate(); });
        return handled;
    }
    return QWidget::event(event);
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The window has no maximise box; some window managers offer maximising anyway (from the
    // title bar's menu or a double click), so a maximised state is undone at once.
    if (event->type() == QEvent::WindowStateChange &&
        (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        const Qt::WindowStates normal =
            windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen);
        QMetaObject::invokeMethod(
            this, [this, normal] { setWindowState(normal); }, Qt::QueuedConnection);
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A refused save is shown here, while the window is still on the screen (the box is modal, so
    // the close waits for it); endRun() does not show the same failure again. The window counts
    // as closing from the start, so nothing brings it back meanwhile.
    closing_ = true;
    closeError_ = attempt([this] { FormClose(); });
    if (closeError_)
        reportSave(*closeError_);
    event->accept();
    // Closing the main window ends the program, whatever other windows are open.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

int TForm1::Top() const {
    return pos().y();
}
int TForm1::Left() const {
    return pos().x();
}
void TForm1::SetTop(int top) {
    MoveFrame({pos().x(), top});
}
void TForm1::SetLeft(int left) {
    MoveFrame({left, pos().y()});
}

void TForm1::MoveFrame(QPoint place) {
    if (place == pos())
        return;
    move(place);
    KeepOuterPlace(place);
}

void TForm1::KeepOuterPlace(QPoint place) {
    // A move of a window that exists is handed on as the client's place with static gravity,
    // so the window would go on advertising that gravity and every later move or resize from
    // outside would land by the frame's size off. Handed on as the outer place, the window keeps
    // the north-west gravity it was first mapped with.
    if (QWindow* handle = windowHandle(); handle && testAttribute(Qt::WA_WState_Created))
        handle->setFramePosition(place);
}

int TForm1::OuterWidth() const {
    const int frame = frameGeometry().width() - width();
    return width() + (frame > 0 ? frame : kAssumedFrameWidth);
}

int TForm1::OuterHeight() const {
    const int frame = frameGeometry().height() - height();
    return height() + (frame > 0 ? frame : kAssumedFrameHeight);
}

void TForm1::ApplicationMinimize() {
    if (!isMinimized())
        showMinimized();
}

void TForm1::Restore() {
    // A window withdrawn from outside (unmapped by another client) still counts as visible to
    // the toolkit, which only knows that it is no longer exposed: it is shown afresh.
    const QWindow* native = windowHandle();
    if (isVisible() && !isMinimized() && native && !native->isExposed())
        hide();
    if (isMinimized() || !isVisible())
        showNormal();
    raise();
    activateWindow();
}

bool TForm1::StaysOnTop() const {
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void TForm1::SetStayOnTop(bool onTop) {
    if (onTop == StaysOnTop())
        return;
    // The stacking needs a new native window. It is made from the widget, as the first one was,
    // so what is written onto a window when it is made (the icon name) is on it before it is
    // mapped. Left to the platform, the window is re-created behind the widget's back at the next
    // show and goes without it until the title next changes.
    const bool wasVisible = isVisible();
    const bool wasMinimized = isMinimized();
    const QPoint place = pos();
    const QSize size = this->size();
    if (testAttribute(Qt::WA_WState_Created)) {
        hide();
        destroy();
    }
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    resize(size);
    move(place);
    if (wasVisible) {
        if (wasMinimized)
            showMinimized();
        else
            show();
    }
}

void TForm1::FormActivate() {
    if (CheckBox3->Checked() && Button3->Enabled()) {
        Button3->Click();
        Button3->SetEnabled(false);
    }
}

void TForm1::Button3Click() {
    ApplicationMinimize();
}
void TForm1::Button4Click() {
    ApplicationMinimize();
}

void TForm1::FormCreate() {
    TotalMemoryStep(*this);
    LoadSettings(*this);
}

} // namespace quorvin
