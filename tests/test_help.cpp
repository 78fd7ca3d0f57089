// The About window and the two Help buttons; the help request on Linux: where a bare name is
// found, the help viewer it opens, what links in a document may do, and that neither window keeps
// the program alive.
#include "app/amounts_dialog.h"
#include "app/extras.h"
#include "app/reclaim_reporter.h"
#include "app/tray_icon.h"
#include "platform/errors.h"
#include "platform/linux/gui/help_viewer.h"
#include "platform/linux/gui/linux_shell.h"
#include "support/test_platform.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QWhatsThis>
#include <gtest/gtest.h>

namespace quorvin {
namespace {

// A bare name without a folder, so each request built on it makes the shell search. Several tests
// spell the same name out in expected messages and paths, so a change here has to be made there
// too.
const QString kHelpName = QStringLiteral("qv3x.hlp");

// Makes the parent folders first, so a test can name a path such as elsewhere/qv3x.hlp in a folder
// that does not exist yet. A failed ASSERT leaves only this function: the test is marked failed
// but goes on. The file is closed on return, so its content can be read from then on.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// The title stands both in the head and in the body, so a test can tell the window title, taken
// from the one, from the page text, taken from the other.
QByteArray helpPage(const char* title) {
    return QByteArray("<html><head><title>") + title + "</title></head><body><p>" + title +
           "</p></body></html>";
}

// Runs a test from inside a folder of its own and goes back afterwards.
class CurrentDirectory {
public:
    // The old folder is noted before the change. The current directory belongs to the whole
    // process, so a test that did not go back would alter how later tests find bare names.
    explicit CurrentDirectory(const QString& path) : saved_(QDir::currentPath()) {
        QDir::setCurrent(path);
    }
    // Declare this object after the Tree whose folder it enters: locals are destroyed in reverse
    // order, so the process leaves the folder before the tree is deleted.
    ~CurrentDirectory() { QDir::setCurrent(saved_); }

private:
    QString saved_;
};

// A private tree that has the three places a help document can be found:
//   cwd/, prefix/bin (the executable's folder), prefix/share/velto-quorvin/, build-data/.
struct Tree {
    // Deleted with all its content when the Tree goes. Creating it can fail, and a constructor
    // cannot use ASSERT, so the tests check root.isValid() themselves before they write anything.
    QTemporaryDir root;
    QString cwd() const { return root.filePath("cwd"); }
    QString bin() const { return root.filePath("prefix/bin"); }
    QString share() const { return root.filePath("prefix/share/velto-quorvin"); }
    QString buildData() const { return root.filePath("build-data"); }
    // mkpath makes the missing parents as well, so prefix/bin and prefix/share/velto-quorvin need
    // no step of their own for prefix.
    Tree() {
        for (const QString& d : {cwd(), bin(), share(), buildData()})
            QDir().mkpath(d);
    }
};

// Collects pointers, so comparing a list taken before an action with one taken after it shows a
// window that appeared, went away or was replaced by another. Hidden windows are left out,
// although they still exist.
QList<QWidget*> visibleTopLevels() {
    QList<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            shown << w;
    return shown;
}

TEST(LinuxShellResolve, BareNameIsLookedForInCwdThenInstalledDataThenBuildData) {
    struct Row {
        // The value in expected is an index into places further down: with inCwd false and the
        // other two true it is 1, which is places[1], the share folder.
        const char* what;
        bool inCwd, inShare, inBuild;
        int expected; // 0 cwd, 1 share, 2 build data, -1 none
    };
    // Each row takes away the place that won in the row before, so the rows together prove the
    // whole order and not just the first choice.
    const Row rows[] = {
        {"the current directory wins over both data folders", true, true, true, 0},
        {"the installed data folder comes next", false, true, true, 1},
        {"the build tree's data folder is the last resort", false, false, true, 2},
        {"nowhere to be found", false, false, false, -1},
    };
    // The tree is made anew inside the loop. With a shared one, the files written for one row
    // would still be found in the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Tree tree;
        ASSERT_TRUE(tree.root.isValid()) << tree.root.errorString().toStdString();
        ASSERT_TRUE(tree.root.isValid()) << tree.root.errorString().toStdString();
        const QString places[] = {tree.cwd(), tree.share(), tree.buildData()};
        const bool present[] = {row.inCwd, row.inShare, row.inBuild};
        for (int i = 0; i < 3; ++i)
            if (present[i])
                writeFile(places[i] + "/" + kHelpName, helpPage("x"));
        CurrentDirectory here(tree.cwd());
        // The share folder is not passed in: the shell has to work it out from the executable's
        // folder, from prefix/bin to prefix/share/velto-quorvin.
        LinuxShell shell(tree.bin(), tree.buildData());
        // The empty second argument means that no directory was given, and the search then starts
        // in the current one.
        const QString found = shell.resolve(kHelpName, QString());
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link, which would make two spellings of the same file differ. The expected file
        // exists, so its canonical path is not empty and an empty result cannot pass as equal.
        if (row.expected < 0)
            EXPECT_TRUE(found.isEmpty()) << found.toStdString();
        else
            EXPECT_EQ(QFileInfo(found).canonicalFilePath(),
                      QFileInfo(places[row.expected] + "/" + kHelpName).canonicalFilePath());
    }
}

TEST(LinuxShellResolve, WithoutALastFolderTheExecutablesOwnFolderIsTheLastResort) {
    // As a build tree has it: a copy of the document beside the program, nothing installed.
    Tree tree;
    ASSERT_TRUE(tree.root.isValid()) << tree.root.errorString().toStdString();
    writeFile(tree.bin() + "/" + kHelpName, helpPage("beside the program"));
    CurrentDirectory here(tree.cwd());
    // Built with one argument: the folder that otherwise comes last is not given, and the
    // executable's own folder has to take its place.
    LinuxShell shell(tree.bin());
    // Compared as a cleaned path, so the list must hold the folder without redundant parts such as
    // "prefix/share/..".
    EXPECT_EQ(shell.searchFolders(QString()).last(), QDir::cleanPath(tree.bin()));
    EXPECT_EQ(QFileInfo(shell.resolve(kHelpName, QString())).canonicalFilePath(),
              QFileInfo(tree.bin() + "/" + kHelpName).canonicalFilePath());
}

TEST(LinuxShellResolve, GivenDirectoryTakesThePlaceOfTheCurrentOneAndFoldersAreNotFiles) {
    Tree tree;
    ASSERT_TRUE(tree.root.isValid()) << tree.root.errorString().toStdString();
    // This copy lies in none of the searched folders, so it can be found only when its directory
    // is named in the request.
    writeFile(tree.root.filePath("elsewhere/qv3x.hlp"), helpPage("elsewhere"));
    QDir().mkpath(tree.cwd() + "/" + kHelpName); // a folder of that name is no document
    CurrentDirectory here(tree.cwd());
    LinuxShell shell(tree.bin(), tree.buildData());
    // The only thing of that name within the search is the folder just made in cwd, so the result
    // must be empty and not that folder's path.
    EXPECT_TRUE(shell.resolve(kHelpName, QString()).isEmpty());
    // A plain string comparison this time: the answer is the given directory joined with the name,
    // with no links resolved.
    EXPECT_EQ(shell.resolve(kHelpName, tree.root.filePath("elsewhere")),
              tree.root.filePath("elsewhere/qv3x.hlp"));
    // An empty name has to give an empty path. Joined to a search folder it would otherwise name
    // the folder itself.
    EXPECT_TRUE(shell.resolve(QString(), QString()).isEmpty());
}

TEST(LinuxShellHelp, OpensTheViewerOnceAndRaisesItAgain) {
    Tree tree;
    ASSERT_TRUE(tree.root.isValid()) << tree.root.errorString().toStdString();
    writeFile(tree.share() + "/" + kHelpName, helpPage("Installed help"));
    CurrentDirectory here(tree.cwd());
    LinuxShell shell(tree.bin(), tree.buildData());

    // As with the Windows function of that name, a result above 32 means success. The null
    // operation asks for the default action, which for a help document is to open it in the
    // viewer.
    EXPECT_GT(shell.ShellExecute(0, nullptr, kHelpName, "", "", SW_SHOW), 32);
    HelpViewer* viewer = shell.helpViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(viewer->isWindow());
    EXPECT_FALSE(viewer->isModal());
    // With this attribute on, an open viewer would count as a window the program has to wait for
    // before it ends.
    EXPECT_FALSE(viewer->testAttribute(Qt::WA_QuitOnClose));
    // The title comes from the page's title element, while the next check reads the body, so both
    // parts of the document are shown to have been loaded.
    EXPECT_EQ(viewer->windowTitle(), "Installed help");
    EXPECT_TRUE(viewer->browser()->toPlainText().contains("Installed help"));

    // Closing only hides the viewer. It must not be deleted on close, because the shell hands out
    // the same object again and the pointer held here is used after the second request.
    viewer->close();
    EXPECT_GT(shell.ShellExecute(0, nullptr, kHelpName, "", "", SW_SHOW), 32);
    EXPECT_EQ(shell.helpViewer(), viewer);
    EXPECT_TRUE(viewer->isVisible());
    // Counts this one pointer in the list of visible windows: 1 means shown again, 0 would mean it
    // had stayed hidden.
    EXPECT_EQ(visibleTopLevels().count(viewer), 1);
    viewer->close();
}

// The message a refused request throws; empty when the request was handed on.
std::string shellRefusal(LinuxShell& shell, const char* operation, const QString& file) {
    // Only ShellError counts as a refusal. Another exception leaves this function and fails the
    // test, and a result of 32 or less is reported by the EXPECT although the returned text is
    // still empty.
    try {
        EXPECT_GT(shell.ShellExecute(0, operation, file, "", "", SW_SHOW), 32);
        return {};
    } catch (const ShellError& e) {
        return e.what();
    }
}

TEST(LinuxShellHelp, MissingDocumentSaysWhereItLookedChangesNothingAndTheNextRequestTriesAgain) {
    Tree tree;
    ASSERT_TRUE(tree.root.isValid()) << tree.root.errorString().toStdString();
    CurrentDirectory here(tree.cwd());
    LinuxShell shell(tree.bin(), tree.buildData());
    // Taken before the request, so that a half-made viewer or an error window would show up as a
    // difference.
    const auto before = visibleTopLevels();

    // The expected text is built from the shell's own folder list, since the temporary path
    // differs on each run. The folders are named in the order of the search, separated by a comma
    // and a space.
    EXPECT_EQ(shellRefusal(shell, nullptr, kHelpName),
              QStringLiteral("Cannot find 'qv3x.hlp' (looked in %1)")
                  .arg(shell.searchFolders(QString()).join(", "))
                  .toStdString());
    // The viewer is made only once a document has been found, so a failed request leaves no empty
    // one behind.
    EXPECT_EQ(shell.helpViewer(), nullptr);
    EXPECT_EQ(visibleTopLevels(), before);

    // The same shell object is used on purpose: an earlier failure must not be remembered, and the
    // folders have to be searched anew on each request.
    writeFile(tree.cwd() + "/" + kHelpName, helpPage("Now here"));
    EXPECT_GT(shell.ShellExecute(0, nullptr, kHelpName, "", "", SW_SHOW), 32);
    ASSERT_NE(shell.helpViewer(), nullptr);
    EXPECT_TRUE(shell.helpViewer()->isVisible());
    shell.helpViewer()->close();
}

TEST(LinuxShellHelp, RefusesOperationsOtherThanOpen) {
    Tree tree;
    ASSERT_TRUE(tree.root.isValid()) << tree.root.errorString().toStdString();
    // The document is present, so a refusal can come only from the operation and not from a failed
    // search.
    writeFile(tree.cwd() + "/" + kHelpName, helpPage("x"));
    CurrentDirectory here(tree.cwd());
    LinuxShell shell(tree.bin(), tree.buildData());
    // The operation is repeated in the message: for "print" it reads "Cannot print 'qv3x.hlp':
    // documents can only be opened".
    for (const char* op : {"print", "edit", "runas"})
        EXPECT_EQ(shellRefusal(shell, op, kHelpName),
                  "Cannot " + std::string(op) + " 'qv3x.hlp': documents can only be opened");
    EXPECT_EQ(shell.helpViewer(), nullptr);
    // The word "open" is accepted and does the same as the null operation used in the other tests.
    EXPECT_GT(shell.ShellExecute(0, "open", kHelpName, "", "", SW_SHOW), 32);
    ASSERT_NE(shell.helpViewer(), nullptr);
    shell.helpViewer()->close();
}

// Records the addresses the desktop would have been asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Has to be a slot with exactly this name: setUrlHandler is given the text "open" and calls it
    // through the meta-object. That is also why the class needs Q_OBJECT and the moc include at
    // the end of the file.
    void open(const QUrl& url) { opened << url; }
};

TEST(LinuxShellHelp, HelpDocumentsStayInTheViewerOtherFilesGoToTheDesktop) {
    UrlRecorder recorder;
    // Handlers hold for the whole process, so this one is taken off again at the end. Left in
    // place, it would keep file addresses from the desktop in later tests.
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    Tree tree;
    ASSERT_TRUE(tree.root.isValid()) << tree.root.errorString().toStdString();
    // File names are case-sensitive here, so the request below uses the same capitals. What is
    // tested is that the .HLP ending is recognised as a help document whatever its case.
    writeFile(tree.cwd() + "/QV3X.HLP", helpPage("Upper case"));
    writeFile(tree.cwd() + "/notes.txt", "text");
    CurrentDirectory here(tree.cwd());
    LinuxShell shell(tree.bin(), tree.buildData());

    EXPECT_GT(shell.ShellExecute(0, nullptr, "QV3X.HLP", "", "", SW_SHOW), 32);
    EXPECT_TRUE(recorder.opened.isEmpty());
    ASSERT_NE(shell.helpViewer(), nullptr);
    shell.helpViewer()->close();

    EXPECT_GT(shell.ShellExecute(0, nullptr, "notes.txt", "", "", SW_SHOW), 32);
    ASSERT_EQ(recorder.opened.size(), 1);
    // The desktop must get the full path as a file address, not the bare name from the request,
    // because another program may run in a different current directory.
    EXPECT_EQ(recorder.opened[0], QUrl::fromLocalFile(tree.cwd() + "/notes.txt"));
    QDesktopServices::unsetUrlHandler("file");
}

TEST(HelpViewerLinks, OnlyWebAddressesLeaveTheDocument) {
    UrlRecorder recorder;
    // Every scheme used below is caught, the refused ones too. A link let through by mistake is
    // then recorded, and no mail program or other application starts on the machine running the
    // tests.
    const char* schemes[] = {"http", "https", "file", "mailto", "ftp", "ssh"};
    for (const char* s : schemes)
        QDesktopServices::setUrlHandler(s, &recorder, "open");

    Tree tree;
    ASSERT_TRUE(tree.root.isValid()) << tree.root.errorString().toStdString();
    // The 200 paragraphs between the link and its target push the anchor far below a window 300
    // pixels high, so a jump to it must move the scroll bar.
    QByteArray page = "<html><body><p><a href=\"#end\">to the end</a></p>";
    for (int i = 0; i < 200; ++i)
        page += "<p>line</p>";
    page += "<p><a name=\"end\"></a>end</p></body></html>";
    writeFile(tree.cwd() + "/page.hlp", page);
    writeFile(tree.cwd() + "/tool.sh", "#!/bin/sh\ntouch ran\n");

    HelpViewer viewer;
    viewer.resize(400, 300);
    ASSERT_TRUE(viewer.openDocument(tree.cwd() + "/page.hlp"));
    // A local file appears both as an absolute address and as the relative "tool.sh", because a
    // relative link becomes a file address only once it is resolved against the page.
    const QList<QUrl> refused = {
        QUrl::fromLocalFile(tree.cwd() + "/tool.sh"),
        QUrl("tool.sh"),
        QUrl("file:///bin/sh"),
        QUrl("mailto:someone@example.invalid"),
        QUrl("ftp://example.invalid/x"),
        QUrl("ssh://example.invalid"),
    };
    for (const QUrl& url : refused)
        viewer.followLink(url);
    EXPECT_TRUE(recorder.opened.isEmpty());
    EXPECT_FALSE(QFile::exists(tree.cwd() + "/ran"));
    // A refused link must not load anything in place of the page either, so the viewer still names
    // the document it had.
    EXPECT_EQ(viewer.documentPath(), QFileInfo(tree.cwd() + "/page.hlp").canonicalFilePath());

    // A link within the page is followed by the viewer itself: nothing reaches the recorder, but
    // the page scrolls.
    viewer.followLink(QUrl("#end"));
    EXPECT_TRUE(recorder.opened.isEmpty());
    EXPECT_GT(viewer.browser()->verticalScrollBar()->value(), 0);

    viewer.followLink(QUrl("https://example.invalid/help"));
    viewer.followLink(QUrl("HTTP://example.invalid/"));
    ASSERT_EQ(recorder.opened.size(), 2);
    EXPECT_EQ(recorder.opened[0], QUrl("https://example.invalid/help"));

    for (const char* s : schemes)
        QDesktopServices::unsetUrlHandler(s);
}

// A page of three sections, each far below the last, with "needle" once in each.
QByteArray longPage() {
    // The anchors are named one, two and three, and the tests follow them as "#two" and "#three".
    // The heading text holds the section's name, which lets a test tell three equal matches of
    // "needle" apart.
    QByteArray page =
        "<html><body><p><a href=\"#two\">to two</a> <a href=\"#three\">to three</a></p>";
    // The 150 lines after each heading also follow the last one. Without them the page would end
    // soon after "three", and the scroll bar would stop before that heading reached the top.
    for (const char* section : {"one", "two", "three"}) {
        page += "<h2><a name=\"" + QByteArray(section) + "\"></a>" + section + " needle</h2>";
        for (int i = 0; i < 150; ++i)
            page += "<p>line</p>";
    }
    return page + "</body></html>";
}

// The viewer showing that page, active, so that its keys reach it.
struct LongPageViewer {
    // Declared before the viewer, so it is destroyed after it and the document's folder is there
    // as long as the viewer is.
    Tree tree;
    HelpViewer viewer;
    // Stands in for an ASSERT, which a constructor cannot use. It stays false when the folder, the
    // document or the activation fails, so each test has to check it first.
    bool shown = false;
    LongPageViewer() {
        if (!tree.root.isValid())
            return;
        writeFile(tree.cwd() + "/page.hlp", longPage());
        viewer.resize(400, 300);
        // There is no call of show(): openDocument has to bring the window up itself. The wait
        // matters because keyboard focus takes effect only in an active window.
        shown =
            viewer.openDocument(tree.cwd() + "/page.hlp") && QTest::qWaitForWindowActive(&viewer);
    }
};

// Links followed in the page come back with Back (Alt+Left) and go again with Forward
// (Alt+Right), from the page or from the find field.
TEST(HelpViewerNavigation, BackAndForwardRetraceTheLinksFollowed) {
    LongPageViewer v;
    ASSERT_TRUE(v.shown);
    HelpViewer& viewer = v.viewer;
    QScrollBar* scroll = viewer.browser()->verticalScrollBar();
    // Opening the first document is not a step one can go back from, so Back starts out disabled.
    EXPECT_FALSE(viewer.backAction()->isEnabled());

    viewer.followLink(QUrl("#two"));
    // The positions are noted instead of written as numbers, because they depend on the font and
    // on the layout of the lines.
    const int atTwo = scroll->value();
    EXPECT_GT(atTwo, 0);
    viewer.followLink(QUrl("#three"));
    const int atThree = scroll->value();
    EXPECT_GT(atThree, atTwo);
    EXPECT_TRUE(viewer.backAction()->isEnabled());

    viewer.browser()->setFocus();
    QTest::keyClick(viewer.browser(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(scroll->value(), atTwo);
    // Two links were followed, so it takes two steps back: from three to two, then from two to the
    // top at 0. After that Back has nothing left, while Forward has both steps.
    QTest::keyClick(viewer.browser(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_FALSE(viewer.backAction()->isEnabled());
    EXPECT_TRUE(viewer.forwardAction()->isEnabled());
    // The shortcut has to work with the focus in either place, so it cannot be handled by the
    // page's browser alone.
    viewer.findField()->setFocus();
    QTest::keyClick(viewer.findField(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(scroll->value(), atTwo) << "from the find field too";
    // Moves between anchors change the address but not the document, and the path must come
    // without the fragment.
    EXPECT_EQ(viewer.documentPath(), QFileInfo(v.tree.cwd() + "/page.hlp").canonicalFilePath());
}

// Ctrl+F goes to the find field; Enter (F3) finds the next match round the page's end,
// Shift+Enter (Shift+F3) the one before; a word the page lacks says so; Escape goes back to
// the page.
TEST(HelpViewerNavigation, FindLooksThroughThePageAndRoundItsEnd) {
    LongPageViewer v;
    ASSERT_TRUE(v.shown);
    HelpViewer& viewer = v.viewer;
    viewer.browser()->setFocus();
    QTest::keyClick(viewer.browser(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(viewer.findField()->hasFocus());

    // Returns the whole line the match is in. The selected text is "needle" for each match, so
    // only the line, such as "two needle", shows which one was found.
    const auto heading = [&] { return viewer.browser()->textCursor().block().text(); };
    QTest::keyClicks(viewer.findField(), "needle");
    QTest::keyClick(viewer.findField(), Qt::Key_Return);
    EXPECT_EQ(viewer.browser()->textCursor().selectedText(), "needle");
    EXPECT_EQ(heading(), "one needle");
    // The key goes to the find field, not to the page: F3 and Enter have to do the same there, and
    // the search goes on from the last match.
    QTest::keyClick(viewer.findField(), Qt::Key_F3);
    EXPECT_EQ(heading(), "two needle");
    QTest::keyClick(viewer.findField(), Qt::Key_Return);
    EXPECT_EQ(heading(), "three needle");
    // There is no fourth match, so the search starts again from the top and must not report a
    // failure.
    QTest::keyClick(viewer.findField(), Qt::Key_Return);
    EXPECT_EQ(heading(), "one needle") << "round the end";
    // From "one needle" the match before is round the start of the page, which is "three needle".
    QTest::keyClick(viewer.findField(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(heading(), "three needle") << "backwards round the start";
    // Going round the end or the start still counts as found, so the label has stayed empty.
    EXPECT_TRUE(viewer.notFoundLabel()->text().isEmpty());

    // The old word is selected so that typing replaces it. Otherwise the new letters would be
    // added to "needle".
    viewer.findField()->selectAll();
    QTest::keyClicks(viewer.findField(), "haystack");
    QTest::keyClick(viewer.findField(), Qt::Key_Return);
    EXPECT_EQ(viewer.notFoundLabel()->text(), "Not found");
    EXPECT_EQ(heading(), "three needle") << "the last match stays selected";
    QTest::keyClick(viewer.findField(), Qt::Key_Escape);
    EXPECT_TRUE(viewer.browser()->hasFocus());
}

TEST(HelpViewerNavigation, FirstSizeFitsTheScreen) {
    // The rows agree with nine tenths of the available area, but at most 640 x 600. For 512 x 370
    // that is 460.8, cut to 460, by 333. For 1024 x 740 it would be 921 x 666, so the limit holds
    // in both directions.
    const struct {
        QRect available;
        QSize size;
    } rows[] = {
        {{0, 0, 1920, 1050}, {640, 600}},
        {{0, 0, 1024, 740}, {640, 600}},
        {{0, 0, 512, 370}, {460, 333}}, // 1024 x 768 at QT_SCALE_FACTOR=2, a panel at the top
        {{0, 0, 640, 480}, {576, 432}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(HelpViewer::firstSize(row.available), row.size)
            << row.available.width() << " x " << row.available.height();
    // A viewer that has not opened anything already has its first size, measured on the screen it
    // belongs to.
    HelpViewer viewer;
    EXPECT_EQ(viewer.size(), HelpViewer::firstSize(viewer.screen()->availableGeometry()));
}

TEST(HelpViewerLifetime, TheViewerDoesNotKeepTheProgramAlive) {
    Tree tree;
    ASSERT_TRUE(tree.root.isValid()) << tree.root.errorString().toStdString();
    writeFile(tree.cwd() + "/" + kHelpName, helpPage("x"));
    CurrentDirectory here(tree.cwd());
    LinuxShell shell(tree.bin(), tree.buildData());
    // An ordinary widget keeps the default, by which its closing counts towards the end of the
    // program. It stands for the main window here, and no form of the program is needed.
    QWidget mainWindow;
    mainWindow.show();
    ASSERT_GT(shell.ShellExecute(0, nullptr, kHelpName, "", "", SW_SHOW), 32);

    // Closing the main window from inside the event loop must end the loop although the viewer
    // is still open; the safety timer ends it otherwise and the test fails.
    bool lastClosed = false;
    // Qt sends this signal when the last window that counts for quitting is closed, so it arrives
    // with the viewer still open only if the viewer does not count.
    auto c = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { lastClosed = true; });
    // A delay of zero runs the call as soon as the loop turns. Closed before exec(), the window
    // would have given its signal too early to end the loop.
    QTimer::singleShot(0, &mainWindow, [&] { mainWindow.close(); });
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, qApp, &QCoreApplication::quit);
    safety.start(5000);
    QApplication::exec();
    // The lambda writes to a local variable by reference, so it must not stay connected to the
    // application object, which lives on after this test.
    QObject::disconnect(c);
    EXPECT_TRUE(lastClosed);
    // A single-shot timer is inactive once it has fired. Still active means that the loop ended by
    // itself within the 5 seconds and not through the timer's quit.
    EXPECT_TRUE(safety.isActive());
    ASSERT_NE(shell.helpViewer(), nullptr);
    shell.helpViewer()->close();
}

TEST(HelpDocument, TheShippedDocumentLoadsAndEveryContentsLinkHasItsAnchor) {
    // The macro is a string literal, joined to the file name by the compiler. The document is read
    // straight from the source tree, without the shell's search.
    const QString path = QStringLiteral(QUORVIN_SOURCE_DATA_DIR "/qv3x.hlp");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    QSet<QString> anchors;
    for (const auto& m : QRegularExpression(R"re(name="([^"]+)")re").globalMatch(html))
        anchors << m.captured(1);
    QSet<QString> linked;
    // A link such as href="#menus" needs name="menus" somewhere in the page. Qt's browser does
    // nothing visible when the anchor is missing, so a wrong link would otherwise go unnoticed.
    for (const auto& m : QRegularExpression(R"re(href="#([^"]+)")re").globalMatch(html)) {
        linked << m.captured(1);
        EXPECT_TRUE(anchors.contains(m.captured(1))) << m.captured(1).toStdString();
    }
    // The contents line links every section.
    const qsizetype contentsAt = html.indexOf(QLatin1String("<b>Contents:</b>"));
    // The position is checked before it is used: -1 for a missing contents line would make the cut
    // below meaningless.
    ASSERT_GE(contentsAt, 0);
    const QString contents =
        html.mid(contentsAt, html.indexOf(QLatin1String("</p>"), contentsAt) - contentsAt);
    int sections = 0;
    // A section is an h2 heading that begins with an anchor. For one named "history" the contents
    // line has to hold href="#history". A heading written in another form is not counted.
    for (const auto& m : QRegularExpression(R"re(<h2><a name="([^"]+)">)re").globalMatch(html)) {
        ++sections;
        EXPECT_TRUE(contents.contains(QStringLiteral("href=\"#%1\"").arg(m.captured(1))))
            << "the contents line does not link " << m.captured(1).toStdString();
    }
    // Guards the loop above: if the pattern matched nothing, no check in it would have run and the
    // test would pass without having tested anything.
    EXPECT_GT(sections, 0);

    HelpViewer viewer;
    ASSERT_TRUE(viewer.openDocument(path));
    EXPECT_EQ(viewer.windowTitle(), "Velto Quorvin 3.x Help");
    const QString text = viewer.browser()->toPlainText();
    // Looked for in the rendered text and not in the HTML, so the words must be visible to the
    // reader and not merely stand in a tag.
    for (const char* topic : {"MemAvailable", "quorvin.ini", "velto-quorvin.desktop"})
        EXPECT_TRUE(text.contains(topic)) << topic;
    // Every picture it shows can be had, wherever the document itself was found.
    int pictures = 0;
    for (const auto& m : QRegularExpression(R"re(<img src="([^"]+)")re").globalMatch(html)) {
        ++pictures;
        // Asks the viewer's browser, as the page does when it is drawn, with the picture's
        // relative name resolved against the document's address.
        const QVariant data = viewer.browser()->loadResource(
            QTextDocument::ImageResource, viewer.browser()->source().resolved(QUrl(m.captured(1))));
        // The resource may arrive as a finished image or as the raw bytes of the file. A null
        // image after the conversion means that the bytes still have to be decoded.
        QImage picture = data.value<QImage>();
        if (picture.isNull())
            picture.loadFromData(data.toByteArray());
        EXPECT_FALSE(picture.isNull()) << "cannot load " << m.captured(1).toStdString();
    }
    // At least two pictures have to be found, which also shows that the pattern still matches the
    // way the page writes them.
    EXPECT_GT(pictures, 1);
    viewer.close();
}

using test::FakeShell;
using test::TestApp;

// Both Help buttons must make exactly this request. The file is a bare name and the directory is
// empty, so finding the document is left entirely to the shell.
void expectHelpRequest(const FakeShell::Request& r) {
    EXPECT_EQ(r.owner, 0u);
    EXPECT_FALSE(r.operation.has_value()) << "the default action: no operation";
    EXPECT_EQ(r.file, "qv3x.hlp");
    EXPECT_TRUE(r.parameters.isEmpty());
    EXPECT_TRUE(r.directory.isEmpty());
    EXPECT_EQ(r.showCommand, SW_SHOW);
}

TEST(HelpButtons, EitherHelpButtonAsksTheShellOnceAndLeavesTheAboutWindowAsItWas) {
    struct Row {
        const char* what;
        bool showAbout;
        bool fromMainWindow;
    };
    const Row rows[] = {
        {"main window Help, About window hidden", false, true},
        {"About window Help while it is shown", true, false},
        {"main window Help while the About window is shown", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TestApp app;
        if (row.showAbout)
            app.form3->show();
        TButton* help = row.fromMainWindow ? app.form1->Button5 : app.form3->Button2;
        // The button lies in a different window depending on the row, but it is the same kind of
        // click on either, and the checks below do not depend on which it was.
        QTest::mouseClick(help, Qt::LeftButton); // a user's click, through the window's guard
        // Exactly one request for one click, so nothing is handled twice. The ASSERT also protects
        // the access to the first element in the next line.
        ASSERT_EQ(app.p.shell.requests.size(), 1u);
        expectHelpRequest(app.p.shell.requests[0]);
        EXPECT_EQ(app.form3->isVisible(), row.showAbout);
        EXPECT_TRUE(app.p.errorBox.boxes.empty());
    }
}

TEST(HelpButtons, AMissingDocumentIsToldInTheStandardBoxAndTheNextClickTriesAgain) {
    for (const bool fromMainWindow : {true, false}) {
        SCOPED_TRACE(fromMainWindow ? "main window Help" : "About window Help");
        TestApp app;
        // The double refuses requests with this text for as long as it is set. No document and no
        // search are involved.
        app.p.shell.failure = "Cannot find 'qv3x.hlp' (looked in /nowhere)";
        if (!fromMainWindow)
            app.form3->show(); // its button is clicked where the user sees it
        // Taken after the About window may have been shown, so the comparison further down expects
        // it to be there in the one case and absent in the other.
        const auto before = visibleTopLevels();
        TButton* help = fromMainWindow ? app.form1->Button5 : app.form3->Button2;
        QTest::mouseClick(help, Qt::LeftButton);
        ASSERT_EQ(app.p.errorBox.boxes.size(), 1u);
        EXPECT_EQ(app.p.errorBox.boxes[0].caption, "Velto Quorvin 3.x");
        // The message is set without a full stop and the box shows it with one: "(looked in
        // /nowhere)" becomes "(looked in /nowhere).".
        EXPECT_EQ(app.p.errorBox.boxes[0].text, "Cannot find 'qv3x.hlp' (looked in /nowhere).");
        EXPECT_EQ(visibleTopLevels(), before) << "the About window stays as it was";

        app.p.shell.failure.reset();
        QTest::mouseClick(help, Qt::LeftButton);
        // Two clicks give two requests, so the double records the refused one as well, and the new
        // request is at index 1.
        ASSERT_EQ(app.p.shell.requests.size(), 2u);
        expectHelpRequest(app.p.shell.requests[1]);
        EXPECT_EQ(app.p.errorBox.boxes.size(), 1u) << "no box for a request that was handed on";
    }
}

TEST(HelpButtons, NothingAnswersF1) {
    TestApp app;
    app.form1->show();
    app.form3->show();
    // Starts with the two windows themselves. The loop below adds their child widgets that can
    // take the focus, since a key goes to the widget with the focus first and only then to its
    // parents.
    QList<QWidget*> targets = {app.form1.get(), app.form3.get()};
    for (QWidget* window :
         {static_cast<QWidget*>(app.form1.get()), static_cast<QWidget*>(app.form3.get())})
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->focusPolicy() != Qt::NoFocus)
                targets << w;
    const auto before = visibleTopLevels();
    for (QWidget* w : targets) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_F1);
        QTest::keyClick(w, Qt::Key_F1, Qt::ShiftModifier); // "What's This?"
    }
    EXPECT_TRUE(app.p.shell.requests.empty());
    // No window may have opened in answer to a key, neither a help viewer nor a tooltip-like help
    // window.
    EXPECT_EQ(visibleTopLevels(), before);
    EXPECT_TRUE(app.p.errorBox.boxes.empty());
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());

    // Nor is anything bound to the help key, anywhere in the program.
    for (QWidget* w : QApplication::allWidgets()) {
        // The outer loop already visits each widget, so only direct children are asked for. A
        // recursive search would test the same shortcut once more for each of its ancestors.
        for (QShortcut* sc : w->findChildren<QShortcut*>(Qt::FindDirectChildrenOnly))
            EXPECT_NE(sc->key(), QKeySequence(QKeySequence::HelpContents));
        // An action can carry several shortcuts, so the whole list is searched and not just the
        // first entry.
        for (QAction* a : w->actions())
            EXPECT_FALSE(a->shortcuts().contains(QKeySequence(QKeySequence::HelpContents)))
                << a->text().toStdString();
    }
    app.form3->close();
    app.form1->hide();
}

TEST(AboutWindow, LooksAsDesigned) {
    TestApp app;
    TForm3& f = *app.form3;
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.windowTitle(), "About Velto Quorvin3x ");
    EXPECT_EQ(f.size(), QSize(476, 325));
    EXPECT_TRUE(f.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Like the help viewer, an open About window must not hold up the end of the program.
    EXPECT_FALSE(f.testAttribute(Qt::WA_QuitOnClose));
    EXPECT_EQ(f.font().family(), "Liberation Sans");
    EXPECT_EQ(f.font().pixelSize(), 13);
    EXPECT_TRUE(f.font().bold());

    EXPECT_EQ(f.Image14->geometry(), QRect(16, 8, 50, 50));
    EXPECT_EQ(f.Image14->pixmap().size(), QSize(50, 50));
    EXPECT_TRUE(f.windowIcon().availableSizes().contains(QSize(32, 32)));
    // The memo reaches exactly to the right edge, 79 + 397 = 476, and fills the height of 325. The
    // left 79 pixels remain for the image and the buttons.
    EXPECT_EQ(f.Memo1->geometry(), QRect(79, 0, 397, 325));
    // Disabled as well as read-only: a disabled widget takes no focus, which keeps the memo out of
    // the Tab order tested below.
    EXPECT_FALSE(f.Memo1->isEnabled());
    EXPECT_TRUE(f.Memo1->isReadOnly());
    EXPECT_EQ(f.Memo1->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(f.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(f.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(f.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(f.Memo1->font(), f.font());
    const QStringList lines = f.Memo1->toPlainText().split('\n');
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines.first(), "    Velto Quorvin3x");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[lines.size() - 3], "");
    EXPECT_EQ(lines[lines.size() - 2], "  Please Press HELP button ");
    EXPECT_EQ(lines.last(), "  for more information !");

    EXPECT_EQ(f.Button2->geometry(), QRect(8, 152, 65, 33));
    EXPECT_EQ(f.Button2->text(), "&Help");
    EXPECT_EQ(f.Button1->geometry(), QRect(8, 200, 65, 33));
    EXPECT_EQ(f.Button1->text(), "&Close");
    for (TButton* b : {f.Button1, f.Button2}) {
        EXPECT_FALSE(b->isDefault());
        EXPECT_FALSE(b->autoDefault());
        EXPECT_EQ(b->font(), f.font());
    }
}

TEST(AboutWindow, ShownItIsCentredAndCloseHidesItWhileAReclaimStillWorks) {
    TestApp app;
    TForm3& f = *app.form3;
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // Nothing has been clicked yet, so this is the focus the window gives itself when it is shown.
    EXPECT_EQ(QApplication::focusWidget(), f.Button1);
    const QRect screen = f.screen()->geometry();
    // The frame is measured, with its title bar and borders where there are any. Exact equality is
    // not asked for: up to 8 pixels across and 16 down are accepted.
    EXPECT_LE(std::abs(f.frameGeometry().center().x() - screen.center().x()), 8);
    EXPECT_LE(std::abs(f.frameGeometry().center().y() - screen.center().y()), 16);
    // Tab goes "&Close", "&Help" and round again; the memo is never visited.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), f.Button2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), f.Button1);
    // Resizing keeps the memo at the right edge, full height.
    f.resize(600, 400);
    // The width stays at 397 and the left edge moves, 600 - 397 = 203, while the height grows to
    // the window's 400.
    EXPECT_EQ(f.Memo1->geometry(), QRect(600 - 397, 0, 397, 400));

    QTest::mouseClick(f.Button1, Qt::LeftButton);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(app.p.errorBox.boxes.empty());

    // Still there with its hidden images: "&Free Now!" fills and empties them as before.
    app.form1->Label10->SetCaption("1");
    app.form1->Label11->SetCaption("5");
    // The main window's button is pressed with the About window closed but not destroyed, since
    // the hidden images of that window are used for the work.
    QTest::mouseClick(app.form1->Button1, Qt::LeftButton);
    EXPECT_TRUE(app.p.errorBox.boxes.empty()) << app.p.errorBox.texts().join(' ').toStdString();
    EXPECT_EQ(app.p.bitmaps.made.size(), 12u);
    // The peak is 1,048,576 + 5 x 105,472 = 1,575,936 bytes. Together with the 0 held afterwards
    // it shows that the memory was really taken and then given back in full.
    EXPECT_EQ(app.p.bitmaps.peakBytes, 1024 * 1024 + 5 * 103 * 1024);
    EXPECT_EQ(app.p.bitmaps.heldBytes, 0);
    EXPECT_FALSE(f.isVisible());

    // Closing has not used the window up: the same object can be shown again.
    f.show();
    EXPECT_TRUE(f.isVisible());
    f.close();
}

// Pictures of the windows: into QUORVIN_SCREENSHOT_DIR when it names a folder (the end-to-end
// script runs these under a real X server with a window manager and keeps the pictures for the
// documentation), otherwise into a scratch folder. Either way the picture is checked.
class HelpScreenshots : public ::testing::Test {
protected:
    // The variable is read on each call, and unset and empty are treated alike. The name goes
    // straight after the folder, so the folder named has to exist already.
    QString path(const QString& name) const {
        const QString dir = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
        return (dir.isEmpty() ? scratch.path() : dir) + u'/' + name;
    }

    // Grabs the window with its frame once the window manager has framed it, and saves it.
    static bool save(QWidget* window, const QString& path) {
        // The window must have been shown by the caller. If it does not appear within 5 seconds
        // the result is false, which the callers turn into a failure with ASSERT.
        if (!QTest::qWaitForWindowExposed(window, 5000))
            return false;
        // Without a window manager (offscreen) there is no frame, and the window's own rendering
        // is the picture.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            const QPixmap own = window->grab();
            return !own.isNull() && own.save(path);
        }
        // The frame comes a little after the window is exposed; one still unknown is dealt with
        // below.
        (void)QTest::qWaitFor([&] { return window->frameGeometry() != window->geometry(); }, 5000);
        // Lets pending paint events run, so the grab does not catch a window that is framed but
        // not yet drawn.
        QApplication::processEvents();
        const QRect frame = window->frameGeometry();
        // Window 0 stands for the whole screen, and the rectangle cuts the framed window out of
        // it. What is copied is what the screen shows there, including anything that lies on top.
        QPixmap shot =
            window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        // A window manager slow to frame the window (a loaded machine, a sanitizer build) can
        // leave the frame unknown: then the window's own rendering, without its frame, stands in.
        if (shot.width() < window->width() || shot.height() < window->height())
            shot = window->grab();
        return !shot.isNull() && shot.save(path);
    }

    // The saved picture is at least as large as the window and shows more than a blank grab.
    static void expectPicture(const QString& path, QSize least) {
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_GE(image.width(), least.width());
        EXPECT_GE(image.height(), least.height());
        // A picture needs at least 17 different colours to pass. The scan stops after the first
        // row that brings the count above 16, so only a nearly blank picture is read to its end.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height() && colours.size() <= 16; ++y)
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 16) << "a blank picture";
    }

    // Pictures the part of the screen that holds the given windows (a menu, its submenu, the
    // window it was opened on); without a window manager the first
    // window's own rendering stands in.
    static bool saveScreenArea(const QList<QWidget*>& windows, const QString& path) {
        // Every window has to be on the screen before the area is worked out, because its position
        // may change until then.
        for (QWidget* w : windows)
            if (!QTest::qWaitForWindowExposed(w, 5000))
                return false;
        QApplication::processEvents();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            // Only the first window can stand in here, so callers put the menu or dialog the
            // picture is about first and use its size as the least size expected.
            const QPixmap own = windows.front()->grab();
            return !own.isNull() && own.save(path);
        }
        QRect area;
        for (QWidget* w : windows)
            area |= w->frameGeometry();
        // A window partly off the screen would stretch the area beyond it. Cutting the area to the
        // screen keeps the grab within what can be copied.
        area &= windows.front()->screen()->geometry();
        QTest::qWait(200); // the menus' own fade-in, where the style has one
        const QPixmap shot = windows.front()->screen()->grabWindow(0, area.x(), area.y(),
                                                                   area.width(), area.height());
        if (shot.isNull())
            return false;
        // The desktop between and around the windows is left out: transparent.
        QImage picture(shot.size(), QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        for (QWidget* w : windows) {
            // Moves the window's rectangle from screen to picture coordinates. If the area starts
            // at (100, 50), a window at (300, 80) is drawn at (200, 30). All parts come from the
            // same shot, so it does not matter in which order overlapping windows are drawn.
            const QRect part = w->frameGeometry().translated(-area.topLeft());
            painter.drawPixmap(part.topLeft(), shot, part);
        }
        // Ends the painting before the image is written to the file.
        painter.end();
        return picture.save(path);
    }

    // GoogleTest makes a new fixture for each test, so each has a scratch folder of its own, which
    // goes away with its pictures at the end.
    QTemporaryDir scratch;
};

// The windows with the tray and the extras wired as the program wires them, on doubles: a
// session whose kernel can reclaim and keep to the page cache, so that every item shows.
struct MenuApp {
    // The start is left to the constructor below, which sets the memory figures first and then
    // calls start() itself.
    test::TestApp app{false};
    TForm1& form = *app.form1;
    test::RecordingNotifications notifications;
    test::FakeMonotonicClock steady;
    // Holds on to the two doubles above, so they are declared before it and outlive it.
    ReclaimReporter reporter{notifications, steady,
                             [](const QString&, const QString&) { return true; }};
    Extras* extras = nullptr; // owned by the form
    // Declared last and therefore destroyed first, while the form it was built on still exists.
    std::unique_ptr<TrayIcon> tray;
    MenuApp() {
        // 8 GB, of which 3.1 GB are available, as a desktop might have it.
        app.p.memory.pages = MemoryPages{812'000, 2'097'152, 4096};
        // Comes after the page counts so that the windows start with them: 2,097,152 pages of 4096
        // bytes are 8 GB, and 812,000 of them are about 3.1 GB.
        app.start();
        extras = new Extras(form, reporter);
        tray = std::make_unique<TrayIcon>(form);
        // The tray has to exist by now, because the entries are put into its menu and its quit
        // action is passed along.
        extras->fillMenu(*tray->menu(), tray->quitAction());
        form.guard([this] { extras->load(); });
        app.tick();
    }
};

// Opens a menu's submenu as the mouse would, by making its item the current one.
void openSubmenu(QMenu& menu, QMenu& submenu) {
    // Making the item current may open the submenu only after a delay, or not at all, so the
    // result is waited for and not assumed.
    menu.setActiveAction(submenu.menuAction());
    (void)QTest::qWaitFor([&] { return submenu.isVisible(); }, 3000);
    // The second way is the Right key, as a keyboard user would open it. Each wait lasts up to 3
    // seconds. Nothing is reported if both fail, so the caller checks that the submenu is visible.
    if (!submenu.isVisible()) {
        QTest::keyClick(&menu, Qt::Key_Right);
        (void)QTest::qWaitFor([&] { return submenu.isVisible(); }, 3000);
    }
}

TEST_F(HelpScreenshots, HelpViewerShowingTheDocument) {
    Tree tree;
    ASSERT_TRUE(tree.root.isValid()) << tree.root.errorString().toStdString();
    CurrentDirectory here(tree.cwd());
    // The tree holds no document, so the search passes through its folders and ends at the source
    // data folder given as the last resort.
    LinuxShell shell(tree.bin(), QStringLiteral(QUORVIN_SOURCE_DATA_DIR));
    ASSERT_GT(shell.ShellExecute(0, nullptr, kHelpName, "", "", SW_SHOW), 32);
    ASSERT_NE(shell.helpViewer(), nullptr);
    ASSERT_TRUE(save(shell.helpViewer(), path("help-viewer.png")));
    expectPicture(path("help-viewer.png"), shell.helpViewer()->size());
    shell.helpViewer()->close();
}

TEST_F(HelpScreenshots, HelpViewerAtTheMenusAndTheHistory) {
    HelpViewer viewer;
    ASSERT_TRUE(viewer.openDocument(QStringLiteral(QUORVIN_SOURCE_DATA_DIR "/qv3x.hlp")));
    // Set after the document is opened, so both pictures have the same size whatever the screen
    // offers.
    viewer.resize(640, 700);
    for (const char* section : {"menus", "history"}) {
        SCOPED_TRACE(section);
        viewer.browser()->scrollToAnchor(QString::fromLatin1(section));
        // The section's name becomes part of the file name, as in help-viewer-menus.png, so the
        // second picture does not overwrite the first.
        const QString picture = path(QStringLiteral("help-viewer-%1.png").arg(section));
        ASSERT_TRUE(save(&viewer, picture));
        expectPicture(picture, viewer.size());
    }
}

TEST_F(HelpScreenshots, TrayMenuWithReclaimByOpen) {
    MenuApp a;
    QMenu& menu = *a.tray->menu();
    // Where a tray at the top right of the screen opens it.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // popup() returns at once, whereas exec() would block until the menu closed. The 420 pixels to
    // the right edge leave room for the submenu to open beside the menu.
    menu.popup(QPoint(screen.right() - 420, screen.top() + 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu, 5000));
    QMenu& reclaimBy = *a.extras->reclaimByMenu();
    openSubmenu(menu, reclaimBy);
    ASSERT_TRUE(reclaimBy.isVisible());
    ASSERT_TRUE(saveScreenArea({&menu, &reclaimBy}, path("tray-menu.png")));
    expectPicture(path("tray-menu.png"), menu.size());
    menu.hide();
}

TEST_F(HelpScreenshots, PanelMenuOverTheMainWindow) {
    MenuApp a;
    a.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&a.form, 5000));
    (void)QTest::qWaitFor([&] { return a.form.frameGeometry() != a.form.geometry(); }, 5000);
    QMenu& menu = *a.extras->panelMenu();
    // popup() wants screen coordinates, so the point in the panel is converted. This comes after
    // the wait for the frame, because the window manager may move the window while framing it.
    menu.popup(a.form.Panel1->mapToGlobal(QPoint(120, 70)));
    ASSERT_TRUE(saveScreenArea({&menu, &a.form}, path("panel-menu.png")));
    expectPicture(path("panel-menu.png"), menu.size());
    menu.hide();
}

TEST_F(HelpScreenshots, AmountsDialogOverTheMainWindow) {
    MenuApp a;
    // The captions are filled before the dialog is opened, so the picture shows the main window
    // with amounts in it.
    a.form.Label10->SetCaption("512");
    a.form.Label12->SetCaption("128");
    a.form.Label15->SetCaption("15");
    a.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&a.form, 5000));
    (void)QTest::qWaitFor([&] { return a.form.frameGeometry() != a.form.geometry(); }, 5000);
    // The dialog must open without blocking: the lines after trigger() run while it is still on
    // the screen and take its picture.
    a.extras->setAmountsAction()->trigger();
    AmountsDialog* dialog = a.extras->amountsDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(saveScreenArea({dialog, &a.form}, path("amounts-dialog.png")));
    expectPicture(path("amounts-dialog.png"), dialog->size());
    // Leaves the dialog by its cancel route, so the picture is taken without the amounts being
    // accepted.
    dialog->reject();
}

TEST_F(HelpScreenshots, AboutWindow) {
    TestApp app;
    app.form3->show();
    ASSERT_TRUE(save(app.form3.get(), path("about.png")));
    // The window's size without its frame is the lower limit, so the check holds both for a
    // picture with the frame and for one without it.
    expectPicture(path("about.png"), app.form3->size());
    app.form3->close();
}

} // namespace
} // namespace quorvin

#include "test_help.moc"
