#pragma once
// The window that shows the program's help document. The document is HTML (kept in "qv3x.hlp"),
// shown read-only in a text browser. The window is non-modal and never keeps the program alive:
// when the main window closes, the program ends and this window goes with it.
#include <QString>
#include <QUrl>
#include <QWidget>

class QTextBrowser;

namespace quorvin {

class HelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* parent = nullptr);

    // Shows the HTML document at the given local path and brings the window to the front.
    // Returns false, changing nothing, when the file cannot be read.
    bool openDocument(const QString& path);

    // What a click on a link does: an anchor in the document scrolls to it, an http(s) address
    // goes to the desktop's web browser, and everything else (local files, programs, mail and
    // other schemes) is ignored, so a document can never make the program run anything.
    void followLink(const QUrl& link);

    QTextBrowser* browser() const { return browser_; }
    QString documentPath() const { return path_; }

private:
    QTextBrowser* browser_;
    QString path_;
};

} // namespace quorvin
