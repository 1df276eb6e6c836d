// The test pages as the tray opens them and the main window feeds them: a
// stroke of the board drawn on the linear test page, test points and pen
// lifts on the pen and hotkey test page, nothing once a page has closed, and
// no page without a board.
#include <QPushButton>
#include <QTest>

#include "app/quorvane_comm.h"
#include "app/tool_opener.h"
#include "page_fixture.h"
#include "tools/hotkey_test.h"
#include "tools/linear_test.h"
#include "tools/page_tools.h"
#include "touch/connect_pool.h"
#include "touch/pub_com_class.h"

namespace {

using namespace tavimo::test;

constexpr int CONTACT = 1;

class Routing : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        PageTools_Install();
        window = new QuorvaneComm();
        ASSERT_EQ(Pub_ConnectSignals(window, window->settingsTrigger()), 0);
    }
    void TearDown() override
    {
        delete window; // deletes the pages it made
        for (ToolKind k : {ToolKind::LinearTest, ToolKind::HotKeyTest, ToolKind::SimulateHotkey, ToolKind::PktLossTest})
            SetToolMaker(k, nullptr);
        PageTest::TearDown();
    }
    int connectBoard(int comNo = 601)
    {
        TestBoard b;
        b.comNo = comNo;
        EXPECT_EQ(h->connect(b), 0);
        return g_cPool.GetSeq(comNo);
    }
    QuorvaneComm *window = nullptr;
};

TEST_F(Routing, StrokeOfTheBoardIsDrawnOnTheLinearTestPage)
{
    const int seq = connectBoard();
    gui_seqNo = -1; // as the dual calibration leaves it
    window->LinearTestDialog();
    auto *page = qobject_cast<LinearTest *>(window->tool(ToolKind::LinearTest));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    EXPECT_EQ(gui_seqNo, seq) << "the page works on the connected board";
    EXPECT_EQ(g_cPool.ConInfo[seq].comStatus, COM_STATUS_LINEAR_TEST);
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 1);
    // The board's axes run with the screen's.
    ASSERT_EQ(g_cPool.CalInfo[seq].nRLFlag, 1);
    ASSERT_EQ(g_cPool.CalInfo[seq].nUDFlag, 1);

    // A horizontal stroke at raw y 6000: image row 6000 x 880 / 20000 = 264,
    // 200 rows below the page's top.
    std::vector<int> xs;
    for (int x = 2000; x <= 18000; x += 250)
        xs.push_back(x);
    for (int x : xs)
        h->feed(601, 1, CONTACT, x, 6000);
    ASSERT_TRUE(h->hub.waitFor("GetOriginData", int(xs.size())));
    ASSERT_TRUE(EventsUntil([&] {
        const QImage shot = page->grab().toImage();
        return SameColour(shot.pixel(xs.back() * 1920 / 20000, 464), 255, 0, 0);
    }));
    const QImage shot = page->grab().toImage();
    for (int x : xs) {
        const int col = x * 1920 / 20000;
        SCOPED_TRACE(col);
        EXPECT_TRUE(SameColour(shot.pixel(col, 464), 255, 0, 0));
        EXPECT_TRUE(SameColour(shot.pixel(col, 463), 192, 192, 192));
        EXPECT_TRUE(SameColour(shot.pixel(col, 465), 192, 192, 192));
    }
    EXPECT_TRUE(SameColour(shot.pixel(100, 464), 192, 192, 192));
    EXPECT_TRUE(SameColour(shot.pixel(1800, 464), 192, 192, 192));

    // Closed, the board drives the cursor again and nothing reaches the page.
    page->quitButton()->click();
    EXPECT_EQ(g_cPool.ConInfo[seq].comStatus, COM_STATUS_NORMAL);
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
    const QImage before = page->image();
    const int reports = h->hub.count("GetOriginData");
    h->feed(601, 1, CONTACT, 10000, 10000);
    window->GetOriginData(0, 10000, 10000);
    EXPECT_EQ(h->hub.count("GetOriginData"), reports);
    EXPECT_EQ(page->image(), before);
}

TEST_F(Routing, TestReportsReachTheOpenHotkeyPageOnly)
{
    const int seq = connectBoard();
    window->HotKeytest();
    auto *page = qobject_cast<HotKeyTest *>(window->tool(ToolKind::HotKeyTest));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    EXPECT_EQ(g_cPool.ConInfo[seq].comStatus, COM_STATUS_TEST_PAGE);
    const int v = 5 * page->rowY();

    h->feed(601, 1, CONTACT, 66535, 66535);
    ASSERT_TRUE(h->hub.waitFor("GetTestPoint", 1));
    const TESTPOINTINFO tp = h->hub.lastTestPoint();
    ASSERT_TRUE(EventsUntil([&] { return !page->textAt(v).isEmpty(); }));
    EXPECT_EQ(page->textAt(v), QString::asprintf("PenID:%d, X:%6d, Y:%6d", 1, 66535, 66535));
    EXPECT_TRUE(SameColour(page->image().pixel(tp.pixX, tp.pixY), 255, 0, 0));
    // The first report of a connection redrew the page with its number.
    EXPECT_EQ(gui_nTestComNo, 601);
    EXPECT_TRUE(page->textAt(page->rowY()).endsWith(GetLangStr(307) + QStringLiteral("601")));

    window->PenLeftBoard(601);
    EXPECT_EQ(page->textAt(v - 70), GetLangStr(330));

    page->close();
    EXPECT_EQ(g_cPool.ConInfo[seq].comStatus, COM_STATUS_NORMAL);
    const QImage before = page->image();
    TESTPOINTINFO other = tp;
    other.penID = 2;
    other.pixX += 50;
    window->GetTestPoint(601, 0, other);
    window->GetTestButton(601, TESTBUTTONINFO{0, 0, 10, 10, 0, 0});
    window->PenLeftBoard(601);
    EXPECT_EQ(page->image(), before);
}

TEST_F(Routing, NoBoardNoPage)
{
    window->LinearTestDialog();
    window->HotKeytest();
    EXPECT_EQ(window->tool(ToolKind::LinearTest), nullptr);
    EXPECT_EQ(window->tool(ToolKind::HotKeyTest), nullptr);
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
    EXPECT_EQ(gui_WidgetType, WIDGET_NONE);

    // With a board, but another tool on screen: the linear test waits its turn.
    const int seq = connectBoard();
    g_gui_bToolDlgOpen = 1;
    window->LinearTestDialog();
    EXPECT_EQ(window->tool(ToolKind::LinearTest), nullptr);
    EXPECT_EQ(g_cPool.ConInfo[seq].comStatus, COM_STATUS_NORMAL);
}

} // namespace
