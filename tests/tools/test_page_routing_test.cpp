// The test pages as the tray opens them and the main window feeds them: a
// stroke of the board drawn on the linear test page, test points, key
// presses of each hotkey strip and pen lifts on the pen and hotkey test page,
// nothing once a page has closed, and no page without a board.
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
    EXPECT_EQ(page->textAt(v + page->lineOffset(-70)), GetLangStr(330));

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

TEST_F(Routing, AKeyPressIsDrawnOnItsOwnStripBesideEachStripsLine)
{
    const int seq = connectBoard();
    struct ForceKeyKept {
        FORCEKEYINFO saved = g_strForceKey;
        ~ForceKeyKept() { g_strForceKey = saved; }
    } forceKeyKept;
    g_strForceKey.hotkeyFlag = 1;
    // Three strips of different key counts and extents; the record's values
    // 23 to 34 numbered by their place, so a line that shows the wrong one
    // shows the wrong number.
    HOTKEYINFO &hk = g_cPool.HotInfo[seq];
    hk.nKeyType = 0;
    hk.nHasLeftKey = 4; // side keys 1080 x 3 / 4 / 6 = 135 high
    hk.nHasRightKey = 5;
    hk.nHasLevelKey = 6; // level keys 1920 x 3 / 4 / 8 = 180 wide
    hk.nHeight = 800;
    hk.nInterval = 100;
    hk.LeftRect = {0, 0, 1000, 4000};
    hk.RightRect = {0, 0, 2000, 3000};
    hk.LevelRect = {0, 0, 5000, 1000};
    int *numbered = &hk.LeftOff;
    for (int place = 23; place <= 34; ++place)
        numbered[place - 23] = place;
    ASSERT_EQ(g_cPool.ConInfo[seq].ActScreenX, 1920);
    ASSERT_EQ(g_cPool.ConInfo[seq].ActScreenY, 1080);

    window->HotKeytest();
    auto *page = qobject_cast<HotKeyTest *>(window->tool(ToolKind::HotKeyTest));
    ASSERT_NE(page, nullptr);
    const int r = page->rowY(), v = 5 * r;
    const struct {
        int y;
        QString text;
    } infoLines[] = {
        {r + page->lineOffset(60), GetLangStr(313) + "800," + GetLangStr(314) + "100," + GetLangStr(315) + "23,"},
        {r + page->lineOffset(80), GetLangStr(318) + "29," + GetLangStr(314) + "31," + GetLangStr(315) + "24,"},
        {r + page->lineOffset(100), GetLangStr(319) + "27," + GetLangStr(314) + "28," + GetLangStr(320) + "25,"},
    };
    const struct {
        const char *strip;
        TESTBUTTONINFO press;
        QPoint dot; // inside the pressed key
        QString keyLine;
        void (HotKeyTest::*release)();
    } rows[] = {
        // 500 x 30 / 1000 + 4; 1 x (4 + 135) + 1080 / 8 + 2000 x 135 / 4000
        {"left",
         {1, 0, 500, 2000, 0, 0},
         {19, 341},
         "  Left Button:1, offSetX:500, offSetY:2000",
         &HotKeyTest::drawLeftKeyImageUp},
        // 1000 x 30 / 2000 + 1920 - 35; 2 x (4 + 135) + 1080 / 8 + 1500 x 135 / 3000
        {"right",
         {2, 1, 1000, 1500, 0, 0},
         {1900, 480},
         "  Right Button:2, offSetX:1000, offSetY:1500",
         &HotKeyTest::drawRightKeyImageUp},
        // 3 x (4 + 180) + 1920 / 8 + 2500 x 180 / 5000; 1080 - 50 + 500 x 30 / 1000
        {"level",
         {3, 2, 2500, 500, 0, 0},
         {882, 1045},
         "  Level Button:3, offSetX:2500, offSetY:500",
         &HotKeyTest::drawLevelKeyImageUp},
    };
    constexpr int kStrips = 3;
    auto pressed = [&](int i) { return SameColour(page->image().pixel(rows[i].dot), 255, 0, 0); };
    auto released = [&](int i) { return SameColour(page->image().pixel(rows[i].dot), 221, 160, 221); };
    auto showsTheInfoLines = [&] {
        for (const auto &line : infoLines)
            EXPECT_EQ(page->textAt(line.y), line.text) << line.y;
    };

    // Each press marks the touch inside its own strip's key, the strips not
    // pressed yet stay released.
    for (int i = 0; i < kStrips; ++i) {
        SCOPED_TRACE(rows[i].strip);
        window->GetTestButton(601, rows[i].press);
        EXPECT_EQ(page->textAt(v + page->lineOffset(-45)), GetLangStr(331) + rows[i].keyLine);
        EXPECT_TRUE(pressed(i));
        for (int j = i + 1; j < kStrips; ++j)
            EXPECT_TRUE(released(j)) << rows[j].strip;
    }
    showsTheInfoLines();
    // A strip's release redraws that strip only.
    for (int i = 0; i < kStrips; ++i) {
        SCOPED_TRACE(rows[i].strip);
        (page->*rows[i].release)();
        for (int j = 0; j < kStrips; ++j)
            EXPECT_EQ(released(j), j <= i) << rows[j].strip;
    }
    // And the pen leaving the board releases them all, each beside its line.
    for (int i = 0; i < kStrips; ++i)
        window->GetTestButton(601, rows[i].press);
    window->PenLeftBoard(601);
    for (int i = 0; i < kStrips; ++i)
        EXPECT_TRUE(released(i)) << rows[i].strip;
    showsTheInfoLines();
    EXPECT_EQ(page->textAt(v + page->lineOffset(-70)), GetLangStr(330));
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
