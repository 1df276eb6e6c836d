/*
 * Keeps at most one live page of each calibration kind in QPointer slots. Each opener creates a
 * new page, discards the one it replaces and registers the new one. The tray entries first put
 * boards into calibration with Pub_StartCalibrate and then open a Calibrate page over the left
 * half, the right half or the whole main screen. The factory pages calibrate the board of pool
 * slot 0.
 */
#include "app/calibrate_openers.h"

#include <QPointer>

#include "app/calibrate_page.h"
#include "app/complex_calibrate_page.h"
#include "app/gui_globals.h"
#include "app/hotkey_calibrate_page.h"
#include "app/main_window.h"
#include "boardcomm/device_requests.h"
#include "foundation/debug_log.h"
#include "touch/connect_pool.h"
#include "touch/screen_geometry.h"
#include "touch/service_modes.h"

namespace {

// A QPointer clears itself when its page is deleted, so the Current*Page functions return nullptr
// once a page has gone.
QPointer<Calibrate> g_calibrate;
QPointer<HotkeyCalibrate> g_hotkeyCalibrate;
QPointer<ComplexBrdCalibrate> g_complexCalibrate;

const Qt::WindowFlags kPageFlags = Qt::Popup | Qt::FramelessWindowHint;

template <class Page>
void Replace(QPointer<Page> &slot, Page *page)
{
    if (slot) {
        // Discard marks the old page as ended before closing it. Its closeEvent then leaves the
        // boards in calibration, because the new opener has just started them again.
        slot->Discard();
        // deleteLater defers the deletion to the event loop, so the old page is not destroyed
        // while it may still be inside one of its own handlers.
        slot->deleteLater();
    }
    slot = page;
}

QRect MainScreenArea()
{
    return QRect(MainScreenStartX(), MainScreenStartY(), g_nMainScreenX, g_nMainScreenY);
}

void LogRefused(const char *fn)
{
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "Pub_StartCalibrate(),return 1,can't begin Calibrate");
}

} // namespace

Calibrate *CurrentCalibratePage()
{
    return g_calibrate.data();
}

HotkeyCalibrate *CurrentHotkeyCalibratePage()
{
    return g_hotkeyCalibrate.data();
}

ComplexBrdCalibrate *CurrentComplexBrdCalibratePage()
{
    return g_complexCalibrate.data();
}

Calibrate *CreateCalibratePage(const QRect &area, int mode, const std::vector<int> &startedComNos)
{
    auto *page = new Calibrate(nullptr);
    Replace(g_calibrate, page);
    page->setWindowFlags(kPageFlags);
    // The mode is set before OnInitDialog, which reads g_gui_nCalibrateMode to choose the page's
    // sequence kind.
    g_gui_nCalibrateMode = mode;
    page->setGeometry(area);
    // The started boards are set before OnInitDialog, because StartSequence adds the slot's own
    // board only when this list is empty.
    page->SetStartedBoards(startedComNos);
    page->OnInitDialog();
    WriteDebugLog(LOG_GUI, "CreateCalibratePage", LOG_LEVEL_DETAIL, "calibrate->OnInitDialog() ok");
    page->StartFlashTimer();
    page->show();
    WriteDebugLog(LOG_GUI, "CreateCalibratePage", LOG_LEVEL_DETAIL, "calibrate->show() ok");
    return page;
}

namespace {

// The factory pages calibrate the board of slot 0 over the whole main screen.
template <class Page>
Page *OpenSlotZeroPage(QPointer<Page> &open, const char *fn, const char *what)
{
    auto *page = new Page(nullptr);
    Replace(open, page);
    page->setWindowFlags(kPageFlags);
    page->setGeometry(MainScreenArea());
    page->OnInitDialog();
    page->StartFlashTimer();
    page->show();
    // When slot 0 is unused, comNo 0 is passed to Pub_StartCalibrate.
    const int comNo = g_cPool.IsUsed(0) ? g_cPool.ConInfo[0].comNo : 0;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "%s: comNo(%d)", what, comNo);
    // A refused start is only logged, and the page already shown is still returned.
    if (Pub_StartCalibrate(comNo) == 1)
        LogRefused(fn);
    return page;
}

} // namespace

HotkeyCalibrate *CreateHotkeyCalibratePage()
{
    return OpenSlotZeroPage(g_hotkeyCalibrate, "CreateHotkeyCalibratePage", "Start Calibrate");
}

ComplexBrdCalibrate *CreateComplexBrdCalibratePage()
{
    // The flag is set and MultiCalibrate_Start is called before the page is created.
    g_nIREMSPECIAL = 1;
    MultiCalibrate_Start();
    return OpenSlotZeroPage(g_complexCalibrate, "CreateComplexBrdCalibratePage", "Start MultiCalibrate");
}

// --- the tray's calibration entries ----------------------------------------

void MainWindow::DealWithLeftCalibrate()
{
    // Position 1 makes OnInitDialog take half the main screen's width as the page width.
    g_gui_nBoardPosition = 1;
    // When the start is refused, no page is opened and the position stays set to 1.
    if (Pub_StartCalibrate(0) == 1) {
        LogRefused("MainWindow::DealWithLeftCalibrate");
        return;
    }
    g_gui_bIsSubScreen = 0;
    g_gui_bNoDriverCalibrate = 0;
    // The page covers the left half of the screen; for example, a main screen 1920 pixels wide
    // gives a page 960 pixels wide at the screen's start X.
    CreateCalibratePage(QRect(MainScreenStartX(), MainScreenStartY(), g_nMainScreenX / 2, g_nMainScreenY), 0);
}

void MainWindow::DealWithRightCalibrate()
{
    g_gui_nBoardPosition = 2;
    if (Pub_StartCalibrate(0) == 1) {
        LogRefused("MainWindow::DealWithRightCalibrate");
        return;
    }
    g_gui_bIsSubScreen = 0;
    g_gui_bNoDriverCalibrate = 0;
    const int half = g_nMainScreenX / 2;
    // The right half starts one half-width further right; for a 1920-pixel screen, the page starts
    // 960 pixels right of the start X and is 960 wide.
    CreateCalibratePage(QRect(MainScreenStartX() + half, MainScreenStartY(), half, g_nMainScreenY), 0);
}

void MainWindow::DealWithNoDriverCalibrate()
{
    const char *fn = "MainWindow::DealWithNoDriverCalibrate";
    std::vector<int> started;
    int total;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        // Only the count is read under the lock, and the slots are then looked up one by one
        // through GetValidSeq.
        total = g_cPool.m_nTotalNum;
    }
    for (int n = 0; n < total; ++n) {
        const int seq = g_cPool.GetValidSeq(n);
        if (!IsValidSeq(seq))
            continue;
        const int comNo = g_cPool.ConInfo[seq].comNo;
        // A refusal stops the whole calibration, so boards that are already started are ended and
        // no page opens.
        if (Pub_StartCalibrate(comNo) == 1) {
            LogRefused(fn);
            // The boards already started would stay in calibration.
            for (int c : started)
                Pub_EndCalibrate(c);
            return;
        }
        started.push_back(comNo);
        // Each started board's screen parameters are set to the whole main screen before the page
        // opens.
        Pub_SetScreenParm(comNo, g_nMainScreenX, g_nMainScreenY, MainScreenStartX(), MainScreenStartY());
        // gui_seqNo ends up as the slot of the last board started, which becomes the page's slot.
        gui_seqNo = seq;
    }
    // The page covers the whole main screen whatever an earlier page used.
    g_gui_nBoardPosition = 0;
    g_gui_bIsSubScreen = 0;
    // Mode 2 is used, and the list of started boards is passed, so the page ends each of these
    // boards when it closes.
    CreateCalibratePage(MainScreenArea(), 2, started);
    // The flag is set only after the page has opened, and closeEvent clears it again.
    g_gui_bNoDriverCalibrate = 1;
}
