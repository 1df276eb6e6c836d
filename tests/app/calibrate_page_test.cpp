// The calibration pages on the offscreen platform, fed through the real
// pointer pipeline and the main window's routing: what they save, when they
// close, which boards they end, and the pictures they load.
#include "app/calibrate_page.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>

#include "app/calibrate_openers.h"
#include "app/complex_calibrate_page.h"
#include "app/gui_globals.h"
#include "app/hotkey_calibrate_page.h"
#include "app/quorvane_comm.h"
#include "app/shell_images.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/hid_flash_info.h"
#include "boardcomm/hid_transport.h"
#include "foundation/config_access.h"
#include "foundation/config_globals.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "support/config_globals_guard.h"
#include "support/events_until.h"
#include "support/pipeline_harness.h"
#include "support/temp_folders.h"
#include "touch/cal_mapping.h"
#include "touch/connect_pool.h"
#include "touch/cursor_data.h"
#include "touch/pub_com_class.h"
#include "touch/service_modes.h"

namespace {

using namespace tavimo::test;

constexpr int kStatusCalibrating = 1;

// Raw corners of an ideal board (see PipelineHarness::GridPoints).
const CalPoints kGrid = PipelineHarness::GridPoints();

// Each test gets fresh globals, a new main window wired to the signal hub, temporary folders and a
// pipeline harness with one 1280x1024 screen, so pages are opened, fed and closed the way the
// running program does it. The tests start the pages' ticks themselves instead of relying on
// timers.
class CalibratePages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // configFile() is built from g_szConfigPath, so the user data path must be set before any
        // page saves; a nonzero result ends the test here.
        ASSERT_EQ(Pub_GetUserDataPath(), 0);
        gui_WidgetType = WIDGET_NONE;
        gui_seqNo = -1;
        g_gui_nBoardPosition = 0;
        g_gui_nCalibrateMode = 0;
        g_gui_bNoDriverCalibrate = 0;
        g_gui_bIsSubScreen = 0;
        g_nIREMSPECIAL = 0;
        g_nWriteFlashMode = 0;
        g_nDualMode = 0;
        g_nManufacture = 1;
        g_strForceKey.hotkeyFlag = 1;
        // The page routing reaches the main window through g_gui_pMainWindow, and
        // Pub_ConnectSignals links the hub to this window, so samples from the pipeline reach
        // whichever page is open.
        window = new QuorvaneComm();
        g_gui_pMainWindow = window;
        ASSERT_EQ(Pub_ConnectSignals(window, window->settingsTrigger()), 0);
    }
    void TearDown() override
    {
        // Any page of the three kinds still open is closed before its window goes. The
        // static_casts give the initializer list one element type, QWidget *, and a null entry
        // means no page of that kind is open.
        for (QWidget *w :
             {static_cast<QWidget *>(CurrentCalibratePage()), static_cast<QWidget *>(CurrentHotkeyCalibratePage()),
              static_cast<QWidget *>(CurrentComplexBrdCalibratePage())})
            if (w)
                w->close();
        delete window;
        g_gui_pMainWindow = nullptr;
        // The factory test sets the write-flash mode and the board info; they are cleared here so
        // the next test starts from the defaults.
        g_nWriteFlashMode = 0;
        g_stBoardInfo = BOARDINFO{};
    }

    // A board in the pool with its sampling limits: a target is the mean of
    // 4 samples, within 300 units, 2000 units from the last one.
    int connect(int comNo, int type, int connectType, const char *sn, HOTKEYINFO hk = {}, int points = 3)
    {
        // Sampling limits are applied in points, the per-target count, which gives points + 1
        // samples a target: 3 gives 4 and 12 gives 13.
        TestBoard b;
        b.comNo = comNo;
        b.boardType = type;
        b.connectType = connectType;
        b.sn = sn;
        b.hotkeys = hk;
        // EXPECT rather than ASSERT, because gtest's ASSERT only compiles in functions returning
        // void and this one returns the seq.
        EXPECT_EQ(h.connect(b, false), 0);
        const int seq = g_cPool.GetSeq(comNo);
        // Written after h.connect, so these limits replace anything the connection stored in
        // ConInfo.
        g_cPool.ConInfo[seq].CalibratePoints = points;
        g_cPool.ConInfo[seq].CalibrateOffset = 300;
        g_cPool.ConInfo[seq].CalibrateJump = 2000;
        return seq;
    }
    // One contact on the board through the pipeline, then the lift.
    void touch(int comNo, CALPOINT p, int samples = 4, int pressure = 0)
    {
        // x alternates between p.x and p.x + 1, so the samples differ but stay well inside the
        // 300-unit window.
        for (int i = 0; i < samples; ++i)
            h.feed(comNo, 1, PEN_TYPE_CONTACT, p.x + i % 2, p.y, pressure);
        // The lift ends the contact; processEvents then delivers emissions queued for the page.
        h.feed(comNo, 1, PEN_TYPE_LIFT, p.x, p.y);
        QCoreApplication::processEvents();
    }
    // The page's 50 ms ticks, driven by the test.
    void frames(Calibrate *page, int n)
    {
        // The loop stops once the page hides, so a count larger than needed, such as 300, is
        // harmless.
        for (int i = 0; i < n && page->isVisible(); ++i) {
            // FlashCalibrate is the tick the flash timer would call; openStandard stops that timer
            // so every tick here is counted by the test.
            page->FlashCalibrate();
            QCoreApplication::processEvents();
        }
    }
    // The single-shot save runs from the event loop right after the first
    // finished tick.
    void waitSaved(Calibrate *page)
    {
        // The result of EventsUntil is not checked; the assert that follows reports a save that
        // never came.
        EventsUntil([&] { return page->isSaved(); });
        ASSERT_TRUE(page->isSaved());
    }
    QString configFile() const { return QString::fromLocal8Bit(g_szConfigPath) + "/serverconfig.dat"; }
    // comStatus is read through ConnFlagLoad, found via the seq of comNo; a page holds it at
    // kStatusCalibrating until it ends.
    int status(int comNo) const { return ConnFlagLoad(g_cPool.ConInfo[g_cPool.GetSeq(comNo)].comStatus); }

    Calibrate *openStandard(int seq)
    {
        // gui_seqNo is set before Pub_StartCalibrate so the page opened afterwards works on this
        // board. The 1280x1024 rect matches the harness screen.
        gui_seqNo = seq;
        EXPECT_EQ(Pub_StartCalibrate(g_cPool.ConInfo[seq].comNo), 0);
        Calibrate *page = CreateCalibratePage(QRect(0, 0, 1280, 1024), 0);
        page->flashTimer()->stop();
        return page;
    }
    void runStandard(int comNo, int samples = 4, int pressure = 0)
    {
        // Slots 0 to 8 in order, the nine targets of a standard page; slot 0 is the raw centre.
        for (int slot = 0; slot <= 8; ++slot)
            touch(comNo, kGrid[slot], samples, pressure);
    }

    ConfigGlobalsGuard guard;
    TempFolders folders{true};
    PipelineHarness h{{{0, 0, 1280, 1024}}};
    QuorvaneComm *window = nullptr;
};

TEST_F(CalibratePages, AStandardCalibrationIsSavedAndMapsLaterTouches)
{
    const int seq = connect(601, 0, 0, "SERIAL-A");
    Calibrate *page = openStandard(seq);
    EXPECT_EQ(gui_WidgetType, WIDGET_CALIBRATE);
    runStandard(601);
    ASSERT_TRUE(page->isFinished());
    EXPECT_EQ(page->paintCount(), 18);
    frames(page, 1);
    waitSaved(page);
    const IniFile ini(configFile());
    EXPECT_EQ(ini.intValue("PointInfo0/px1", 0), kGrid[1].x);
    EXPECT_EQ(ini.intValue("PointInfo0/py5", 0), kGrid[5].y);
    // The -1 default shows the key exists: the ninth index, beyond the nine points taken, is saved
    // as 0.
    EXPECT_EQ(ini.intValue("PointInfo0/px9", -1), 0);
    // Saving does not end the calibration; the board stays held until further ticks close the
    // page.
    EXPECT_EQ(status(601), kStatusCalibrating) << "the board is in calibration until the page ends";
    frames(page, 10);
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(status(601), 0);
    EXPECT_EQ(gui_WidgetType, WIDGET_NONE);
    // A touch at the raw centre lands at the screen's centre.
    CALPOINT px{};
    // The centre of the 1280x1024 screen is 640,512.
    ASSERT_EQ(Pub_PixlMap(601, kGrid[0].x, kGrid[0].y, &px), 0);
    EXPECT_NEAR(px.x, 640, 1);
    EXPECT_NEAR(px.y, 512, 1);
}

TEST_F(CalibratePages, TheLearnedPressureThresholdIsWrittenOnceTheCalibrationEnded)
{
    const int seq = connect(601, 2, 0, "PRESSURE", {}, 12); // 13 samples a target, 117 in all
    // Starting from 400 lets the test tell when 777, the pressure of every sample, gets written.
    ChangeConfigInfo("COMMON/threshold", 400, configFile().toLocal8Bit().constData());
    Calibrate *page = openStandard(seq);
    runStandard(601, 13, 777);
    ASSERT_TRUE(page->isFinished());
    // Eight ticks leave the page up and the file untouched; five more close it, and only then does
    // the threshold appear in both the global and the file.
    frames(page, 8);
    EXPECT_EQ(IniFile(configFile()).intValue("COMMON/threshold", 0), 400) << "not while the page is up";
    frames(page, 5);
    ASSERT_FALSE(page->isVisible());
    EXPECT_EQ(g_nThreshold, 777);
    EXPECT_EQ(IniFile(configFile()).intValue("COMMON/threshold", 0), 777);
}

TEST_F(CalibratePages, AHidBoardsFlashSaveIsShownAsItEnds)
{
    struct Case {
        const char *name;
        int flashUsed;
        // An outcome of 1 means SaveHIDCalibrateInfoToFlash_Done is not called at all, as when the
        // reader reports nothing.
        int outcome; // what the reader reports; 1: nothing
        int status;
        bool closes;
    };
    const Case cases[] = {
        {"written", 3, 0, 0, true},
        {"failed", 3, -1, CAL_FLASH_FAILED, false},
        {"writes used up", 80, 1, CAL_FLASH_SKIPPED, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int seq = connect(601, 0, CONNECT_TYPE_HID, "HIDBOARD");
        g_cPool.ConInfo[seq].FlashUsedTimes = c.flashUsed;
        Calibrate *page = openStandard(seq);
        runStandard(601);
        ASSERT_TRUE(page->isFinished());
        frames(page, 1);
        waitSaved(page);
        // A flash write is requested only while FlashUsedTimes is below 80; at 80 the request
        // stays 0 and the page reports CAL_FLASH_SKIPPED.
        EXPECT_EQ(ConnFlagLoad(g_cPool.ConInfo[seq].nFlashSaveRequest), c.flashUsed < 80 ? 1 : 0);
        if (c.outcome != 1)
            SaveHIDCalibrateInfoToFlash_Done(seq, 601, c.outcome);
        // CheckCalFlashSaveStatus takes in the reader's result: 0 written, -1 failed.
        page->CheckCalFlashSaveStatus();
        EXPECT_EQ(page->flashSaveStatus(), c.status);
        frames(page, 300);
        EXPECT_EQ(page->isVisible(), !c.closes);
        if (!c.closes) {
            // The user leaves with Esc; the calibration stays saved.
            QTest::keyClick(page, Qt::Key_Escape);
            // After Esc, 21 ticks are enough for the page to hide.
            frames(page, 21);
            EXPECT_FALSE(page->isVisible());
        }
        EXPECT_EQ(status(601), 0);
        EXPECT_EQ(g_cPool.CalInfo[seq].IsCalibrateOK, 1);
        // Disconnecting lets the next case connect 601 afresh.
        h.disconnect(601);
    }
}

TEST_F(CalibratePages, TheNoDriverPageEndsEveryBoardAndWaitsForItsRequest)
{
    connect(601, 0, CONNECT_TYPE_HID, "FIRST");
    const int second = connect(602, 0, CONNECT_TYPE_HID, "SECOND");
    // The no-driver entry opens a four-corner page and holds every connected board; gui_seqNo ends
    // on the last one connected.
    window->DealWithNoDriverCalibrate();
    Calibrate *page = CurrentCalibratePage();
    ASSERT_NE(page, nullptr);
    page->flashTimer()->stop();
    EXPECT_EQ(page->kind(), CalKind::FourCorner);
    EXPECT_EQ(g_gui_bNoDriverCalibrate, 1);
    EXPECT_EQ(gui_seqNo, second);
    EXPECT_EQ(status(601), kStatusCalibrating);
    EXPECT_EQ(status(602), kStatusCalibrating);
    // Only the four corner slots are touched; the page derives the centre itself.
    for (int slot : {1, 3, 5, 7})
        touch(602, kGrid[slot]);
    ASSERT_TRUE(page->isFinished());
    EXPECT_EQ(page->sequence().points()[0].x, kGrid[0].x) << "the centre derived from the corners";
    frames(page, 1);
    waitSaved(page);
    EXPECT_TRUE(page->showsAutoCal());
    // An auto-calibration status of 1 keeps the page open until the board answers.
    EXPECT_EQ(SetAutoCalibrateInfo_Status(), 1);
    page->CheckCalFlashSaveStatus();
    frames(page, 400);
    EXPECT_TRUE(page->isVisible()) << "the board has not written its calibration yet";
    // Completing DEVREQ_AUTOCALI for 602 with result 0 lets the next check and tick close the
    // page.
    DevReq_Done(DEVREQ_AUTOCALI, 602, 0);
    page->CheckCalFlashSaveStatus();
    frames(page, 1);
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(status(601), 0) << "the first board, started by the same entry, ends too";
    EXPECT_EQ(status(602), 0);
    EXPECT_EQ(g_gui_bNoDriverCalibrate, 0);
}

TEST_F(CalibratePages, DualModeCalibratesTheBoardTouchedFirstForItsHalf)
{
    g_nDualMode = 3;
    connect(601, 0, 0, "LEFTBOARD-1");
    connect(602, 0, 0, "RIGHTBOARD-2");
    window->DealWithLeftCalibrate();
    Calibrate *page = CurrentCalibratePage();
    ASSERT_NE(page, nullptr);
    page->flashTimer()->stop();
    // The left half of the 1280-wide screen. The target rect's centre is 310 + 10 = 320 = 640 / 2
    // and 502 + 10 = 512 = 1024 / 2.
    EXPECT_EQ(page->width(), 640);
    EXPECT_EQ(page->targetRect(0), QRect(310, 502, 20, 20));
    // No board is chosen until one is touched; the first board touched, 602 here, becomes the one
    // calibrated, and its serial is saved as LeftSN.
    EXPECT_EQ(gui_seqNo, -1);
    runStandard(602);
    EXPECT_EQ(gui_seqNo, g_cPool.GetSeq(602));
    ASSERT_TRUE(page->isFinished());
    frames(page, 1);
    waitSaved(page);
    EXPECT_EQ(IniFile(configFile()).value("BoardPosition/LeftSN"), "RIGHTBOARD-2");
    EXPECT_STREQ(g_stBoardPos[0].SN, "RIGHTBOARD-2");
    EXPECT_EQ(g_stBoardPos[0].position, 1);
    frames(page, 10);
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(status(601), 0);
    EXPECT_EQ(status(602), 0);
}

TEST_F(CalibratePages, QuitRequestBoardLossAndBackspace)
{
    const int seq = connect(601, 0, 0, "SERIAL-A");
    const QString before = IniFile(configFile()).toText();
    Calibrate *page = openStandard(seq);
    // Backspace before the first target changes nothing; after two targets it takes back the last
    // one, leaving one.
    QTest::keyClick(page, Qt::Key_Backspace);
    EXPECT_EQ(page->paintCount(), 0) << "nothing before the first target";
    touch(601, kGrid[0]);
    touch(601, kGrid[1]);
    EXPECT_EQ(page->paintCount(), 2);
    QTest::keyClick(page, Qt::Key_Backspace);
    EXPECT_EQ(page->paintCount(), 1);
    // Five side-button reports in a row leave the page after about a second.
    for (int i = 0; i < 5; ++i)
        h.feed(601, 1, PEN_TYPE_RIGHT_BUTTON, 100, 100);
    QCoreApplication::processEvents();
    // At 50 ms a tick, 20 ticks keep the page up and the 21st closes it, about a second after the
    // side-button reports.
    frames(page, 20);
    EXPECT_TRUE(page->isVisible());
    frames(page, 1);
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(status(601), 0);
    // Comparing the whole file text shows the quit saved nothing.
    EXPECT_EQ(IniFile(configFile()).toText(), before) << "nothing saved";

    page = openStandard(seq);
    // Losing the board closes a reopened page within the same 21 ticks.
    window->BoardDisconnectd(601);
    frames(page, 21);
    EXPECT_FALSE(page->isVisible());
}

TEST_F(CalibratePages, ANewPageReplacesTheOpenOneWithoutEndingTheCalibration)
{
    const int seq = connect(601, 0, 0, "SERIAL-A");
    // QPointer turns null if the first page is deleted, so the check accepts a first page that is
    // either deleted or hidden.
    QPointer<Calibrate> first = openStandard(seq);
    Calibrate *second = openStandard(seq);
    QCoreApplication::processEvents();
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_EQ(CurrentCalibratePage(), second);
    EXPECT_EQ(status(601), kStatusCalibrating);
    EXPECT_EQ(gui_WidgetType, WIDGET_CALIBRATE);
    touch(601, kGrid[0]);
    EXPECT_EQ(second->paintCount(), 1);
}

TEST_F(CalibratePages, ProgressBarAndLabelsAreDrawnWhereComputed)
{
    const int seq = connect(601, 0, 0, "SERIAL-A");
    Calibrate *page = openStandard(seq);
    touch(601, kGrid[0]);
    // Two contact samples without a lift leave target 1 half taken, so the bar is drawn.
    for (int i = 0; i < 2; ++i) // 2 of the 4 samples of target 1
        h.feed(601, 1, PEN_TYPE_CONTACT, kGrid[1].x, kGrid[1].y);
    QCoreApplication::processEvents();
    page->FlashCalibrate(); // the green half of the blink
    const QImage img = page->grab().toImage();
    ASSERT_EQ(img.width(), 1280);
    auto is = [&](QPoint p, QColor c) { return img.pixelColor(p) == c; };
    // The bar sits at the label position of target 1, filled 2/3 of 60.
    const QPoint bar = CalLabelPos(CalKind::Standard, 1, 1280, 1024);
    // Two thirds of 60 is 40 px of fill: x 2 and 38 fall inside it, x 45 past it, and x 59 at y 0
    // is on the green edge.
    EXPECT_TRUE(is(bar + QPoint(2, 5), Qt::yellow));
    EXPECT_TRUE(is(bar + QPoint(38, 5), Qt::yellow));
    EXPECT_TRUE(is(bar + QPoint(45, 5), Qt::black));
    EXPECT_TRUE(is(bar + QPoint(59, 0), Qt::green));
    // The label of target 0 is text just above its label position.
    const QPoint label = CalLabelPos(CalKind::Standard, 0, 1280, 1024);
    int green = 0;
    // Green pixels are counted in a 150x16 box above the label position; contains() skips points
    // off the image.
    for (int x = label.x(); x < label.x() + 150; ++x)
        for (int y = label.y() - 16; y <= label.y(); ++y)
            green += img.rect().contains(x, y) && is({x, y}, Qt::green);
    EXPECT_GT(green, 20);
    // The current target carries the cross, the first no longer.
    const QRect r1 = page->targetRect(1), r0 = page->targetRect(0);
    // A pixel 12 px left of a target, 10 px down, lies on the cross's arm: green on the current
    // target, black on the finished one.
    EXPECT_TRUE(is({r1.left() - 12, r1.top() + 10}, Qt::green));
    EXPECT_TRUE(is({r0.left() - 12, r0.top() + 10}, Qt::black));
}

TEST_F(CalibratePages, TheFactoryPagesMeasureStripsAndTheCompositeMap)
{
    // Hotkey strips of the board being burned, measured on the board in slot 0.
    connect(601, 0, CONNECT_TYPE_HID, "FACTORY", {}, 2);
    // Write-flash mode makes the hotkey page measure the strip described by g_stBoardInfo: six
    // left keys of 60 px with a 10 px interval, numbered 1 to 6.
    g_nWriteFlashMode = 1;
    g_stBoardInfo.nBoardType = 0;
    g_stBoardInfo.nLeftHotkeyNum = 6;
    g_stBoardInfo.nHotkeyWidth = g_stBoardInfo.nHotkeyHeight = 60;
    g_stBoardInfo.nHotkeyInterval = 10;
    g_stKeyInfo = KEYINFO{};
    g_stKeyInfo.nLeftNum = 6;
    for (int j = 0; j < 6; ++j)
        g_stKeyInfo.nSeqNo[j] = j + 1;
    gui_seqNo = -1;
    HotkeyCalibrate *hk = CreateHotkeyCalibratePage();
    ASSERT_NE(hk, nullptr);
    hk->flashTimer()->stop();
    EXPECT_EQ(status(601), kStatusCalibrating);
    // The samples as the hub hands them over on the user-interface thread
    // (the reader threads' emissions arrive queued there).
    for (const CALPOINT key : {CALPOINT{3100, 4000}, CALPOINT{3100, 14000}}) {
        // Three samples on source 0 per key, then PenLeftBoard ends the contact; two keys are
        // measured, at raw y 4000 and 14000.
        for (int i = 0; i < 3; ++i)
            window->GetCalibratePoint(0, key.x + i % 2, key.y);
        window->PenLeftBoard(601);
    }
    EXPECT_TRUE(hk->isFinished());
    EXPECT_EQ(status(601), 0);
    EXPECT_EQ(g_stRealHotkeyInfo.nHeight, 1714);
    EXPECT_EQ(g_stKeyInfo.Y0[1] - g_stKeyInfo.Y0[0], 1999);
    EXPECT_EQ(g_stKeyInfo.nTotalNum, 6);
    hk->close();

    // The composite page takes EM and IR samples of slot 0's board.
    g_stBoardInfo.nBoardType = 11;
    ComplexBrdCalibrate *cx = CreateComplexBrdCalibratePage();
    ASSERT_NE(cx, nullptr);
    cx->flashTimer()->stop();
    EXPECT_EQ(g_nIREMSPECIAL, 1);
    EXPECT_EQ(gui_WidgetType, WIDGET_COMPLEX_CALIBRATE);
    const CALPOINT corners[4] = {{2000, 2000}, {60000, 2000}, {60000, 60000}, {2000, 60000}};
    for (const CALPOINT c : corners) {
        // At each corner, 20 samples on source 1 at the corner and 10 on source 0 at half its
        // coordinates. The halving shows up as the 0.5 transform terms and the IR point 2 of 60000
        // / 2 = 30000.
        for (int i = 0; i < 20; ++i)
            window->GetCalibratePoint(1, c.x + i % 2, c.y);
        for (int i = 0; i < 10; ++i)
            window->GetCalibratePoint(0, c.x / 2 + i % 2, c.y / 2);
    }
    ASSERT_TRUE(cx->isFinished());
    EXPECT_NEAR(g_fTransforParam[0], 0.5, 1e-3);
    EXPECT_NEAR(g_fTransforParam[5], 0.5, 1e-3);
    EXPECT_EQ(g_pIrCalibratePoints[2].x, 30000);
    cx->close();
    // Closing the composite page clears g_nIREMSPECIAL and the widget type that opening it set.
    EXPECT_EQ(g_nIREMSPECIAL, 0);
    EXPECT_EQ(gui_WidgetType, WIDGET_NONE);
}

TEST(CalibratePictures, EveryPictureAPageCanNameIsCompiledIn)
{
    // The compiled-in images must be registered before QPixmap can load them by resource name.
    ShellImages_Register();
    for (const char *name : {kCalDefaultBasicPic, kCalDefaultLUpPic, kCalDefaultLDownPic, kCalDefaultRUpPic,
                             kCalDefaultRDownPic, kCalDefaultBLeftPic, kCalDefaultBRightPic, kCalCenterHotkeyPic})
        EXPECT_FALSE(QPixmap(QString::fromLatin1(name)).isNull()) << name;
    for (const QString &name : CalAllHotkeyPictureNames())
        EXPECT_FALSE(QPixmap(":/images/hotkey/" + name).isNull()) << name.toStdString();
    // And every name a layout yields is one of them (or the bare folder,
    // which the page replaces by the default).
    for (int layout : {2, 3, 4, 6, 9, 13, 18, 104})
        for (int manufacture : {1, 12, 14})
            for (int strips = 0; strips < 8; ++strips) {
                const HotkeyPictureSet s =
                    CalHotkeyPictures(layout, manufacture, strips & 1 ? 6 : 0, strips & 2 ? 6 : 0, strips & 4 ? 6 : 0);
                for (const QString *n : {&s.basic, &s.lUp, &s.lDown, &s.rUp, &s.rDown, &s.bLeft, &s.bRight})
                    if (*n != ":/images/hotkey/") {
                        EXPECT_FALSE(QPixmap(*n).isNull()) << n->toStdString();
                    }
            }
}

// The targets' numbers stay inside their 25 px circles, two digits too, at
// the page's 15 pt font.
TEST(CalibrateTargets, NumbersStayInsideTheirCircles)
{
    // Both one- and two-digit numbers are tried, since two digits are the wider case.
    for (int n : {1, 9, 10, 17, 21}) {
        SCOPED_TRACE(n);
        // A 20 px margin around the 25 px circle keeps any digit that overflows inside the image,
        // where it is counted.
        QImage img(65, 65, QImage::Format_RGB32);
        img.fill(Qt::white);
        const QRect circle(20, 20, 25, 25);
        {
            QPainter p(&img);
            QFont f = QApplication::font();
            f.setPointSize(15);
            p.setFont(f);
            p.setPen(Qt::black);
            DrawNumberInCircle(p, circle, n);
        }
        int inside = 0, outside = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                // Only dark pixels, gray 128 or below, are taken as ink.
                if (qGray(img.pixel(x, y)) > 128)
                    continue;
                // Within the circle itself, not only its bounding square.
                const double dx = x + 0.5 - (circle.left() + 12.5), dy = y + 0.5 - (circle.top() + 12.5);
                (dx * dx + dy * dy <= 12.5 * 12.5 ? inside : outside)++;
            }
        EXPECT_GT(inside, 0) << "the number is drawn";
        EXPECT_EQ(outside, 0) << "the number runs out of its circle";
    }
}

} // namespace
