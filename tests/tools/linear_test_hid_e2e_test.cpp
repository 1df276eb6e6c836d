// End to end: a HID board on the in-process HID service, connected by the
// real connection code, its reader thread feeding the real pointer pipeline
// in linear-test status; the stroke drawn with it appears on the linear test
// page, point for point, and nothing else does.
#include <QPushButton>
#include <gtest/gtest.h>

#include "app/gui_globals.h"
#include "app/quorvane_comm.h"
#include "app/tool_opener.h"
#include "boardcomm/hid_reader_fixture.h"
#include "foundation/folders.h"
#include "page_fixture.h"
#include "support/config_globals_guard.h"
#include "support/temp_folders.h"
#include "tools/linear_test.h"
#include "tools/page_tools.h"
#include "touch/pub_com_class.h"

namespace {

using namespace tavimo::test;

class LinearHidBoard : public HidReaderTest {
protected:
    void SetUp() override
    {
        HidReaderTest::SetUp();
        ASSERT_EQ(Pub_GetUserDataPath(), 0);
        g_gui_bToolDlgOpen = 0;
        gui_WidgetType = WIDGET_NONE;
        PageTools_Install();
        window = new QuorvaneComm();
        ASSERT_EQ(Pub_ConnectSignals(window, window->settingsTrigger()), 0);
    }
    void TearDown() override
    {
        if (QWidget *page = window->tool(ToolKind::LinearTest))
            page->close();
        HidReaderTest::TearDown();
        delete window;
        for (ToolKind k : {ToolKind::LinearTest, ToolKind::HotKeyTest, ToolKind::SimulateHotkey, ToolKind::PktLossTest})
            SetToolMaker(k, nullptr);
        g_gui_bToolDlgOpen = 0;
        gui_WidgetType = WIDGET_NONE;
        gui_seqNo = 0;
    }
    static int RedPixels(const QImage &img)
    {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += SameColour(img.pixel(x, y), 255, 0, 0) ? 1 : 0;
        return n;
    }

    ConfigGlobalsGuard settings;
    TempFolders folders{true};
    QuorvaneComm *window = nullptr;
};

TEST_F(LinearHidBoard, DiagonalStrokeOfTheBoardIsDrawnPointForPoint)
{
    plug();
    ASSERT_EQ(connect(true), 0);
    gui_seqNo = seq();
    window->LinearTestDialog();
    auto *page = qobject_cast<LinearTest *>(window->tool(ToolKind::LinearTest));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    ASSERT_EQ(g_cPool.CalInfo[seq()].nRLFlag, 1);
    ASSERT_EQ(g_cPool.CalInfo[seq()].nUDFlag, 1);

    // One contact moving down and right, then its release.
    std::vector<QPoint> stroke;
    for (int x = 2000; x <= 18000; x += 500)
        stroke.push_back(QPoint(x, 1000 + x / 2));
    for (const QPoint &p : stroke)
        board->send(NewTouchReport({{7, 0, p.x(), p.y()}}));
    board->send(NewTouchReport({{4, 0, stroke.back().x(), stroke.back().y()}}));

    // Raw (x, y) on a 20000 x 20000 range lands at x * 1920 / 20000,
    // y * 880 / 20000 of the image, 200 rows below the page's top.
    auto where = [](const QPoint &raw) { return QPoint(raw.x() * 1920 / 20000, 200 + raw.y() * 880 / 20000); };
    ASSERT_TRUE(EventsUntil([&] {
        const QImage shot = page->grab().toImage();
        for (const QPoint &p : stroke)
            if (!SameColour(shot.pixel(where(p)), 255, 0, 0))
                return false;
        return true;
    }));
    // Nothing but the stroke's points.
    EXPECT_EQ(RedPixels(page->image()), int(stroke.size()));
    EXPECT_EQ(h.injector.events().size(), 0u) << "the board does not drive the cursor in the test";

    page->quitButton()->click();
    EXPECT_EQ(g_cPool.ConInfo[seq()].comStatus, COM_STATUS_NORMAL);
}

} // namespace
