// Each calibration page on a real X server: the page is shown full-screen as
// its opener shows it, a screenshot of the whole screen is taken (written
// under the build folder) and the pixels at the computed target rectangles
// are checked.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "app/calibrate_openers.h"
#include "app/calibrate_page.h"
#include "app/complex_calibrate_page.h"
#include "app/gui_globals.h"
#include "foundation/config_globals.h"
#include "support/config_globals_guard.h"
#include "support/pipeline_harness.h"
#include "support/ran_on_x.h"
#include "support/temp_folders.h"

namespace {

using namespace tavimo::test;

bool IsColour(QRgb c, QColor want, int tolerance = 40)
{
    return std::abs(qRed(c) - want.red()) <= tolerance && std::abs(qGreen(c) - want.green()) <= tolerance &&
           std::abs(qBlue(c) - want.blue()) <= tolerance;
}

// Whether a pixel of the colour lies within one pixel of (x, y).
bool ColourNear(const QImage &img, int x, int y, QColor want)
{
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (img.rect().contains(x + dx, y + dy) && IsColour(img.pixel(x + dx, y + dy), want))
                return true;
    return false;
}

class CalibratePagesX : public ::testing::Test {
protected:
    void SetUp() override
    {
        ranOnX = RanOnX();
        if (ranOnX)
            return;
        QScreen *s = QGuiApplication::primaryScreen();
        ASSERT_NE(s, nullptr);
        W = s->geometry().width();
        H = s->geometry().height();
        harness = std::make_unique<PipelineHarness>(std::vector<tavimo::platform::ScreenRect>{{0, 0, W, H}});
        gui_seqNo = -1;
        g_nDualMode = 0;
        g_gui_nBoardPosition = 0;
        g_gui_bIsSubScreen = 0;
        g_gui_bNoDriverCalibrate = 0;
        g_nManufacture = 1;
    }
    void TearDown() override
    {
        if (Calibrate *p = CurrentCalibratePage())
            p->close();
        if (ComplexBrdCalibrate *p = CurrentComplexBrdCalibratePage())
            p->close();
        QCoreApplication::processEvents();
    }

    // Shows the page, lets it draw its first (green) blink and takes the
    // screen.
    QImage shoot(QWidget *page, const char *name, const std::function<bool(const QImage &)> &drawn)
    {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page));
        page->update();
        // The server draws when it gets to it: on a busy machine the first
        // screenshot may still show the screen without the page, so wait
        // (bounded) for the page's first drawing, the first target's circle
        // at the page's first target rectangle.
        QImage img;
        QElapsedTimer t;
        t.start();
        do {
            QTest::qWait(50);
            img = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        } while (!drawn(img) && t.elapsed() < 30000);
        const QString dir = QStringLiteral(TAVIMO_BUILD_DIR) + "/screenshots";
        QDir().mkpath(dir);
        img.save(dir + "/" + name + ".png");
        EXPECT_EQ(img.width(), W);
        return img;
    }
    Calibrate *open(int mode)
    {
        Calibrate *page = CreateCalibratePage(QRect(0, 0, W, H), mode);
        page->flashTimer()->stop();
        page->FlashCalibrate(); // blink 1: the cross is green
        return page;
    }

    bool ranOnX = false; // the child did the checks
    ConfigGlobalsGuard guard;
    TempFolders folders{true};
    std::unique_ptr<PipelineHarness> harness;
    int W = 0, H = 0;
};

TEST_F(CalibratePagesX, StandardPageShowsNineTargetsAndTheBlinkingCross)
{
    if (ranOnX)
        return;
    Calibrate *page = open(0);
    const QRect first = page->targetRect(0);
    const QImage img = shoot(page, "calibrate_standard",
                             [&](const QImage &i) { return ColourNear(i, first.left(), first.top() + 10, Qt::green); });
    for (int i = 0; i <= 8; ++i) {
        const QRect r = page->targetRect(i);
        EXPECT_TRUE(ColourNear(img, r.left(), r.top() + 10, Qt::green)) << "circle of target " << i;
        EXPECT_TRUE(IsColour(img.pixel(r.left() + 1, r.top() + 1), Qt::black)) << "outside circle " << i;
        // Only the current target has the cross arms.
        EXPECT_EQ(ColourNear(img, r.left() - 12, r.top() + 10, Qt::green), i == 0) << "cross of target " << i;
    }
    EXPECT_TRUE(IsColour(img.pixel(W / 8, H * 3 / 8), Qt::black));
    // No extra targets of board type 3.
    const QRect extra = page->targetRect(9);
    EXPECT_FALSE(ColourNear(img, extra.left(), extra.top() + 10, Qt::green));
}

TEST_F(CalibratePagesX, TwentyOneTargetPageShowsTheGrid)
{
    if (ranOnX)
        return;
    Calibrate *page = open(1);
    ASSERT_EQ(page->kind(), CalKind::Grid21);
    const QImage img = shoot(page, "calibrate_21_targets", [&](const QImage &i) {
        return ColourNear(i, page->gridRect(0).left(), page->gridRect(0).top() + 12, Qt::green);
    });
    for (int i = 0; i < CAL_GRID_TARGETS; ++i) {
        const QRect r = page->gridRect(i);
        EXPECT_TRUE(ColourNear(img, r.left(), r.top() + 12, Qt::green)) << "grid target " << i + 1;
    }
    const QRect first = page->gridRect(0);
    EXPECT_TRUE(ColourNear(img, first.left() - 14, first.top() + 12, Qt::green)) << "cross arm of target 1";
    const QRect second = page->gridRect(1);
    EXPECT_FALSE(ColourNear(img, second.left() - 14, second.top() + 12, Qt::green));
}

TEST_F(CalibratePagesX, FourCornerPageShowsOnlyTheCorners)
{
    if (ranOnX)
        return;
    Calibrate *page = open(2);
    ASSERT_EQ(page->kind(), CalKind::FourCorner);
    const QImage img = shoot(page, "calibrate_four_corners", [&](const QImage &i) {
        return ColourNear(i, page->targetRect(1).left(), page->targetRect(1).top() + 10, Qt::green);
    });
    for (int i = 0; i <= 8; ++i) {
        const QRect r = page->targetRect(i);
        const bool corner = i == 1 || i == 3 || i == 5 || i == 7;
        EXPECT_EQ(ColourNear(img, r.left(), r.top() + 10, Qt::green), corner) << "target " << i;
    }
    const QRect r1 = page->targetRect(1);
    EXPECT_TRUE(ColourNear(img, r1.left() - 12, r1.top() + 10, Qt::green)) << "the first corner blinks";
}

TEST_F(CalibratePagesX, BrandPageHighlightsTheCurrentTargetOnWhite)
{
    if (ranOnX)
        return;
    g_nManufacture = 22;
    Calibrate *page = open(0);
    ASSERT_EQ(page->kind(), CalKind::Brand);
    const QImage img =
        shoot(page, "calibrate_brand", [&](const QImage &i) { return IsColour(i.pixel(W / 8, H * 3 / 8), Qt::white); });
    EXPECT_TRUE(IsColour(img.pixel(W / 8, H * 3 / 8), Qt::white));
    const QColor highlight(0, 181, 230);
    for (int i = 0; i <= 8; ++i) {
        const QRect r = page->targetRect(i);
        // Width-5 circles: the left edge's middle is covered either way.
        const QRgb c = img.pixel(r.left(), r.top() + 10);
        EXPECT_EQ(IsColour(c, highlight), i == 1) << "target " << i;
        EXPECT_EQ(IsColour(c, Qt::gray), i != 1) << "target " << i;
    }
}

TEST_F(CalibratePagesX, CompositePageShowsFourCorners)
{
    if (ranOnX)
        return;
    ComplexBrdCalibrate *page = CreateComplexBrdCalibratePage();
    page->flashTimer()->stop();
    page->FlashCalibrate();
    const QImage img = shoot(page, "calibrate_composite", [&](const QImage &i) {
        return ColourNear(i, page->targetRect(0).left(), page->targetRect(0).top() + 10, Qt::green);
    });
    for (int i = 0; i < 4; ++i) {
        const QRect r = page->targetRect(i);
        EXPECT_TRUE(ColourNear(img, r.left(), r.top() + 10, Qt::green)) << "corner " << i;
    }
    EXPECT_TRUE(ColourNear(img, page->targetRect(0).left() - 12, page->targetRect(0).top() + 10, Qt::green));
}

} // namespace
