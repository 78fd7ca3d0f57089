#include "app/form3.h"

#include "app/app_icon.h"
#include "app/fonts.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>

namespace quorvin {

TForm3::TForm3(Platform& platform_, Guard guard) : QWidget(nullptr), platform(platform_) {
    // Closing this window only hides it, and an open About window must not keep the program
    // running once the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("About Velto Quorvin3x "));
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    setWindowIcon(applicationIcon());
    setFont(fonts::system());
    resize(kClientWidth, kClientHeight);

    // The window's face is the button-face colour, like its buttons.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    for (auto& image : Images)
        image = std::make_unique<TImage>(platform.bitmaps);

    Image14 = new QLabel(this);
    Image14->setPixmap(aboutLogo());
    Image14->move(16, 8);
    Image14->resize(Image14->pixmap().size()); // sizes itself to its picture

    Memo1 = new QPlainTextEdit(this);
    Memo1->setPlainText(memoLines().join(QLatin1Char('\n')));
    Memo1->setReadOnly(true);
    Memo1->setEnabled(false);
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setContextMenuPolicy(Qt::NoContextMenu);
    QPalette memo = Memo1->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        memo.setColor(group, QPalette::Base, face.color(QPalette::Button));
    // Disabled text is grey, as it was; a grey halfway to the face keeps it readable.
    const QColor ink = face.color(QPalette::WindowText);
    const QColor paper = face.color(QPalette::Button);
    memo.setColor(QPalette::Disabled, QPalette::Text,
                  QColor((ink.red() + paper.red()) / 2, (ink.green() + paper.green()) / 2,
                         (ink.blue() + paper.blue()) / 2));
    Memo1->setPalette(memo);

    Button2 = new TButton(QStringLiteral("&Help"), this, guard);
    Button2->setGeometry(8, 152, 65, 33);
    Button1 = new TButton(QStringLiteral("&Close"), this, guard);
    Button1->setGeometry(8, 200, 65, 33);
    for (TButton* b : {Button1, Button2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    Button2->OnClick = [this] { Button2Click(); };
    Button1->OnClick = [this] { Button1Click(); };

    // Tab order: the memo (which cannot take the focus), "&Close", "&Help".
    setTabOrder(Button1, Button2);
    Button1->setFocus(); // "&Close" gets the focus when the window is first activated

    resizeEvent(nullptr);
}

TForm3::~TForm3() = default;

QStringList TForm3::memoLines() {
    return {
        QStringLiteral("    Velto Quorvin3x"),
        QString(),
        QStringLiteral("  Copyright \u00A9 the Velto Quorvin developers"),
        QString(),
        QStringLiteral("  Mail: see the help document"),
        QString(),
        QStringLiteral("  Web: see the help document"),
        QString(),
        QStringLiteral("  Please Press HELP button "),
        QStringLiteral("  for more information !"),
    };
}

void TForm3::Button1Click() {
    close();
}

void TForm3::Button2Click() {
    platform.shell.ShellExecute(0, nullptr, QStringLiteral("qv3x.hlp"), QString(), QString(),
                                SW_SHOW);
}

void TForm3::showEvent(QShowEvent* event) {
    if (!event->spontaneous())
        centreOnScreen();
    QWidget::showEvent(event);
}

void TForm3::resizeEvent(QResizeEvent* event) {
    // The memo keeps to the right edge at its width and fills the height.
    Memo1->setGeometry(width() - kMemoWidth, 0, kMemoWidth, height());
    if (event)
        QWidget::resizeEvent(event);
}

void TForm3::centreOnScreen() {
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = s->geometry();
    const QSize outer = frameGeometry().size();
    move(area.x() + (area.width() - outer.width()) / 2,
         area.y() + (area.height() - outer.height()) / 2);
}

} // namespace quorvin
