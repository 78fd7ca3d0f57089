// The help request on Linux: where a bare name is found, the help viewer it opens, what links in a
// document may do, and that the viewer never keeps the program alive.
#include "platform/linux/gui/help_viewer.h"
#include "platform/linux/gui/linux_shell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace quorvin {
namespace {

const QString kHelpName = QStringLiteral("qv3x.hlp");

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray helpPage(const char* title) {
    return QByteArray("<html><head><title>") + title + "</title></head><body><p>" + title +
           "</p></body></html>";
}

// Runs a test from inside a folder of its own and goes back afterwards.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const QString& path) : saved_(QDir::currentPath()) {
        QDir::setCurrent(path);
    }
    ~CurrentDirectory() { QDir::setCurrent(saved_); }

private:
    QString saved_;
};

// A private tree that has the three places a help document can be found:
//   cwd/, prefix/bin (the executable's folder), prefix/share/velto-quorvin/, build-data/.
struct Tree {
    QTemporaryDir root;
    QString cwd() const { return root.filePath("cwd"); }
    QString bin() const { return root.filePath("prefix/bin"); }
    QString share() const { return root.filePath("prefix/share/velto-quorvin"); }
    QString buildData() const { return root.filePath("build-data"); }
    Tree() {
        for (const QString& d : {cwd(), bin(), share(), buildData()})
            QDir().mkpath(d);
    }
};

QList<QWidget*> visibleTopLevels() {
    QList<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            shown << w;
    return shown;
}

TEST(LinuxShellResolve, BareNameIsLookedForInCwdThenInstalledDataThenBuildData) {
    struct Row {
        const char* what;
        bool inCwd, inShare, inBuild;
        int expected; // 0 cwd, 1 share, 2 build data, -1 none
    };
    const Row rows[] = {
        {"the current directory wins over both data folders", true, true, true, 0},
        {"the installed data folder comes next", false, true, true, 1},
        {"the build tree's data folder is the last resort", false, false, true, 2},
        {"nowhere to be found", false, false, false, -1},
    };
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
        LinuxShell shell(tree.bin(), tree.buildData());
        const QString found = shell.resolve(kHelpName, QString());
        if (row.expected < 0)
            EXPECT_TRUE(found.isEmpty()) << found.toStdString();
        else
            EXPECT_EQ(QFileInfo(found).canonicalFilePath(),
                      QFileInfo(places[row.expected] + "/" + kHelpName).canonicalFilePath());
    }
}

TEST(LinuxShellResolve, GivenDirectoryTakesThePlaceOfTheCurrentOneAndFoldersAreNotFiles) {
    Tree tree;
    ASSERT_TRUE(tree.root.isValid()) << tree.root.errorString().toStdString();
    writeFile(tree.root.filePath("elsewhere/qv3x.hlp"), helpPage("elsewhere"));
    QDir().mkpath(tree.cwd() + "/" + kHelpName); // a folder of that name is no document
    CurrentDirectory here(tree.cwd());
    LinuxShell shell(tree.bin(), tree.buildData());
    EXPECT_TRUE(shell.resolve(kHelpName, QString()).isEmpty());
    EXPECT_EQ(shell.resolve(kHelpName, tree.root.filePath("elsewhere")),
              tree.root.filePath("elsewhere/qv3x.hlp"));
    EXPECT_TRUE(shell.resolve(QString(), QString()).isEmpty());
}

TEST(LinuxShellHelp, OpensTheViewerOnceAndRaisesItAgain) {
    Tree tree;
    ASSERT_TRUE(tree.root.isValid()) << tree.root.errorString().toStdString();
    writeFile(tree.share() + "/" + kHelpName, helpPage("Installed help"));
    CurrentDirectory here(tree.cwd());
    LinuxShell shell(tree.bin(), tree.buildData());

    EXPECT_GT(shell.ShellExecute(0, nullptr, kHelpName, "", "", SW_SHOW), 32);
    HelpViewer* viewer = shell.helpViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(viewer->isWindow());
    EXPECT_FALSE(viewer->isModal());
    EXPECT_FALSE(viewer->testAttribute(Qt::WA_QuitOnClose));
    EXPECT_EQ(viewer->windowTitle(), "Installed help");
    EXPECT_TRUE(viewer->browser()->toPlainText().contains("Installed help"));

    viewer->close();
    EXPECT_GT(shell.ShellExecute(0, nullptr, kHelpName, "", "", SW_SHOW), 32);
    EXPECT_EQ(shell.helpViewer(), viewer);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(visibleTopLevels().count(viewer), 1);
    viewer->close();
}

TEST(LinuxShellHelp, MissingDocumentChangesNothingAndTheNextRequestTriesAgain) {
    Tree tree;
    ASSERT_TRUE(tree.root.isValid()) << tree.root.errorString().toStdString();
    CurrentDirectory here(tree.cwd());
    LinuxShell shell(tree.bin(), tree.buildData());
    const auto before = visibleTopLevels();

    EXPECT_LE(shell.ShellExecute(0, nullptr, kHelpName, "", "", SW_SHOW), 32);
    EXPECT_EQ(shell.helpViewer(), nullptr);
    EXPECT_EQ(visibleTopLevels(), before);

    writeFile(tree.cwd() + "/" + kHelpName, helpPage("Now here"));
    EXPECT_GT(shell.ShellExecute(0, nullptr, kHelpName, "", "", SW_SHOW), 32);
    ASSERT_NE(shell.helpViewer(), nullptr);
    EXPECT_TRUE(shell.helpViewer()->isVisible());
    shell.helpViewer()->close();
}

TEST(LinuxShellHelp, RefusesOperationsOtherThanOpen) {
    Tree tree;
    ASSERT_TRUE(tree.root.isValid()) << tree.root.errorString().toStdString();
    writeFile(tree.cwd() + "/" + kHelpName, helpPage("x"));
    CurrentDirectory here(tree.cwd());
    LinuxShell shell(tree.bin(), tree.buildData());
    for (const char* op : {"print", "edit", "runas"})
        EXPECT_LE(shell.ShellExecute(0, op, kHelpName, "", "", SW_SHOW), 32) << op;
    EXPECT_EQ(shell.helpViewer(), nullptr);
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
    void open(const QUrl& url) { opened << url; }
};

TEST(HelpViewerLinks, OnlyWebAddressesLeaveTheDocument) {
    UrlRecorder recorder;
    const char* schemes[] = {"http", "https", "file", "mailto", "ftp", "ssh"};
    for (const char* s : schemes)
        QDesktopServices::setUrlHandler(s, &recorder, "open");

    Tree tree;
    ASSERT_TRUE(tree.root.isValid()) << tree.root.errorString().toStdString();
    QByteArray page = "<html><body><p><a href=\"#end\">to the end</a></p>";
    for (int i = 0; i < 200; ++i)
        page += "<p>line</p>";
    page += "<p><a name=\"end\"></a>end</p></body></html>";
    writeFile(tree.cwd() + "/page.hlp", page);
    writeFile(tree.cwd() + "/tool.sh", "#!/bin/sh\ntouch ran\n");

    HelpViewer viewer;
    viewer.resize(400, 300);
    ASSERT_TRUE(viewer.openDocument(tree.cwd() + "/page.hlp"));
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
    EXPECT_EQ(viewer.documentPath(), QFileInfo(tree.cwd() + "/page.hlp").canonicalFilePath());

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

TEST(HelpViewerLifetime, TheViewerDoesNotKeepTheProgramAlive) {
    Tree tree;
    ASSERT_TRUE(tree.root.isValid()) << tree.root.errorString().toStdString();
    writeFile(tree.cwd() + "/" + kHelpName, helpPage("x"));
    CurrentDirectory here(tree.cwd());
    LinuxShell shell(tree.bin(), tree.buildData());
    QWidget mainWindow;
    mainWindow.show();
    ASSERT_GT(shell.ShellExecute(0, nullptr, kHelpName, "", "", SW_SHOW), 32);

    // Closing the main window from inside the event loop must end the loop although the viewer
    // is still open; the safety timer ends it otherwise and the test fails.
    bool lastClosed = false;
    auto c = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { lastClosed = true; });
    QTimer::singleShot(0, &mainWindow, [&] { mainWindow.close(); });
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, qApp, &QCoreApplication::quit);
    safety.start(5000);
    QApplication::exec();
    QObject::disconnect(c);
    EXPECT_TRUE(lastClosed);
    EXPECT_TRUE(safety.isActive());
    ASSERT_NE(shell.helpViewer(), nullptr);
    shell.helpViewer()->close();
}

TEST(HelpDocument, TheShippedDocumentLoadsAndEveryContentsLinkHasItsAnchor) {
    const QString path = QStringLiteral(QUORVIN_SOURCE_DATA_DIR "/qv3x.hlp");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    QSet<QString> anchors;
    for (const auto& m : QRegularExpression(R"re(name="([^"]+)")re").globalMatch(html))
        anchors << m.captured(1);
    int links = 0;
    for (const auto& m : QRegularExpression(R"re(href="#([^"]+)")re").globalMatch(html)) {
        ++links;
        EXPECT_TRUE(anchors.contains(m.captured(1))) << m.captured(1).toStdString();
    }
    EXPECT_GT(links, 0);

    HelpViewer viewer;
    ASSERT_TRUE(viewer.openDocument(path));
    EXPECT_EQ(viewer.windowTitle(), "Velto Quorvin 3.x Help");
    const QString text = viewer.browser()->toPlainText();
    for (const char* topic : {"MemAvailable", "quorvin.ini", "velto-quorvin.desktop"})
        EXPECT_TRUE(text.contains(topic)) << topic;
    viewer.close();
}

// Pictures of the windows for the documentation, taken only when QUORVIN_SCREENSHOT_DIR names a
// folder; the end-to-end script runs these under a real X server with a window manager.
QString screenshotDir() {
    return qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
}

// Lets the window manager map and decorate the window, then grabs it with its frame.
bool saveScreenshot(QWidget* window, const QString& path) {
    if (!QTest::qWaitForWindowExposed(window, 5000))
        return false;
    QTest::qWait(800);
    const QRect frame = window->frameGeometry();
    QScreen* screen = window->screen();
    const QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    return !shot.isNull() && shot.save(path);
}

TEST(HelpScreenshots, HelpViewerShowingTheDocument) {
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "QUORVIN_SCREENSHOT_DIR is not set";
    Tree tree;
    ASSERT_TRUE(tree.root.isValid()) << tree.root.errorString().toStdString();
    CurrentDirectory here(tree.cwd());
    LinuxShell shell(tree.bin(), QStringLiteral(QUORVIN_SOURCE_DATA_DIR));
    ASSERT_GT(shell.ShellExecute(0, nullptr, kHelpName, "", "", SW_SHOW), 32);
    ASSERT_NE(shell.helpViewer(), nullptr);
    EXPECT_TRUE(saveScreenshot(shell.helpViewer(), screenshotDir() + "/help-viewer.png"));
    shell.helpViewer()->close();
}

} // namespace
} // namespace quorvin

#include "test_help.moc"
