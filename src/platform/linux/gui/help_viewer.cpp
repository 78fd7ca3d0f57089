#include "platform/linux/gui/help_viewer.h"

#include "platform/linux/gui/desktop_open.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <algorithm>

namespace quorvin {

QSize HelpViewer::firstSize(const QRect& available) {
    return {std::min(640, available.width() * 9 / 10), std::min(600, available.height() * 9 / 10)};
}

HelpViewer::HelpViewer(QWidget* parent)
    : QMainWindow(parent, Qt::Window), browser_(new QTextBrowser(this)),
      back_(new QAction(QStringLiteral("&Back"), this)),
      forward_(new QAction(QStringLiteral("&Forward"), this)),
      find_(new QAction(QStringLiteral("&Find"), this)), findField_(new QLineEdit(this)),
      notFound_(new QLabel(this)) {
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Velto Quorvin 3.x Help"));
    // The window icon is the application's own, set once for every window at start.
    // At a large scale or on a small screen the usual size would reach past the screen's edge.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(firstSize(screen->availableGeometry()));
    else
        resize(640, 600);

    // Links are handled here, never by the browser itself, so nothing outside the document is
    // loaded or opened without going through followLink().
    browser_->setOpenLinks(false);
    browser_->setOpenExternalLinks(false);
    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpViewer::followLink);
    setCentralWidget(browser_);

    back_->setShortcut(QKeySequence::Back);
    back_->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    back_->setToolTip(
        QStringLiteral("Back (%1)").arg(back_->shortcut().toString(QKeySequence::NativeText)));
    back_->setEnabled(false);
    forward_->setShortcut(QKeySequence::Forward);
    forward_->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    forward_->setToolTip(QStringLiteral("Forward (%1)")
                             .arg(forward_->shortcut().toString(QKeySequence::NativeText)));
    forward_->setEnabled(false);
    connect(back_, &QAction::triggered, browser_, &QTextBrowser::backward);
    connect(forward_, &QAction::triggered, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QAction::setEnabled);

    findField_->setPlaceholderText(QStringLiteral("Find in this page"));
    findField_->setAccessibleName(QStringLiteral("Find in this page"));
    findField_->setClearButtonEnabled(true);
    findField_->setMaximumWidth(260);
    findField_->installEventFilter(this);
    find_->setShortcut(QKeySequence::Find);
    connect(find_, &QAction::triggered, this, [this] {
        findField_->setFocus(Qt::ShortcutFocusReason);
        findField_->selectAll();
    });
    addAction(find_);
    // F3 and Shift+F3 (or Ctrl+G) look again from anywhere in the window.
    auto* again = new QAction(this);
    again->setShortcuts(QKeySequence::FindNext);
    connect(again, &QAction::triggered, this, [this] { findNext(false); });
    addAction(again);
    auto* previous = new QAction(this);
    previous->setShortcuts(QKeySequence::FindPrevious);
    connect(previous, &QAction::triggered, this, [this] { findNext(true); });
    addAction(previous);
    connect(findField_, &QLineEdit::returnPressed, this, [this] { findNext(false); });
    connect(findField_, &QLineEdit::textEdited, this, [this] { notFound_->clear(); });

    QToolBar* bar = addToolBar(QStringLiteral("Navigation"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addAction(back_);
    bar->addAction(forward_);
    bar->addSeparator();
    bar->addWidget(findField_);
    bar->addWidget(notFound_);
    notFound_->setContentsMargins(6, 0, 6, 0);

    // The program may do more work after its event loop ends; the window should not linger.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &QWidget::hide);
}

bool HelpViewer::openDocument(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return false;
    const QString canonical = info.canonicalFilePath();
    if (canonical != path_ || browser_->document()->isEmpty()) {
        // Forced to HTML: the name ends in ".hlp", which says nothing about the content.
        browser_->setSource(QUrl::fromLocalFile(canonical), QTextDocument::HtmlResource);
        path_ = canonical;
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Velto Quorvin 3.x Help") : title);
    }
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
    return true;
}

void HelpViewer::followLink(const QUrl& link) {
    const QUrl current = browser_->source();
    const QUrl target = current.resolved(link);
    if (target.adjusted(QUrl::RemoveFragment) == current.adjusted(QUrl::RemoveFragment)) {
        // The browser scrolls to the anchor and keeps where it came from for Back.
        if (target.hasFragment())
            browser_->setSource(target, QTextDocument::HtmlResource);
        return;
    }
    const QString scheme = target.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        openWithDesktop(target);
}

bool HelpViewer::findNext(bool backwards) {
    const QString text = findField_->text();
    if (text.isEmpty())
        return false;
    const QTextDocument::FindFlags flags =
        backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    bool found = browser_->find(text, flags);
    if (!found) {
        // Round the end (the start) of the page and once more from there.
        QTextCursor from = browser_->textCursor();
        const QTextCursor kept = from;
        from.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
        browser_->setTextCursor(from);
        found = browser_->find(text, flags);
        if (!found)
            browser_->setTextCursor(kept);
    }
    notFound_->setText(found ? QString() : QStringLiteral("Not found"));
    return found;
}

bool HelpViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == findField_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() & Qt::ShiftModifier) {
            findNext(true);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            // Back to the page, where the keys scroll again.
            browser_->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace quorvin
