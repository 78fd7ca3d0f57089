#pragma once
// The window that shows the program's help document. The document is HTML (kept in "qv3x.hlp"),
// shown read-only in a text browser under a tool bar: Back and Forward (Alt+Left, Alt+Right)
// through the links followed, and Find (Ctrl+F) in the page. It first opens at a size that fits
// the screen. The window is non-modal and never keeps the program alive: when the main window
// closes, the program ends and this window goes with it.
#include <QMainWindow>
#include <QString>
#include <QUrl>

class QAction;
class QLabel;
class QLineEdit;
class QTextBrowser;

namespace quorvin {

class HelpViewer : public QMainWindow {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* parent = nullptr);

    // Shows the HTML document at the given local path and brings the window to the front.
    // Returns false, changing nothing, when the file cannot be read.
    bool openDocument(const QString& path);

    // What a click on a link does: an anchor in the document scrolls to it (and Back returns
    // from it), an http(s) address goes to the desktop's web browser, and everything else (local
    // files, programs, mail and other schemes) is ignored, so a document can never make the
    // program run anything.
    void followLink(const QUrl& link);

    // Looks for the find field's text after the selection (before it, backwards), going round
    // the page's end; selects it and shows it. False, with "Not found" beside the field, when
    // the page does not hold it.
    bool findNext(bool backwards = false);

    QTextBrowser* browser() const { return browser_; }
    QString documentPath() const { return path_; }
    QAction* backAction() const { return back_; }
    QAction* forwardAction() const { return forward_; }
    QAction* findAction() const { return find_; }
    QLineEdit* findField() const { return findField_; }
    QLabel* notFoundLabel() const { return notFound_; }

    // The size the window first opens at on a screen whose free area is `available`: 640 x 600,
    // or nine tenths of the free area where that is less.
    static QSize firstSize(const QRect& available);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTextBrowser* browser_;
    QAction* back_;
    QAction* forward_;
    QAction* find_;
    QLineEdit* findField_;
    QLabel* notFound_;
    QString path_;
};

} // namespace quorvin
