#include "app/tray_icon.h"
#include "support/test_platform.h"

#include <QAction>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

using namespace quorvin;
using namespace quorvin::test;

namespace {

bool isBlack(const QImage& img, int x, int y) {
    return qGray(img.pixel(x, y)) < 40;
}
bool isWhite(const QImage& img, int x, int y) {
    return qGray(img.pixel(x, y)) > 215;
}

TEST(TrayFigure, PictureFillsFromTheBottomAndCarriesTheDigits) {
    for (int side : {16, 22, 32, 64}) {
        SCOPED_TRACE(side);
        // The face's left column is never written on, so it shows the fill alone.
        const int edge = std::max(1, side / 16);
        const int top = edge, bottom = side - edge - 1;
        const QImage half = trayImage(50, side);
        ASSERT_EQ(half.size(), QSize(side, side));
        EXPECT_TRUE(isBlack(half, 0, 0) && isBlack(half, side - 1, side - 1)) << "frame";
        EXPECT_TRUE(isWhite(half, edge, top)) << "upper half empty";
        EXPECT_TRUE(isBlack(half, edge, bottom)) << "lower half filled";

        const QImage empty = trayImage(0, side);
        EXPECT_TRUE(isWhite(empty, edge, bottom));
        const QImage full = trayImage(100, side);
        EXPECT_TRUE(isBlack(full, edge, top));

        // Digits: the picture of a figure differs from the bare face in the middle, and two
        // figures with the same fill differ from each other.
        const QImage bare = trayImage(std::nullopt, side);
        const QImage zero = trayImage(0, side);
        EXPECT_NE(bare, zero);
        EXPECT_NE(trayImage(1, side), trayImage(0, side));
    }
}

TEST(TrayFigure, ThreeDigitsFitTheSmallestPicture) {
    // The face's outer columns keep the plain fill: the figure was shrunk to fit, not cut off
    // by the frame.
    for (int percent : {100, 123}) {
        const QImage img = trayImage(percent, 16);
        for (int y = 1; y < 15; ++y)
            EXPECT_TRUE(isBlack(img, 1, y) && isBlack(img, 14, y)) << percent << " at " << y;
        int lit = 0; // the light digits across the middle row
        for (int x = 2; x < 14; ++x)
            lit += qGray(img.pixel(x, 8)) > 100 ? 1 : 0;
        EXPECT_GE(lit, 3) << percent;
    }
}

struct TrayApp {
    TestApp app;
    TForm1& f = *app.form1;
    TrayIcon tray{f};
};

TEST(TrayIcon, FollowsTheTitleAndRepaintsOnlyWhenThePercentageChanges) {
    TrayApp a;
    EXPECT_EQ(a.tray.tray()->toolTip(), "Velto Quorvin 3.x");
    EXPECT_EQ(a.tray.shownPercent(), std::nullopt);
    EXPECT_FALSE(a.tray.tray()->icon().isNull());
    const int start = a.tray.repaints();

    a.app.p.memory.setAvailableKB(3900); // of 16384 KB: 23 %
    a.app.tick();
    EXPECT_EQ(a.tray.tray()->toolTip(), "23% - 3900KB Free");
    EXPECT_EQ(a.tray.shownPercent(), 23);
    EXPECT_EQ(a.tray.repaints(), start + 1);

    a.app.tick();                        // the same figure
    a.app.p.memory.setAvailableKB(3908); // another KB figure, the same percentage
    a.app.tick();
    EXPECT_EQ(a.tray.tray()->toolTip(), "23% - 3908KB Free");
    EXPECT_EQ(a.tray.repaints(), start + 1);

    a.app.p.memory.setAvailableKB(8192);
    a.app.tick();
    EXPECT_EQ(a.tray.shownPercent(), 50);
    EXPECT_EQ(a.tray.repaints(), start + 2);
}

// A new percentage draws nothing until the tray asks for the picture, and then only at the size
// asked for, once: a desktop without a tray pays nothing for the icon each time it changes.
TEST(TrayIcon, DrawsThePictureOnlyAtTheSizesAskedFor) {
    TrayApp a;
    const int start = a.tray.draws();
    for (std::int64_t kb : {3900, 8192, 12000, 1000}) {
        a.app.p.memory.setAvailableKB(kb);
        a.app.tick();
    }
    EXPECT_EQ(a.tray.shownPercent(), 6);
    EXPECT_EQ(a.tray.draws(), start) << "nobody asked for a picture";

    const QIcon icon = a.tray.tray()->icon();
    EXPECT_EQ(icon.pixmap(22).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              trayImage(6, 22));
    icon.pixmap(22);
    EXPECT_EQ(a.tray.draws(), start + 1);
    EXPECT_EQ(icon.pixmap(44).size(), QSize(44, 44)) << "drawn at the size asked for, not scaled";
    EXPECT_EQ(a.tray.draws(), start + 2);
}

TEST(TrayIcon, ShowsTheTicksPercentageAsTheTitleDoes) {
    struct Row {
        bool totalKnown;
        std::int64_t availableKB;
        int percent;
        const char* title;
    };
    const Row rows[] = {
        {true, 20160, 123, "123% - 20160KB Free"}, // more free than the total once measured
        {true, 0, 0, "0% - 0KB Free"},
        {false, 5000, 0, "0% - 5000KB Free"}, // no total read at start: 0 %, as in the title
    };
    for (const Row& r : rows) {
        TestApp app(false);
        app.p.memory.fail = !r.totalKnown;
        app.start();
        TrayIcon tray(*app.form1);
        app.p.memory.fail = false;
        app.p.memory.setAvailableKB(r.availableKB);
        app.tick();
        EXPECT_EQ(app.p.title.value, r.title);
        EXPECT_EQ(tray.shownPercent(), r.percent) << r.title;
    }
}

TEST(TrayIcon, FreeNowClicksTheButtonThroughTheGuard) {
    TrayApp a;
    int clicks = 0;
    a.f.Button1->OnClick = [&] {
        ++clicks;
        throw OutOfResources();
    };
    a.tray.freeNowAction()->trigger();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(a.app.p.errorBox.texts(), QStringList{"Out of system resources."});
    EXPECT_EQ(a.tray.freeNowAction()->text(), "&Free Now!");
}

TEST(TrayIcon, ClickMinimisesAShownWindowAndRestoresAMinimisedOne) {
    TrayApp a;
    a.f.show();
    emit a.tray.tray()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(a.f.isMinimized());
    emit a.tray.tray()->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(a.f.isMinimized());
    EXPECT_TRUE(a.f.isVisible());

    a.f.ApplicationMinimize();
    a.tray.restoreAction()->trigger();
    EXPECT_FALSE(a.f.isMinimized());
    a.tray.restoreAction()->trigger(); // already shown: stays shown
    EXPECT_FALSE(a.f.isMinimized());
}

TEST(TrayIcon, QuitClosesTheMainWindowAsAnyCloseDoes) {
    TrayApp a;
    a.f.show();
    a.tray.quitAction()->trigger();
    EXPECT_TRUE(a.f.closing());
    EXPECT_FALSE(a.f.isVisible());
}

} // namespace
