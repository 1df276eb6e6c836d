/*
 * The main window's board side: it takes the hub's board signals (connect, disconnect, points,
 * buttons, pen up, calibrate) and hands each to the page that is open. Small pure helpers choose
 * that page from gui_WidgetType and the board and mode globals. Application messages come through
 * an appWindowLink endpoint whose handle a QSocketNotifier watches. Device events and debounced
 * screen changes are followed, and boards are moved between the main and sub screens. A repeating
 * timer runs a trial against a partner driver and decides which program keeps the board. The pool
 * g_cPool is read under its own lock; moves are applied only after that lock is released.
 */
#include "app/quorvane_comm.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <cstring>

#include "app/about_box.h"
#include "app/calibrate_openers.h"
#include "app/calibrate_page.h"
#include "app/complex_calibrate_page.h"
#include "app/gui_globals.h"
#include "app/headless.h"
#include "app/hotkey_calibrate_page.h"
#include "app/hotkey_geometry.h"
#include "app/message_widget.h"
#include "app/qt_texts.h"
#include "app/tips_widget.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/hid_transport.h"
#include "boardcomm/serial_scan.h"
#include "foundation/board_records.h"
#include "foundation/calibration_config.h"
#include "foundation/config_access.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "foundation/ms_clock.h"
#include "platform/app_window_link.h"
#include "platform/device_monitor.h"
#include "platform/display.h"
#include "platform/process_launcher.h"
#include "touch/app_messages.h"
#include "touch/connect_pool.h"
#include "touch/pub_board.h"
#include "touch/screen_geometry.h"
#include "touch/socket_server.h"

namespace {

// Language string ids given to GetLangStr for the uncalibrated-board warning: its title and its
// text.
constexpr int kWarningTitleId = 671;
constexpr int kNotCalibratedId = 160;
// How long each sendMessage to the partner window may wait for its reply.
constexpr int kPartnerSendTimeoutMs = 5000;
// Screens report a change in several steps (added, geometry, primary); they
// are taken together once the desktop has settled.
constexpr int kScreenSettleMs = 300;

// Built afresh on each call from g_szConfigPath and returned as local 8-bit bytes, because
// ChangeConfigInfo takes a char pointer.
QByteArray ServerConfigPath()
{
    return (QString::fromLocal8Bit(g_szConfigPath) + QStringLiteral("/serverconfig.dat")).toLocal8Bit();
}

// Holds the pool's lock only for the read, so the count may already differ once it returns.
int PoolTotal()
{
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    return g_cPool.m_nTotalNum;
}

// The pool record of the open page's board, or nullptr when no valid slot is
// named (gui_seqNo is -1 while no page works on a board).
const CONNECTINFO *PageBoard()
{
    // Takes no lock itself: GetTestPoint calls it under g_cPool's lock, BoardDisconnectd calls it
    // without.
    return IsValidSeq(gui_seqNo) ? &g_cPool.ConInfo[gui_seqNo] : nullptr;
}

// The test page of this kind when it is on screen: a routed report reaches
// a page only while it is open.
QWidget *OpenPage(const MainWindow *window, ToolKind kind)
{
    // A page that exists but is hidden counts as closed, so none of its drawing slots is called.
    QWidget *page = window->tool(kind);
    return page && page->isVisible() ? page : nullptr;
}

} // namespace

// The complex calibration page is not among these, so a pen leaving the board while it is open
// reaches no page.
RoutedPage PenLeftBoardPage(int widgetType)
{
    switch (widgetType) {
    case WIDGET_CALIBRATE: return RoutedPage::Calibrate;
    case WIDGET_HOTKEY_TEST: return RoutedPage::HotKeyTest;
    case WIDGET_HOTKEY_CALIBRATE: return RoutedPage::HotkeyCalibrate;
    default: return RoutedPage::None;
    }
}

// A right-button quit reaches the three calibration pages only; the hotkey test page gets nothing.
RoutedPage QuitCalibratePage(int widgetType)
{
    switch (widgetType) {
    case WIDGET_CALIBRATE: return RoutedPage::Calibrate;
    case WIDGET_HOTKEY_CALIBRATE: return RoutedPage::HotkeyCalibrate;
    case WIDGET_COMPLEX_CALIBRATE: return RoutedPage::ComplexBrdCalibrate;
    default: return RoutedPage::None;
    }
}

// Flash mode 0 sends every point to the plain calibration page. Otherwise an EMIR or EMIR_IR burn
// board sends it to the composite page when iremSpecial is 1, else to the hotkey calibration page
// only when the point comes from an IR board. Example: mode 1, burn EMIR, special 0, point from an
// EMIR board gives None, and the point is dropped. Any other burn board uses the hotkey
// calibration page.
RoutedPage CalibratePointPage(int writeFlashMode, int burnBoardType, int iremSpecial, int pointBoardType)
{
    if (writeFlashMode == 0)
        return RoutedPage::Calibrate;
    if (burnBoardType == BOARD_TYPE_EMIR || burnBoardType == BOARD_TYPE_EMIR_IR) {
        if (iremSpecial == 1)
            return RoutedPage::ComplexBrdCalibrate;
        return pointBoardType == BOARD_TYPE_IR ? RoutedPage::HotkeyCalibrate : RoutedPage::None;
    }
    return RoutedPage::HotkeyCalibrate;
}

// posFlag 0, 1 or 2 indexes the left, right and level strip slots in GetTestButton. Any other
// value gives -1, and the report is dropped.
int TestButtonStrip(int posFlag)
{
    return posFlag >= 0 && posFlag <= 2 ? posFlag : -1;
}

// Swaps only when the two entries hold exactly 1 and 2, in either order. Any other pair (both 1,
// or an unset 0) is left as it is, so the swap never makes two boards share a position.
void SwapBoardScreens(BOARDPOSINFO entries[2])
{
    if (entries[0].position == 1 && entries[1].position == 2) {
        entries[0].position = 2;
        entries[1].position = 1;
    } else if (entries[0].position == 2 && entries[1].position == 1) {
        entries[0].position = 1;
        entries[1].position = 2;
    }
}

QuorvaneComm::QuorvaneComm(QWidget *parent) : MainWindow(parent)
{
    // Fires every CHECK_BOARD_INTERVAL_MS once CheckBoard starts it with flag 2.
    // DealWithCheckBrdTimeout stops it once the trial is decided.
    m_checkBoardTimer = new QTimer(this);
    connect(m_checkBoardTimer, &QTimer::timeout, this, &QuorvaneComm::DealWithCheckBrdTimeout);
}

QuorvaneComm::~QuorvaneComm()
{
    delete m_checkBoardTimer;
    // The message is made with no parent, so only this window deletes it. Deleting null does
    // nothing when no message or tip was ever shown.
    delete m_message.data();
    delete m_tip.data();
    // The notifier goes before the monitor closes, so it never watches a closed descriptor.
    // COM_FollowPortChanges(false) undoes the call made when the watch began.
    if (m_deviceNotifier) {
        delete m_deviceNotifier;
        COM_FollowPortChanges(false);
        tavimo::platform::deviceMonitor().close();
    }
    // Same order for the application endpoint: the notifier first, then the window it reads from.
    if (m_appEndpoint != 0) {
        delete m_appNotifier;
        tavimo::platform::appWindowLink().destroyWindow(m_appEndpoint);
    }
}

std::int64_t QuorvaneComm::ListenForAppMessages()
{
    // A second call returns the endpoint already made instead of creating another.
    if (m_appEndpoint != 0)
        return m_appEndpoint;
    auto &link = tavimo::platform::appWindowLink();
    const QPointer<QuorvaneComm> self(this);
    m_appEndpoint =
        link.createWindow("QuorvaneComm", windowTitle().toStdString(),
                          [self](unsigned msg, std::int64_t wParam, std::int64_t lParam, const std::string &) {
                              // The callback holds a QPointer: a message dispatched after this
                              // window is destroyed is answered as unhandled (false) instead of
                              // reaching it.
                              return self && self->HandleAppMessage(msg, wParam, lParam);
                          });
    if (m_appEndpoint == 0) {
        WriteDebugLog(LOG_GUI, "QuorvaneComm::ListenForAppMessages", LOG_LEVEL_NOTICE,
                      "  application messages unavailable");
        return 0;
    }
    const int fd = link.messageHandle(m_appEndpoint);
    // With no handle to watch, no notifier is made, and nothing here triggers ReadAppMessages.
    if (fd >= 0) {
        m_appNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_appNotifier, &QSocketNotifier::activated, this, &QuorvaneComm::ReadAppMessages);
    }
    return m_appEndpoint;
}

void QuorvaneComm::ReadAppMessages()
{
    // Dispatching runs the callback made in ListenForAppMessages, which hands each pending message
    // to HandleAppMessage.
    tavimo::platform::appWindowLink().dispatchMessages(m_appEndpoint);
}

MessageWidget *QuorvaneComm::currentMessage() const
{
    return m_message.data();
}

TipsWidget *QuorvaneComm::currentTip() const
{
    return m_tip.data();
}

// --- hub signals -----------------------------------------------------------

void QuorvaneComm::BoardConnected(int comNo)
{
    WriteDebugLog(LOG_GUI, "QuorvaneComm::BoardConnected", LOG_LEVEL_DETAIL, "BoardConnected(%d)!!!!\n", comNo);
    // The tray icon returns to normal once any board is in the pool.
    if (PoolTotal() > 0)
        SetQicon();
    // about.dat always describes the boards connected last.
    SaveAboutInfoToFile();

    // A board connected here ends any partner trial.
    g_nCheckBoardFlag = 0;
    // The global and its serverconfig.dat key change together.
    ChangeConfigInfo("COMMON/checkboard", 0, ServerConfigPath().constData());

    // Any used slot whose board is not calibrated clears this. An empty pool leaves it true, so no
    // warning appears.
    bool allCalibrated = true;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        for (int seq = 0; seq < POOL_SLOT_NUM; ++seq)
            if (g_cPool.IsUsed(seq) && g_cPool.CalInfo[seq].IsCalibrateOK != 1)
                allCalibrated = false;
    }
    // No warning while flashing, in multi-IR test mode or during remote diagnosis, even for an
    // uncalibrated board.
    if (allCalibrated || g_nWriteFlashMode.load() != 0 || g_nMultiIRTest == 1 || g_gui_nIsRemoteDiagnose == 1)
        return;
    // When headless, or when no warning box is available, the same title and text go to
    // ShellNotice instead.
    QMessageBox *box = ShellIsHeadless() ? nullptr : WarningBox();
    if (!box) {
        ShellNotice("QuorvaneComm::BoardConnected", GetLangStr(kWarningTitleId), GetLangStr(kNotCalibratedId));
        return;
    }
    box->setIcon(QMessageBox::Warning);
    box->setText(GetLangStr(kNotCalibratedId));
    box->setWindowTitle(GetLangStr(kWarningTitleId));
    // A box that is already open only takes the new text; it is not run a second time, so repeated
    // connections do not stack modal loops.
    if (!box->isVisible())
        box->exec();
}

void QuorvaneComm::BoardDisconnectd(int comNo)
{
    WriteDebugLog(LOG_GUI, "QuorvaneComm::BoardDisconnectd", LOG_LEVEL_DETAIL,
                  "BoardDisconnectd(g_cPool.m_nTotalNum%d)!!!!", PoolTotal());
    WriteDebugLog(LOG_GUI, "QuorvaneComm::BoardDisconnectd", LOG_LEVEL_DETAIL, "BoardDisconnectd: comNo == %d", comNo);
    // The two saves depend only on the page's own board record, whichever board left. The
    // calibration page itself is told only when the board that left is its own.
    if (const CONNECTINFO *rec = PageBoard()) {
        if (rec->needSaveAndSet == 1)
            SaveAutoCalInfo();
        if (rec->boardType == BOARD_TYPE_EMIR_IR)
            ChangeCalibrateInfo(ServerConfigPath().constData());
        if (gui_WidgetType == WIDGET_CALIBRATE && rec->comNo == comNo) {
            if (Calibrate *page = CurrentCalibratePage())
                page->SetBoardConnected(0);
        }
    }
    // The composite page calibrates the board of the first slot.
    if (gui_WidgetType == WIDGET_COMPLEX_CALIBRATE && g_cPool.ConInfo[0].comNo == comNo) {
        if (ComplexBrdCalibrate *page = CurrentComplexBrdCalibratePage())
            page->SetBoardConnected(0);
    }
    // The error icon shows once the pool is empty.
    if (PoolTotal() <= 0)
        SetErrorIcon();
    else
        SetQicon();
}

void QuorvaneComm::GetCalibratePoint(int boardType, int x, int y)
{
    WriteDebugLog(LOG_GUI, "QuorvaneComm::GetCalibratePoint", LOG_LEVEL_DETAIL,
                  "boardType == %d, GetCalibratePoint(%d, %d), g_nIREMSPECIAL == %d!!!!", boardType, x, y,
                  g_nIREMSPECIAL);
    // g_stBoardInfo.nBoardType is the burn board type. boardType belongs to the reporting board
    // and matters only under an EMIR burn; the composite page also receives it.
    switch (CalibratePointPage(g_nWriteFlashMode.load(), g_stBoardInfo.nBoardType, g_nIREMSPECIAL, boardType)) {
    case RoutedPage::Calibrate:
        if (Calibrate *page = CurrentCalibratePage())
            page->OnWBClicked(x, y);
        break;
    case RoutedPage::HotkeyCalibrate:
        if (HotkeyCalibrate *page = CurrentHotkeyCalibratePage())
            page->OnWBClicked(x, y);
        break;
    case RoutedPage::ComplexBrdCalibrate:
        if (ComplexBrdCalibrate *page = CurrentComplexBrdCalibratePage())
            page->OnWBClicked(boardType, x, y);
        break;
    default: break;
    }
}

void QuorvaneComm::GetOriginData(int nBoardType, int x, int y)
{
    const char *fn = "QuorvaneComm::GetOriginData";
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_TRACE, "  LinearTest, GetOriginData(x:%d, y:%d), boardType(%d)", x, y,
                  nBoardType);
    // Reached through CallTool by slot name, with the board type and the raw coordinates.
    if (QWidget *page = OpenPage(this, ToolKind::LinearTest))
        CallTool(page, fn, "DrawPoint", Q_ARG(int, nBoardType), Q_ARG(int, x), Q_ARG(int, y));
}

void QuorvaneComm::TestComNoCheck(int comNo)
{
    // A report from a board other than the last one redraws the hotkey test page's background for
    // that board. Repeats from the same board do nothing.
    if (comNo != gui_nTestComNo) {
        gui_nTestComNo = comNo;
        if (QWidget *page = OpenPage(this, ToolKind::HotKeyTest))
            CallTool(page, "QuorvaneComm::TestComNoCheck", "drawBackgroundImage");
    }
}

void QuorvaneComm::GetTestPoint(int comNo, int boardType, TESTPOINTINFO p)
{
    const char *fn = "QuorvaneComm::GetTestPoint";
    // Called first, so the background belongs to this board before its point is drawn.
    TestComNoCheck(comNo);
    // Only logged; it stays -1 when no page board is set.
    int slotBoardType = -1;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        if (const CONNECTINFO *rec = PageBoard())
            slotBoardType = rec->boardType;
    }
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL,
                  "  GetTestPoint:(g_cPool.ConInfo[gui_seqNo].boardType=%d)(boardType=%d)(comNo==%d) PointInfo "
                  "(penID=%d)(MTPenID=%d)(OrgX=%d ,OrgY=%d) (pixX=%d, pixY=%d)(penType=%d)(inHotkey=%d)",
                  slotBoardType, boardType, comNo, p.penID, p.MTPenID, p.OrgX, p.OrgY, p.pixX, p.pixY, p.penType,
                  p.inHotkey);
    if (QWidget *page = OpenPage(this, ToolKind::HotKeyTest))
        CallTool(page, fn, "drawAdjustPointImage", Q_ARG(int, comNo), Q_ARG(int, boardType), Q_ARG(TESTPOINTINFO, p));
}

void QuorvaneComm::GetTestButton(int comNo, TESTBUTTONINFO b)
{
    const char *fn = "QuorvaneComm::GetTestButton";
    TestComNoCheck(comNo);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL,
                  "  GetTestButton: comNo(%d), penID(%d), buttonNo(%d), posFlag(%d), offX(%d), offY(%d), parm1(%d), "
                  "parm2(%d)",
                  comNo, 0, b.buttonNo, b.posFlag, b.offX, b.offY, b.parm1, b.parm2);
    static const char *const kDraw[] = {"drawLeftKeyImage", "drawRightKeyImage", "drawLevelKeyImage"};
    // The strip only picks the slot; the raw posFlag is still passed to it.
    const int strip = TestButtonStrip(b.posFlag);
    if (strip < 0)
        return;
    if (QWidget *page = OpenPage(this, ToolKind::HotKeyTest))
        CallTool(page, fn, kDraw[strip], Q_ARG(int, b.buttonNo), Q_ARG(int, b.posFlag), Q_ARG(int, b.offX),
                 Q_ARG(int, b.offY), Q_ARG(int, b.parm1), Q_ARG(int, b.parm2));
}

void QuorvaneComm::PenLeftBoard(int comNo)
{
    const char *fn = "QuorvaneComm::PenLeftBoard";
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "PenLeftBoard!!!comNo == %d, gui_WidgetType == %d", comNo,
                  gui_WidgetType);
    switch (PenLeftBoardPage(gui_WidgetType)) {
    case RoutedPage::Calibrate:
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "PenLeftBoard!!!, Calibrate Page!! comNo == %d", comNo);
        if (Calibrate *p = CurrentCalibratePage())
            p->ResetPenState();
        break;
    case RoutedPage::HotKeyTest:
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "PenLeftBoard!!!!, HotkeyTest Page !!! comNo == %d", comNo);
        // The report names only the board, so all three key strips and the pen image are set to
        // their up state.
        TestComNoCheck(comNo);
        if (QWidget *page = OpenPage(this, ToolKind::HotKeyTest)) {
            for (const char *up :
                 {"drawLeftKeyImageUp", "drawRightKeyImageUp", "drawLevelKeyImageUp", "drawPenUpImage"})
                CallTool(page, fn, up);
        }
        break;
    case RoutedPage::HotkeyCalibrate:
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "PenLeftBoard ----------gui_WidgetType == 3");
        if (HotkeyCalibrate *p = CurrentHotkeyCalibratePage())
            p->ResetPenState();
        break;
    default: break;
    }
}

void QuorvaneComm::DoCalibrate(int comNo)
{
    WriteDebugLog(LOG_GUI, "QuorvaneComm::DoCalibrate", LOG_LEVEL_DETAIL, "DoCalibrate(%d)!!!!", comNo);
    // comNo is only logged; the same dialog opens whichever board asked.
    SetScreenDialog();
}

void QuorvaneComm::QuitCalibrate(int comNo)
{
    WriteDebugLog(LOG_GUI, "QuorvaneComm::QuitCalibrate", LOG_LEVEL_DETAIL, "RightButtonDown, quit calibrate");
    WriteDebugLog(LOG_GUI, "QuorvaneComm::QuitCalibrate", LOG_LEVEL_DETAIL, "comNo == %d", comNo);
    switch (QuitCalibratePage(gui_WidgetType)) {
    case RoutedPage::Calibrate:
        if (Calibrate *page = CurrentCalibratePage())
            page->SetQuit();
        break;
    case RoutedPage::HotkeyCalibrate:
        if (HotkeyCalibrate *page = CurrentHotkeyCalibratePage())
            page->SetQuit();
        break;
    case RoutedPage::ComplexBrdCalibrate:
        if (ComplexBrdCalibrate *page = CurrentComplexBrdCalibratePage())
            page->SetQuit();
        break;
    default: break;
    }
}

void QuorvaneComm::RefreshMenu()
{
    WriteDebugLog(LOG_GUI, "QuorvaneComm::RefreshMenu", LOG_LEVEL_DETAIL, "Receive RefreshMenu SIGNAL");
    // The whiteboard application switches the language this way: Qt's own
    // texts (message boxes' buttons) follow it with the menu.
    FollowLanguageInQtTexts(g_strLangCode);
    Gui_UpdateMenu();
}

// IR and capacitive refresh signals are accepted and ignored.
void QuorvaneComm::RefreshIRGui() {}
void QuorvaneComm::RefreshCapGui() {}

void QuorvaneComm::SlotMessageWidget(QString title, QString text)
{
    // A message on screen may still be read: a later one joins it rather
    // than wiping it.
    if (m_message && m_message->isVisible()) {
        m_message->JoinMessage(title, text);
        return;
    }
    // A hidden message (closed, or never shown) is deleted and replaced, so at most one message
    // exists.
    delete m_message.data();
    m_message = new MessageWidget(nullptr);
    m_message->ShowMessage(title, text);
}

void QuorvaneComm::SlotTipsWidget(QString message, int showtime, QWidget *parent)
{
    // Unlike messages, a new tip always replaces the old one, which is deleted even while it is
    // still shown.
    delete m_tip.data();
    m_tip = new TipsWidget(message, showtime, parent);
    m_tip->show();
}

// --- messages --------------------------------------------------------------

bool QuorvaneComm::HandleAppMessage(unsigned msg, std::int64_t wParam, std::int64_t lParam)
{
    WriteDebugLog(LOG_GUI, "MainWindow::winEvent", LOG_LEVEL_VERBOSE, "Enter winEvent message process function!!!!");
    WriteDebugLog(LOG_GUI, "MainWindow::winEvent", LOG_LEVEL_VERBOSE, "Message ID == %d, wParam == %d, lParam == %d",
                  int(msg), int(wParam), int(lParam));
    // Returns true for the four ids handled here and false for any other, so the link can treat
    // that message as unhandled.
    switch (msg) {
    case UM_WBCOMMANDMSG:
        WriteDebugLog(LOG_GUI, "MainWindow::winEvent", LOG_LEVEL_DETAIL, "receive UM_WBCOMMANDMSG from app:%d, %d",
                      int(wParam), int(lParam));
        WinAPP_ProcessWinMsg(int(wParam), int(lParam));
        return true;
    case WM_BOARD_COMM:
        WriteDebugLog(LOG_GUI, "MainWindow::winEvent", LOG_LEVEL_DETAIL, "receive WM_BOARD_COMM from app:%d, %d",
                      int(wParam), int(lParam));
        // This handler gets lParam whole; the others get it cut to int.
        WinAPP_ProcessWinMsg_Boardcom(int(wParam), lParam);
        return true;
    case WM_BOARD_DUALPENCHK:
        WriteDebugLog(LOG_GUI, "MainWindow::winEvent", LOG_LEVEL_DETAIL, "receive WM_BOARD_DUALPENCHK from app:%d, %d",
                      int(wParam), int(lParam));
        WinAPP_ProcessWinMsg_DualPenCheck(int(wParam), int(lParam));
        return true;
    case WM_CLOSE_MSG:
        WriteDebugLog(LOG_GUI, "MainWindow::winEvent", LOG_LEVEL_DETAIL, "receive WM_CLOSE: wParam == %d, lParam == %d",
                      int(wParam), int(lParam));
        // lParam's low and high 16-bit halves are only logged; they do not change the quit.
        WriteDebugLog(LOG_GUI, "MainWindow::winEvent", LOG_LEVEL_DETAIL, "LOWORD(lParam) == %d, HIWORD(lParam) == %d",
                      int(lParam & 0xFFFF), int((lParam >> 16) & 0xFFFF));
        // A close from another application runs the same quit sequence as the menu.
        DealWithQuit();
        return true;
    default: return false;
    }
}

void QuorvaneComm::DisplayChanged(int screenCount, int primaryIndex)
{
    WriteDebugLog(LOG_GUI, "MainWindow::winEvent", LOG_LEVEL_DETAIL, "receive WM_DISPLAYCHANGE");
    // Screen information is refreshed before any board is moved below.
    Pub_FreshScreenInfo();
    WriteDebugLog(LOG_GUI, "MainWindow::winEvent", LOG_LEVEL_DETAIL,
                  "  screenCount:%d, currentPriScreenIndex:%d, g_gui_nPriScreenIndex:%d", screenCount, primaryIndex,
                  g_gui_nPriScreenIndex);
    // With two screens and a new primary index, the two boards' remembered positions 1 (main) and
    // 2 (sub) are exchanged.
    if (screenCount == 2 && primaryIndex != g_gui_nPriScreenIndex) {
        for (int k = 0; k < 2; ++k)
            WriteDebugLog(LOG_GUI, "MainWindow::winEvent", LOG_LEVEL_DETAIL,
                          " Before switch main sub screen, g_stBoardScr[%d], position:%d, SN:%s", k,
                          g_stBoardScr[k].position, g_stBoardScr[k].SN);
        {
            // The scan reads the positions under the pool's lock when a board connects.
            std::lock_guard<PoolMutex> g(g_cPool.Lock());
            SwapBoardScreens(g_stBoardScr);
        }
        for (int k = 0; k < 2; ++k)
            WriteDebugLog(LOG_GUI, "MainWindow::winEvent", LOG_LEVEL_DETAIL,
                          " After switch main sub screen, g_stBoardScr[%d], position:%d, SN:%s", k,
                          g_stBoardScr[k].position, g_stBoardScr[k].SN);
    }
    // Stored after the comparison, so the next change is compared against this layout.
    g_gui_nPriScreenIndex = primaryIndex;
    WriteDebugLog(LOG_GUI, "MainWindow::winEvent", LOG_LEVEL_DETAIL, "  TotalConnetNum:%d", PoolTotal());

    // The primary monitor need not start at (0, 0): a monitor left of or
    // above it moves it.
    const tavimo::platform::ScreenRect primary = tavimo::platform::PrimaryScreen(tavimo::platform::display());
    // Moves are collected under the pool's lock and applied after it is released, so
    // Pub_SetScreenParm runs without holding it.
    struct Move {
        int comNo, width, height, x, y;
    };
    std::vector<Move> moves;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        for (int seq = 0; seq < POOL_SLOT_NUM; ++seq) {
            if (!g_cPool.IsUsed(seq))
                continue;
            const CONNECTINFO &rec = g_cPool.ConInfo[seq];
            for (int k = 0; k < 2; ++k) {
                // A board is matched to a remembered screen by serial number, compared up to the
                // field's size. A board with a remembered position other than 1 or 2 is not moved.
                if (std::strncmp(g_stBoardScr[k].SN, rec.SN, sizeof g_stBoardScr[k].SN) != 0)
                    continue;
                const int pos = g_stBoardScr[k].position;
                if (pos == 1) {
                    WriteDebugLog(LOG_GUI, "MainWindow::winEvent", LOG_LEVEL_DETAIL,
                                  "  call Pub_SetScreenParm to set the Screen[%d] to MainScreen", k);
                    moves.push_back({rec.comNo, g_nMainScreenX, g_nMainScreenY, primary.x, primary.y});
                } else if (pos == 2 && screenCount >= 2) {
                    WriteDebugLog(LOG_GUI, "MainWindow::winEvent", LOG_LEVEL_DETAIL,
                                  "  call Pub_SetScreenParm to set the Screen[%d] to SubScreen", k);
                    moves.push_back({rec.comNo, g_nSubScreenX, g_nSubScreenY, g_nSubStartX, g_nSubStartY});
                } else if (pos == 2) {
                    WriteDebugLog(LOG_GUI, "MainWindow::winEvent", LOG_LEVEL_DETAIL,
                                  "  memory to subscreen but no subscreen now, so call Pub_SetScreenParm to set the "
                                  "Screen[%d] to MainScreen",
                                  k);
                    g_stBoardScr[k].position = 1;
                    moves.push_back({rec.comNo, g_nMainScreenX, g_nMainScreenY, primary.x, primary.y});
                }
            }
        }
    }
    for (const Move &m : moves)
        Pub_SetScreenParm(m.comNo, m.width, m.height, m.x, m.y);
    WriteDebugLog(LOG_GUI, "MainWindow::winEvent", LOG_LEVEL_DETAIL,
                  "WM_DISPLAYCHANGE: g_nMainScreenX == %d, g_nMainScreenY == %d", g_nMainScreenX.load(),
                  g_nMainScreenY.load());
}

void QuorvaneComm::DeviceChange(unsigned event, bool volume, int volumeFlags)
{
    switch (event) {
    case DBT_DEVICEARRIVAL_CODE:
        // USB disks are logged and otherwise ignored; they are never counted.
        if (volume) {
            if (volumeFlags == 0)
                WriteDebugLog(LOG_GUI, "MainWindow::winEvent", LOG_LEVEL_DETAIL, "  USBDisk insert");
            return;
        }
        // Only the arrival that lifts the count from 0 to 1 updates the menu; later arrivals only
        // count up.
        if (++g_gui_nDevArrivalCount == 1) {
            WriteDebugLog(LOG_GUI, "MainWindow::winEvent", LOG_LEVEL_DETAIL, "  hid device insert, update menu");
            Gui_UpdateMenu();
        }
        return;
    case DBT_DEVICEREMOVECOMPLETE_CODE:
        if (volume) {
            if (volumeFlags == 0)
                WriteDebugLog(LOG_GUI, "MainWindow::winEvent", LOG_LEVEL_DETAIL, "  USBDisk remove");
            return;
        }
        // Events that were under way before the program watched them can
        // report a removal of a device whose arrival was never counted.
        if (g_gui_nDevArrivalCount > 0 && --g_gui_nDevArrivalCount == 0)
            WriteDebugLog(LOG_GUI, "MainWindow::winEvent", LOG_LEVEL_TRACE, "   hid device remove");
        return;
    case DBT_DEVICETYPESPECIFIC_CODE:
        WriteDebugLog(LOG_GUI, "MainWindow::winEvent", LOG_LEVEL_TRACE, " DBT_DEVICETYPESPECIFIC");
        return;
    default: return;
    }
}

void QuorvaneComm::WatchDevicesAndScreens()
{
    auto &monitor = tavimo::platform::deviceMonitor();
    // While no notifier exists, each call tries to open the monitor again and logs when it cannot.
    if (!m_deviceNotifier && monitor.open() && monitor.fd() >= 0) {
        m_deviceNotifier = new QSocketNotifier(monitor.fd(), QSocketNotifier::Read, this);
        connect(m_deviceNotifier, &QSocketNotifier::activated, this, &QuorvaneComm::ReadDeviceEvents);
        // The scan then enumerates serial ports only when ttys came or went.
        COM_FollowPortChanges(true);
    } else if (!m_deviceNotifier) {
        WriteDebugLog(LOG_GUI, "QuorvaneComm::WatchDevicesAndScreens", LOG_LEVEL_NOTICE, "  device events unavailable");
    }

    // The screen watch is set up only once; m_screenSettle doubles as its done flag.
    if (m_screenSettle)
        return;
    m_screenSettle = new QTimer(this);
    m_screenSettle->setSingleShot(true);
    m_screenSettle->setInterval(kScreenSettleMs);
    connect(m_screenSettle, &QTimer::timeout, this, &QuorvaneComm::ScreensChanged);
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Without a GUI application the timer is created, but nothing ever starts it.
    if (!app)
        return;
    // Every screen signal restarts the single-shot timer, so a burst of them gives one
    // ScreensChanged kScreenSettleMs after the last.
    auto settle = [this] { m_screenSettle->start(); };
    auto watchScreen = [this, settle](QScreen *s) { connect(s, &QScreen::geometryChanged, this, settle); };
    for (QScreen *s : QGuiApplication::screens())
        watchScreen(s);
    // A screen added later is watched for its own geometry changes too.
    connect(app, &QGuiApplication::screenAdded, this, [watchScreen, settle](QScreen *s) {
        watchScreen(s);
        settle();
    });
    connect(app, &QGuiApplication::screenRemoved, this, settle);
    connect(app, &QGuiApplication::primaryScreenChanged, this, settle);
}

void QuorvaneComm::ReadDeviceEvents()
{
    using tavimo::platform::DeviceChangeEvent;
    DeviceChangeEvent e;
    // Reads events until none is left, so the descriptor is not left readable.
    while (tavimo::platform::deviceMonitor().next(&e)) {
        // Any tty event, whatever its action, marks the serial ports as changed.
        if (e.subsystem == "tty")
            COM_PortsChanged();
        if (e.action == DeviceChangeEvent::Added)
            DeviceChange(DBT_DEVICEARRIVAL_CODE, e.volume, 0);
        else if (e.action == DeviceChangeEvent::Removed)
            DeviceChange(DBT_DEVICEREMOVECOMPLETE_CODE, e.volume, 0);
    }
}

void QuorvaneComm::ScreensChanged()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // A primary screen missing from the list (index -1) is reported as index 0.
    const int primary = screens.indexOf(QGuiApplication::primaryScreen());
    DisplayChanged(screens.size(), primary < 0 ? 0 : primary);
}

// --- partner co-existence --------------------------------------------------

void QuorvaneComm::CheckBoard()
{
    // Flag 0 changes nothing. Flag 1, set when the partner kept the board, replaces this process
    // with the partner's program. Flag 2 starts the trial on the timer.
    switch (g_nCheckBoardFlag) {
    case 0:
        WriteDebugLog(LOG_GUI, "QuorvaneComm::CheckBoard", LOG_LEVEL_DETAIL,
                      "g_nCheckBoardFlag == 0, remain the same as normal");
        break;
    case 1: {
        WriteDebugLog(LOG_GUI, "QuorvaneComm::CheckBoard", LOG_LEVEL_DETAIL,
                      "g_nCheckBoardFlag == 1, will run KZR Driver and quit tavimo");
        const QString folder = QString::fromLocal8Bit(g_szOtherDriverPath);
        if (folder.isEmpty() || !QDir(folder).exists()) {
            WriteDebugLog(LOG_GUI, "QuorvaneComm::CheckBoard", LOG_LEVEL_NOTICE, "File: %s not exists",
                          g_szOtherDriverPath);
            break;
        }
        WriteDebugLog(LOG_GUI, "QuorvaneComm::CheckBoard", LOG_LEVEL_DETAIL, "File: %s exist, will run it",
                      g_szOtherDriverPath);
        // On success replaceProcess does not return, so the logs are closed before it runs.
        CloseLogFiles();
        tavimo::platform::processLauncher().replaceProcess(folder, QString::fromLatin1(PARTNER_PROGRAM),
                                                           {QString::fromLatin1(PARTNER_PROGRAM)});
        // Still here: the partner's program could not be run; go on normally.
        WriteDebugLog(LOG_GUI, "QuorvaneComm::CheckBoard", LOG_LEVEL_NOTICE, "File: %s/%s could not be run",
                      g_szOtherDriverPath, PARTNER_PROGRAM);
        break;
    }
    case 2:
        WriteDebugLog(LOG_GUI, "QuorvaneComm::CheckBoard", LOG_LEVEL_DETAIL,
                      "g_nCheckBoardFlag == 2, will start checkBoardTimer !");
        m_checkBoardTimer->start(CHECK_BOARD_INTERVAL_MS);
        break;
    default: break;
    }
}

void QuorvaneComm::DealWithCheckBrdTimeout()
{
    const char *fn = "QuorvaneComm::DealWithCheckBrdTimeout";
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "Enter DealWithCheckBrdTimeout function, g_gui_nIsScanning == %d",
                  g_gui_nIsScanning.load());
    // While this program scans: any board in the pool ends the trial in this program's favour. No
    // board stops the scan and starts the partner's program beside it.
    if (g_gui_nIsScanning.load() == 1) {
        if (PoolTotal() > 0) {
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL,
                          "Our tavimo could recognize the board, will set g_nCheckBoardFlag to 0 !!");
            g_nCheckBoardFlag = 0;
            ChangeConfigInfo("COMMON/checkboard", 0, ServerConfigPath().constData());
            m_checkBoardTimer->stop();
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "stop checkBoardTimer !!!");
            return;
        }
        DeviceScan_Stop();
        // Cleared so the next tick takes the partner-window branch below, since the timer keeps
        // running.
        g_gui_nIsScanning = 0;
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL,
                      "DeviceScan_Stop, will run KZR driver, and our tavimo will remain running");
        const QString program = QString::fromLocal8Bit(g_szOtherDriverPath) + '/' + QLatin1String(PARTNER_PROGRAM);
        const QByteArray p = program.toLocal8Bit();
        if (QFile::exists(program)) {
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "File: %s exist, will run it", p.constData());
            tavimo::platform::processLauncher().startDetached(program, {});
        } else {
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "File: %s not exists", p.constData());
        }
        return;
    }

    auto &link = tavimo::platform::appWindowLink();
    const tavimo::platform::WindowId partner = link.findWindow(PARTNER_WINDOW_CLASS, PARTNER_WINDOW_TITLE);
    // No partner window yet: the next tick tries again.
    if (partner == 0) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "hWnd == NULL, KZR Window not found");
        return;
    }
    std::int64_t reply = 0;
    link.sendMessage(partner, WM_BOARD_COMM, PARTNER_REGISTER, 0, kPartnerSendTimeoutMs, &reply);
    SleepMs(200);
    // Reset before the query, so the reply to the registration is never taken as the answer.
    reply = 0;
    link.sendMessage(partner, WM_BOARD_COMM, PARTNER_BOARD_QUERY, 0, kPartnerSendTimeoutMs, &reply);
    // The partner has no board: it is closed, and this program starts its own scan and socket
    // server.
    if (reply == PARTNER_HAS_NO_BOARD) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL,
                      "KZR Driver could not  recognize the board, will exit KZR Driver!! Our Driver will run normal !");
        m_checkBoardTimer->stop();
        link.postMessage(partner, WM_CLOSE_MSG, 0, 0);
        PubInit();
        DeviceScan_Start();
        // The server and the scanning flag follow the scan, so tools that stop
        // and restart the scan find them in step.
        StartSocketThread();
        g_gui_nIsScanning = 1;
    } else if (reply == PARTNER_HAS_BOARD) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL,
                      "KZR Driver connect the board OK!!! will set g_nCheckBoardFlag to 1");
        m_checkBoardTimer->stop();
        g_nCheckBoardFlag = 1;
        ChangeConfigInfo("COMMON/checkboard", 1, ServerConfigPath().constData());
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "KZR Driver connect the board OK!!! Our tavimo will quit");
        // Leaving goes through the quit sequence, so the settings of this run
        // are saved like at any other exit.
        DealWithQuit();
    }
}
