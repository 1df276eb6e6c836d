/*
 * Sets up and tears down the real pointer pipeline around the test doubles. The constructor
 * snapshots every setting and global the pipeline changes into Saved, resets the application-link
 * state and initialises the pipeline against the fake screens. Boards go through
 * Pub_BoardConnected and are remembered by comNo until disconnect or teardown. The destructor
 * disconnects every board still in the pool, writes the snapshot back and initialises again with
 * no screens.
 */
#include "support/pipeline_harness.h"

#include <algorithm>
#include <cstring>

#include "foundation/config_globals.h"
#include "foundation/folders.h"
#include "foundation/platform_services.h"
#include "touch/app_link.h"
#include "touch/cal_mapping.h"
#include "touch/connect_pool.h"
#include "touch/cursor_pipeline.h"
#include "touch/gui_state.h"
#include "touch/hotkeys.h"
#include "touch/input_injection.h"
#include "touch/pen_emulation.h"
#include "touch/pub_board.h"
#include "touch/screen_geometry.h"

namespace tavimo::test {

// Every setting and process-wide value the pipeline reads or changes.
struct PipelineHarness::Saved {
    // Each member copies its global when Saved is built, which happens in the harness's member
    // initialisers, before ResetLinkState or PubInit run.
    int dualMode = g_nDualMode, filterRate = g_nFilterRate, rover = g_nRover, emirTogether = g_nEMIRTogether;
    FORCEKEYINFO forceKey = g_strForceKey;
    int manufacture = g_nManufacture, oemSoftware = g_nSupportOEMSoftware, howToStart = g_nHowToStartApp;
    int totalConnect = g_nTotalConnectNum, slowSmooth = g_nSlowSmoothLMD, threshold = g_nThreshold;
    int enableMT = g_nEnableMT, useSocket = g_nUseSocketWithAPP, portable = g_nPortable;
    int writeFlash = g_nWriteFlash, lightTest = g_nLightTest;
    int rightClick = g_nRightClick, doubleClick = g_nDoubleClick, hotkeyMode = g_nHotkeyMode, emLMD = g_nEMLMD;
    int mtSupport = g_nMTSupport, isWin8 = g_nIsWin8, configDuplicate = g_nConfigDuplicate;
    int mtPressure = g_nMTPenPressure, mtWidth = g_nMTPenWidth, mtHeight = g_nMTPenHeight;
    CALPOINT calPoints[CAL_GROUP_NUM][17];
    CLASSCALINFO autoCal[CAL_PRESET_NUM], boardCal[CAL_PRESET_NUM];
    BOARDPOSINFO boardScr[2], boardPos[2];
    char appPath[300];
    Saved()
    {
        // Arrays cannot be copied in member initialisers, so they are copied byte by byte; each
        // length is the member's own size, so member and global must have the same shape.
        std::memcpy(calPoints, g_pCalibratePoints, sizeof(calPoints));
        std::memcpy(autoCal, g_stAutoCalInfo, sizeof(autoCal));
        std::memcpy(boardCal, g_stBoardCalInfo, sizeof(boardCal));
        std::memcpy(boardScr, g_stBoardScr, sizeof(boardScr));
        std::memcpy(boardPos, g_stBoardPos, sizeof(boardPos));
        std::memcpy(appPath, g_szAppPath, sizeof(appPath));
    }
    void restore() const
    {
        g_nDualMode = dualMode;
        g_nFilterRate = filterRate;
        g_nRover = rover;
        g_nEMIRTogether = emirTogether;
        g_strForceKey = forceKey;
        g_nManufacture = manufacture;
        g_nSupportOEMSoftware = oemSoftware;
        g_nHowToStartApp = howToStart;
        g_nTotalConnectNum = totalConnect;
        g_nSlowSmoothLMD = slowSmooth;
        g_nThreshold = threshold;
        g_nEnableMT = enableMT;
        g_nUseSocketWithAPP = useSocket;
        g_nPortable = portable;
        g_nWriteFlash = writeFlash;
        g_nLightTest = lightTest;
        g_nRightClick = rightClick;
        g_nDoubleClick = doubleClick;
        g_nHotkeyMode = hotkeyMode;
        g_nEMLMD = emLMD;
        g_nMTSupport = mtSupport;
        g_nIsWin8 = isWin8;
        g_nConfigDuplicate = configDuplicate;
        g_nMTPenPressure = mtPressure;
        g_nMTPenWidth = mtWidth;
        g_nMTPenHeight = mtHeight;
        std::memcpy(g_pCalibratePoints, calPoints, sizeof(calPoints));
        std::memcpy(g_stAutoCalInfo, autoCal, sizeof(autoCal));
        std::memcpy(g_stBoardCalInfo, boardCal, sizeof(boardCal));
        std::memcpy(g_stBoardScr, boardScr, sizeof(boardScr));
        std::memcpy(g_stBoardPos, boardPos, sizeof(boardPos));
        std::memcpy(g_szAppPath, appPath, sizeof(appPath));
    }
};

namespace {

// Puts the link and pen-state globals to fixed starting values; UninitMT drops any multi-touch
// binding so the next InitMT binds again.
void ResetLinkState()
{
    g_hAppWnd = 0;
    g_nAppRunning = 0;
    g_nAppState = 3;
    g_nAppSensorSel = 2;
    g_nRoverMode = 1;
    g_nEnableTouch = 1;
    g_nSendMainPenToApp = 0;
    g_nAppPenCoordMode = 0;
    g_nPreParm = -1;
    g_nPreParm2 = -1;
    g_nKZRPen1Down = 0;
    g_nKZROtherDown = 0;
    g_nKZRMainPen = 1;
    g_DclickTime = 0;
    g_DclickOffset = 0;
    g_gui_bToolDlgOpen = 0;
    UninitMT();
    g_nLeftDown = 0;
}

} // namespace

PipelineHarness::PipelineHarness(std::vector<platform::ScreenRect> screens)
    : display(std::move(screens)), m_saved(std::make_unique<Saved>())
{
    // The link state is reset before Pub_FreshScreenInfo reads the fake screens and PubInit runs;
    // the injector is cleared after them so that records left by setup do not count.
    ResetLinkState();
    Pub_FreshScreenInfo();
    PubInit();
    injector.clear();
}

PipelineHarness::~PipelineHarness()
{
    // Boards connected through connect() go first; the pool scan then disconnects any slot still
    // in use, such as a board connected by hand.
    for (int comNo : m_connected)
        Pub_BoardDisconnected(comNo);
    // Boards a test connected by hand.
    for (int seq = 0; seq < POOL_SLOT_NUM; ++seq)
        if (g_cPool.IsUsed(seq))
            Pub_BoardDisconnected(g_cPool.ConInfo[seq].comNo);
    // The snapshot is written back before ResetLinkState and PubInit run again; the screens are
    // emptied last and the screen info refreshed from that empty list.
    m_saved->restore();
    ResetLinkState();
    PubInit();
    display.setScreens({});
    Pub_FreshScreenInfo();
}

int PipelineHarness::connect(const TestBoard &board, bool cal)
{
    CONNECTINFO ci{};
    ci.comNo = board.comNo;
    ci.boardType = board.boardType;
    ci.connectType = board.connectType;
    ci.FlashUsedTimes = board.flashUsedTimes;
    ci.baudrate = board.baudrate;
    // ci is zeroed, so a serial shorter than CONNECT_SN_LEN ends in zeros, while a longer one is
    // cut to CONNECT_SN_LEN bytes.
    std::memcpy(ci.SN, board.sn.data(), std::min<size_t>(board.sn.size(), CONNECT_SN_LEN));
    HOTKEYINFO hk = board.hotkeys;
    FREQINFO fr{};
    const int r = Pub_BoardConnected(ci, hk, fr);
    // Only a result of 0 records the board for teardown and calibrates it; the calibration's own
    // result is not returned.
    if (r == 0) {
        m_connected.push_back(board.comNo);
        if (cal)
            calibrate(board.comNo);
    }
    return r;
}

int PipelineHarness::calibrate(int comNo, const CalPoints &points)
{
    return g_cPool.SetCalInfo(g_cPool.GetSeq(comNo), CAL_POINT_COUNT, points.data());
}

void PipelineHarness::disconnect(int comNo)
{
    Pub_BoardDisconnected(comNo);
    m_connected.erase(std::remove(m_connected.begin(), m_connected.end(), comNo), m_connected.end());
}

void PipelineHarness::setStatus(int comNo, int comStatus)
{
    const int seq = g_cPool.GetSeq(comNo);
    // An unknown comNo, for which GetSeq gives a negative slot, is ignored.
    if (seq >= 0)
        ConnFlagStore(g_cPool.ConInfo[seq].comStatus, comStatus);
}

void PipelineHarness::useLibrary(bool present)
{
    // Unbinds first, so the next InitMT loads the double with the new presence setting.
    UninitMT();
    injector.libraryPresent = present;
    injector.loads = 0;
    injector.unloads = 0;
}

void PipelineHarness::attachApp()
{
    g_hAppWnd = app.addWindow("whiteboard", "whiteboard");
    g_nAppRunning = 1;
}

void PipelineHarness::feed(int comNo, int penID, int penType, int x, int y, int parm1, int parm2, int parm3, int parm4)
{
    Pub_ProcessCursorData({comNo, penID, penType, x, y, parm1, parm2, parm3, parm4});
}

CalPoints PipelineHarness::GridPoints()
{
    // With raw = 2 x absolute + 1000 over 1000..132070: lo = 1000 + 131070/32 ≈ 5096, mid = 1000 +
    // 65535 = 66535, hi = 1000 + 131070 x 31/32 ≈ 127974.
    return GridPoints(5096, 66535, 127974);
}

CalPoints PipelineHarness::GridPoints(int lo, int mid, int hi)
{
    // Point 0 is the centre; 1..8 go round from (lo, lo) along y = lo, then x = hi, y = hi and x =
    // lo, so with the defaults p[3] is (127974, 5096). Entries after index 8 keep the zeros of
    // p{}.
    CalPoints p{};
    p[0] = {mid, mid};
    p[1] = {lo, lo};
    p[2] = {mid, lo};
    p[3] = {hi, lo};
    p[4] = {hi, mid};
    p[5] = {hi, hi};
    p[6] = {mid, hi};
    p[7] = {lo, hi};
    p[8] = {lo, mid};
    return p;
}

CALPOINT PipelineHarness::Map(int comNo, int rawX, int rawY)
{
    // Starts at (-1, -1), which is what comes back when the call writes no point.
    CALPOINT out{-1, -1};
    Pub_MapWBByCalInfo(comNo, rawX, rawY, &out);
    return out;
}

} // namespace tavimo::test
