#include "platform/linux/gui/help_viewer.h"

#include "platform/linux/gui/desktop_open.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace quorvin {

HelpViewer::HelpViewer(QWidget* parent)
    : QWidget(parent, Qt::Window), browser_(new QTextBrowser(this)) {
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Velto Quorvin 3.x Help"));
    // The window icon is the application's own, set once for every window at start.
    resize(640, 600);

    // Links are handled here, never by the browser itself, so nothing outside the document is
    // loaded or opened without going through followLink().
    browser_->setOpenLinks(false);
    browser_->setOpenExternalLinks(false);
    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpViewer::followLink);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);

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
        if (target.hasFragment())
            browser_->scrollToAnchor(target.fragment());
        return;
    }
    const QString scheme = target.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        openWithDesktop(target);
}

} // namespace quorvin
