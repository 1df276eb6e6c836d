// The linear test page: where a raw point lands in its image, the sliders
// that set the raw range, the saved file, and the end of the board's
// linear-test status on every way out.
#include "tools/linear_test.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "page_fixture.h"
#include "touch/connect_pool.h"
#include "touch/service_modes.h"

namespace {

using namespace tavimo::test;

// Each row feeds LinearCoordConversion a raw point, a raw range and the two axis flags, and checks
// the point it writes for a 1920 x 880 image. The rows show that a flag at 1 scales its axis
// straight, as x * 1920 / rangeX, and a flag at 0 mirrors it, as (range - value) * size / range.
// For example, y 5000 gives 220 with ud 1 and 660 with ud 0. Integer division truncates, so -100
// gives -9. A zero or negative range is refused.
TEST(LinearConversion, RawPointsLandByRangeAndAxisDirection)
{
    const QSize img(1920, 880);
    struct Row {
        int x, y, rangeX, rangeY, rl, ud;
        bool ok;
        QPoint want;
    } rows[] = {
        {10000, 5000, 20000, 20000, 1, 1, true, {960, 220}},
        {10000, 5000, 20000, 20000, 0, 0, true, {960, 660}},
        {0, 0, 20000, 20000, 0, 1, true, {1920, 0}}, // one column past the image
        {20000, 20000, 20000, 20000, 1, 1, true, {1920, 880}},
        {1500, 500, 1000, 1000, 1, 1, true, {2880, 440}}, // beyond a narrowed range
        {333, 333, 1000, 1000, 1, 0, true, {639, 586}},   // truncated toward zero
        {10000, 5000, 0, 20000, 1, 1, false, {}},
        {10000, 5000, 20000, -5, 1, 1, false, {}},
        {-100, 5000, 20000, 20000, 1, 1, true, {-9, 220}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " range " << r.rangeX << "x" << r.rangeY << " flags "
                                        << r.rl << r.ud);
        // The point starts at a sentinel, so a refused call can be seen to leave it untouched.
        QPoint p(-1234, -1234);
        // The mirrored row 333 with ud 0 gives (1000 - 333) * 880 / 1000 = 586. Mirroring after
        // scaling would give 587, so the mirror is taken on the raw value.
        EXPECT_EQ(LinearCoordConversion(r.x, r.y, r.rangeX, r.rangeY, img, r.rl, r.ud, &p), r.ok);
        // Refused rows expect the sentinel back, not a zero point.
        const QPoint want = r.ok ? r.want : QPoint(-1234, -1234);
        EXPECT_EQ(p, want);
    }
}

// The file name is the title, an underscore and the board description, then the date as yyyy-MM-dd
// and the time as HHmmss. Nothing separates the board from the date, and the time keeps its
// leading zero, so 9:05:42 becomes 090542.
TEST(LinearConversion, SaveNameIsTitleBoardDateAndTimeWithoutColons)
{
    const QDateTime at(QDate(2026, 3, 7), QTime(9, 5, 42));
    EXPECT_EQ(LinearSaveFileName(QStringLiteral("Linearity Test"), QStringLiteral("IR"), at),
              QStringLiteral("Linearity Test_IR2026-03-07_090542.png"));
}

// Each test starts with a board connected on com number 601, gui_seqNo pointing at its pool slot,
// and that board in linear-test status. This gives the page a board whose status its ways out must
// return to normal.
class LinearPage : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        TestBoard b;
        b.comNo = 601;
        ASSERT_EQ(h->connect(b), 0);
        gui_seqNo = g_cPool.GetSeq(601);
        ASSERT_EQ(Pub_StartLinearTest(601), 0);
    }
    // The pool slot is looked up again on every call rather than cached, because status() is read
    // after the page may have changed the connection.
    int status() const { return g_cPool.ConInfo[g_cPool.GetSeq(601)].comStatus; }
};

TEST_F(LinearPage, ImageBelowTheStripAndSlidersSetTheRange)
{
    LinearTest page;
    EXPECT_EQ(gui_WidgetType, WIDGET_LINEAR_TEST);
    EXPECT_EQ(page.size(), QSize(1920, 1080));
    EXPECT_EQ(page.image().size(), QSize(1920, 880));
    EXPECT_EQ(page.imageRect(), QRect(0, 200, 1920, 880));
    EXPECT_EQ(page.widthEdit()->text(), QStringLiteral("20000"));
    EXPECT_EQ(page.boardDesc(), GetBoardTypeName(0));

    // At the default range of 20000, raw (10000, 5000) lands at 10000 * 1920 / 20000 = 960 and
    // 5000 * 880 / 20000 = 220 of the image.
    page.DrawPoint(0, 10000, 5000);
    EXPECT_TRUE(SameColour(page.image().pixel(960, 220), 255, 0, 0));

    // Narrowing the raw x range to 1000 also updates the edit. Raw x 1500 now maps to 2880, past
    // the 1920 columns, so nothing is drawn, while raw x 500 maps back to 960.
    page.widthSlider()->setValue(1000);
    EXPECT_EQ(page.widthEdit()->text(), QStringLiteral("1000"));
    const QImage before = page.image();
    page.DrawPoint(0, 1500, 5000); // x beyond the range: outside the image
    EXPECT_EQ(page.image(), before);
    page.DrawPoint(0, 500, 5000);
    EXPECT_TRUE(SameColour(page.image().pixel(960, 220), 255, 0, 0));

    page.DealWithClear();
    EXPECT_TRUE(SameColour(page.image().pixel(960, 220), 192, 192, 192));
    // The page shows its image from y = 200 down, on a dark frame.
    const QImage shot = page.grab().toImage();
    // The grab covers the whole page, so image row 220 sits 200 rows lower, where imageRect
    // starts.
    EXPECT_TRUE(SameColour(shot.pixel(960, 200 + 220), 192, 192, 192));
}

TEST_F(LinearPage, SaveWritesThePngIntoTheWorkingFolder)
{
    // DealWithSave writes into the working folder, so the test moves it to the temporary root and
    // restores it afterwards.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(folders.root())));
    {
        // The page lives in its own block so that it is gone before the old working folder comes
        // back.
        LinearTest page;
        page.DrawPoint(0, 10000, 5000);
        EXPECT_EQ(page.DealWithSave(), 0);
        const QStringList saved = QDir().entryList({QStringLiteral("*.png")});
        ASSERT_EQ(saved.size(), 1);
        // Text 570 is the title part of the name that LinearSaveFileName builds.
        EXPECT_TRUE(saved[0].startsWith(GetLangStr(570) + QLatin1Char('_') + page.boardDesc()));
        QImage back(saved[0]);
        EXPECT_TRUE(SameColour(back.pixel(960, 220), 255, 0, 0));
        page.close();
    }
    QDir::setCurrent(previous);
}

// Each way out must hide the page, put the board back to normal status, clear g_gui_bToolDlgOpen
// and reset the widget type.
TEST_F(LinearPage, EveryWayOutEndsTheLinearTest)
{
    const std::vector<std::pair<const char *, std::function<void(LinearTest &)>>> ways = {
        {"quit button", [](LinearTest &p) { p.quitButton()->click(); }},
        {"escape", [](LinearTest &p) { QTest::keyClick(&p, Qt::Key_Escape); }},
        {"close request", [](LinearTest &p) { p.close(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.first);
        // The previous way ended the linear test, so each pass starts it again and marks a tool
        // dialog open before building a fresh page.
        ASSERT_EQ(Pub_StartLinearTest(601), 0);
        g_gui_bToolDlgOpen = 1;
        LinearTest page;
        page.show();
        way.second(page);
        EXPECT_FALSE(page.isVisible());
        EXPECT_EQ(status(), COM_STATUS_NORMAL);
        EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
        EXPECT_EQ(gui_WidgetType, WIDGET_NONE);
    }
}

} // namespace
