// End to end: a HID board on the in-process HID service, connected by the
// real connection code, its reader thread feeding the real pointer pipeline,
// whose calibration samples reach the calibration page through the signal
// hub and the main window. Touching the targets through the board saves a
// calibration that maps a later touch of the board to the expected point.
#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "app/calibrate_openers.h"
#include "app/calibrate_page.h"
#include "app/gui_globals.h"
#include "app/quorvane_comm.h"
#include "boardcomm/fw_bootloader.h"
#include "boardcomm/hid_reader_fixture.h"
#include "foundation/config_globals.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "support/config_globals_guard.h"
#include "support/events_until.h"
#include "support/fake_bootloader.h"
#include "support/temp_folders.h"
#include "touch/pub_com_class.h"
#include "touch/service_modes.h"

namespace {

using namespace tavimo::test;

class CalibrateHidBoard : public HidReaderTest {
protected:
    void SetUp() override
    {
        HidReaderTest::SetUp();
        ASSERT_EQ(Pub_GetUserDataPath(), 0);
        g_strForceKey.hotkeyFlag = 0; // the grid targets only
        g_nDualMode = 0;
        g_gui_nBoardPosition = 0;
        g_gui_bIsSubScreen = 0;
        g_gui_bNoDriverCalibrate = 0;
        window = new QuorvaneComm();
        g_gui_pMainWindow = window;
        ASSERT_EQ(Pub_ConnectSignals(window, window->settingsTrigger()), 0);
    }
    void TearDown() override
    {
        if (Calibrate *p = CurrentCalibratePage())
            p->close();
        HidReaderTest::TearDown();
        delete window;
        g_gui_pMainWindow = nullptr;
    }

    ConfigGlobalsGuard settings;
    TempFolders folders{true};
    QuorvaneComm *window = nullptr;
};

TEST_F(CalibrateHidBoard, TouchingTheTargetsThroughTheBoardSavesACalibrationThatMapsLaterTouches)
{
    plug();
    ASSERT_EQ(connect(false), 0);
    const int s = seq();
    ASSERT_GE(s, 0);
    CONNECTINFO &ci = g_cPool.ConInfo[s];
    ci.CalibratePoints = 3;
    ci.CalibrateOffset = 200;
    ci.CalibrateJump = 1000;
    gui_seqNo = s;
    ASSERT_EQ(Pub_StartCalibrate(601), 0);
    Calibrate *page = CreateCalibratePage(QRect(0, 0, 1920, 1080), 0);
    page->flashTimer()->stop();

    // The raw points of an ideal board, one contact of 6 reports per target.
    const CalPoints raw = HalfScaleGrid();
    for (int target = 0; target <= 8; ++target) {
        const CALPOINT p = raw[target];
        for (int i = 0; i < 6; ++i)
            board->send(NewTouchReport({{7, 0, p.x, p.y}}));
        board->send(NewTouchReport({{4, 0, p.x, p.y}}));
        ASSERT_TRUE(EventsUntil([&] { return page->sequence().adjustCount() == target + 1; })) << "target " << target;
    }
    ASSERT_TRUE(page->isFinished());
    page->FlashCalibrate();
    const QString cfg = QString::fromLocal8Bit(g_szConfigPath) + "/serverconfig.dat";
    ASSERT_TRUE(EventsUntil([&] { return IniFile(cfg).intValue("PointInfo0/px3", 0) == raw[3].x; }));
    EXPECT_EQ(IniFile(cfg).intValue("PointInfo0/py7", 0), raw[7].y);

    // The board's reader takes the write-back into the board's flash, and
    // the page closes once it is done.
    ASSERT_TRUE(EventsUntil([&] { return ConnFlagLoad(ci.nFlashSaveRequest) != 1; }));
    page->CheckCalFlashSaveStatus();
    EXPECT_EQ(page->flashSaveStatus(), 0);
    ASSERT_NE(board->fwBootloader(), nullptr);
    const IniFile saved(cfg);
    for (const int i : {0, 3, 7}) {
        EXPECT_EQ(board->fwBootloader()->u16(FW_CFG_GENERAL, FW_CAL1_PKG, 4 * i),
                  saved.intValue(QString("PointInfo0/px%1").arg(i), -1))
            << i;
        EXPECT_EQ(board->fwBootloader()->u16(FW_CFG_GENERAL, FW_CAL1_PKG, 4 * i + 2),
                  saved.intValue(QString("PointInfo0/py%1").arg(i), -1))
            << i;
    }
    for (int i = 0; i < 25; ++i)
        page->FlashCalibrate();
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(ConnFlagLoad(ci.comStatus), 0);

    // Points right after a calibration are ignored for 2 s.
    h.advance(2100);
    h.injector.clear();
    board->send(NewTouchReport({{7, 0, raw[0].x, raw[0].y}}));
    board->send(NewTouchReport({{4, 0, raw[0].x, raw[0].y}}));
    ASSERT_TRUE(EventsUntil([&] {
        for (const InjectedEvent &e : h.injector.events())
            if (e.kind == InjectedEvent::Move || e.kind == InjectedEvent::TouchContact)
                return true;
        return false;
    }));
    const std::vector<InjectedEvent> events = h.injector.events();
    bool atCentre = false;
    for (const InjectedEvent &e : events) {
        if (e.kind == InjectedEvent::Move)
            atCentre = atCentre || (std::abs(e.a - 960) <= 1 && std::abs(e.b - 540) <= 1);
        if (e.kind == InjectedEvent::TouchContact)
            atCentre = atCentre || (std::abs(e.c - 960) <= 1 && std::abs(e.d - 540) <= 1);
    }
    EXPECT_TRUE(atCentre) << ToString(events);
}

} // namespace
