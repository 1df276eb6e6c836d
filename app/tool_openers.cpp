// The tray's tool openers and the follow-up steps the tools ask for a moment
// after they are shown.
#include <QMessageBox>
#include <QTimer>
#include <array>
#include <string>

#include "app/gui_globals.h"
#include "app/headless.h"
#include "app/main_window.h"
#include "app/tool_opener.h"
#include "boardcomm/hid_boardinfo_burn.h"
#include "boardcomm/hid_transport.h"
#include "boardcomm/wireless_dongle.h"
#include "factory/burn_board_info.h"
#include "factory/firm_upgrade.h"
#include "factory/pzn_update.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/lang_text.h"
#include "platform/display.h"
#include "platform/message_box.h"
#include "touch/connect_pool.h"
#include "touch/service_modes.h"

namespace {

const std::array<ToolOpenerInfo, TOOL_KIND_NUM> kOpeners = {{
    {ToolKind::SimulateHotkey, "MainWindow::SimulateHotkeyDialog", "simulateHotkey == NULL"},
    {ToolKind::SetWireless, "MainWindow::SetWirelessDialog", "setWireless == NULL"},
    {ToolKind::PktLossTest, "MainWindow::PktLossTestDialog", "pktLossTest == NULL"},
    {ToolKind::SetConfig, "MainWindow::SetConfigDialog", "setConfig == NULL"},
    {ToolKind::SetAP, "MainWindow::DealWithSetAP", "setAP == NULL"},
    {ToolKind::SetProjector, "MainWindow::DealWithSetProjector", "setProjector == NULL"},
    {ToolKind::CapSensitivity, "MainWindow::DealWithCapSen", "setCapSen == NULL"},
    {ToolKind::MultiIRTest, "MainWindow::MultiIRTestDialog", "multiIRTest == NULL"},
    {ToolKind::LightTest, "MainWindow::LightTestDialog", "lightTest == NULL"},
    {ToolKind::LinearTest, "MainWindow::LinearTestDialog", "linearTest == NULL"},
    {ToolKind::HotKeyTest, "MainWindow::HotKeytest", "hotKeyTest == NULL"},
}};

// Made on first use, so a tool may install its maker from a static
// initialiser of its own file.
std::array<ToolMaker, TOOL_KIND_NUM> &ToolMakers()
{
    static std::array<ToolMaker, TOOL_KIND_NUM> makers;
    return makers;
}

int Index(ToolKind kind)
{
    return static_cast<int>(kind);
}

// The whole desktop: the full-screen test pages cover every monitor.
QRect DesktopRect()
{
    const tavimo::platform::ScreenRect r = tavimo::platform::VirtualDesktop(tavimo::platform::display());
    return QRect(r.x, r.y, r.width, r.height);
}

int PoolTotal()
{
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    return g_cPool.m_nTotalNum;
}

int PoolComNo(int seq)
{
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    return IsValidSeq(seq) ? g_cPool.ConInfo[seq].comNo : 0;
}

// Texts of a test page that cannot open.
constexpr int kNoBoardForPageId = 7401;
constexpr int kLinearTestRefusedId = 7402;
constexpr int kWarningTitleId = 671;

// Tells the user why a page did not open (on the terminal and in the log
// without a display).
void TellPageRefused(const char *fn, int textId)
{
    const QString text = GetLangStr(textId);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "  page not opened: %s", text.toLocal8Bit().constData());
    QMessageBox *box = ShellIsHeadless() ? nullptr : WarningBox();
    if (!box) {
        ShellNotice(fn, GetLangStr(kWarningTitleId), text);
        return;
    }
    box->setIcon(QMessageBox::Warning);
    box->setText(text);
    box->setWindowTitle(GetLangStr(kWarningTitleId));
    if (!box->isVisible())
        box->exec();
}

} // namespace

const ToolOpenerInfo &ToolOpenerFor(ToolKind kind)
{
    return kOpeners[static_cast<size_t>(Index(kind))];
}

void SetToolMaker(ToolKind kind, ToolMaker maker)
{
    ToolMakers()[static_cast<size_t>(Index(kind))] = std::move(maker);
}

QWidget *MakeTool(ToolKind kind)
{
    const ToolMaker &make = ToolMakers()[static_cast<size_t>(Index(kind))];
    return make ? make() : nullptr;
}

bool CallTool(QObject *tool, const char *fn, const char *method, QGenericArgument a0, QGenericArgument a1,
              QGenericArgument a2, QGenericArgument a3, QGenericArgument a4, QGenericArgument a5)
{
    if (!tool) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "  no tool for %s", method);
        return false;
    }
    std::string signature = std::string(method) + "(";
    const QGenericArgument *args[] = {&a0, &a1, &a2, &a3, &a4, &a5};
    bool first = true;
    for (const QGenericArgument *a : args) {
        if (!a->name())
            break;
        signature += (first ? "" : ",") + std::string(a->name());
        first = false;
    }
    signature += ")";
    const QByteArray normal = QMetaObject::normalizedSignature(signature.c_str());
    if (tool->metaObject()->indexOfMethod(normal.constData()) < 0) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "  %s offers no %s", tool->metaObject()->className(),
                      normal.constData());
        return false;
    }
    return QMetaObject::invokeMethod(tool, method, Qt::DirectConnection, a0, a1, a2, a3, a4, a5);
}

int ResolvePageSlot()
{
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    if (IsValidSeq(gui_seqNo) && g_cPool.IsUsed(gui_seqNo))
        return gui_seqNo;
    for (int seq = 0; seq < POOL_SLOT_NUM; ++seq) {
        if (g_cPool.IsUsed(seq)) {
            gui_seqNo = seq;
            return seq;
        }
    }
    return -1;
}

QWidget *MainWindow::tool(ToolKind kind) const
{
    return m_tools[static_cast<size_t>(Index(kind))].data();
}

QWidget *MainWindow::LiveTool(ToolKind kind) const
{
    QWidget *t = tool(kind);
    return t && t->isVisible() ? t : nullptr;
}

template <class Before, class After>
QWidget *MainWindow::OpenKind(ToolKind kind, Before beforeShow, After afterShow)
{
    const ToolOpenerInfo &info = ToolOpenerFor(kind);
    return OpenTool(
        m_tools[static_cast<size_t>(Index(kind))], info.slot, info.nullLog, [kind] { return MakeTool(kind); },
        beforeShow, afterShow);
}

QWidget *MainWindow::OpenKind(ToolKind kind)
{
    auto none = [](QWidget *) {};
    return OpenKind(kind, none, none);
}

void MainWindow::SimulateHotkeyDialog()
{
    OpenKind(ToolKind::SimulateHotkey);
}

void MainWindow::SetWirelessDialog()
{
    OpenKind(
        ToolKind::SetWireless, [](QWidget *) {}, [this](QWidget *) { m_nodeTimer->start(1); });
}

void MainWindow::PktLossTestDialog()
{
    OpenKind(
        ToolKind::PktLossTest, [](QWidget *) {},
        [this](QWidget *) {
            WriteDebugLog(LOG_GUI, "MainWindow::PktLossTestDialog", LOG_LEVEL_DETAIL, "    start disconnectTimer!!");
            m_disconnectTimer->start(1);
        });
}

void MainWindow::SetConfigDialog()
{
    OpenKind(ToolKind::SetConfig);
}

void MainWindow::DealWithSetAP()
{
    OpenKind(ToolKind::SetAP);
}

void MainWindow::DealWithSetProjector()
{
    OpenKind(ToolKind::SetProjector);
}

void MainWindow::DealWithCapSen()
{
    OpenKind(ToolKind::CapSensitivity);
}

void MainWindow::MultiIRTestDialog()
{
    const char *fn = "MainWindow::MultiIRTestDialog";
    OpenKind(
        ToolKind::MultiIRTest,
        [fn](QWidget *t) {
            t->resize(DesktopRect().size());
            gui_WidgetType = WIDGET_MULTI_IR_TEST;
            if (PoolTotal() > 0)
                CallTool(t, fn, "SetStartBtnEnabled", Q_ARG(bool, false));
            CallTool(t, fn, "SetStartBtnFocus");
        },
        [this, fn](QWidget *t) {
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  start checkConnectTimer, 1ms");
            CallTool(t, fn, "StartCheckConnectTimer", Q_ARG(int, 1));
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "    start multiIRDisconnectTimer!!");
            m_multiIRDisconnectTimer->start(1);
        });
}

void MainWindow::MultiIRTestAtStartup()
{
    const char *fn = "MainWindow::MultiIRTestDialog";
    OpenKind(
        ToolKind::MultiIRTest,
        [fn](QWidget *t) {
            t->resize(DesktopRect().size());
            gui_WidgetType = WIDGET_MULTI_IR_TEST;
            CallTool(t, fn, "SetStartBtnFocus");
        },
        [fn](QWidget *t) {
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  start checkConnectTimer, 1ms");
            CallTool(t, fn, "StartCheckConnectTimer", Q_ARG(int, 1));
        });
}

void MainWindow::LightTestDialog()
{
    OpenKind(
        ToolKind::LightTest, [](QWidget *) { StopScan(); }, [](QWidget *) {});
}

void MainWindow::LinearTestDialog()
{
    const char *fn = "MainWindow::LinearTestDialog";
    QPointer<QWidget> &page = m_tools[static_cast<size_t>(Index(ToolKind::LinearTest))];
    if (page && page->isVisible()) {
        page->raise();
        page->activateWindow();
        return;
    }
    if (g_gui_bToolDlgOpen.load() == 1)
        return;
    // The page plots the raw points of one board: without one there is
    // nothing to test, and its slot must never be read.
    const int seq = ResolvePageSlot();
    if (seq < 0) {
        TellPageRefused(fn, kNoBoardForPageId);
        return;
    }
    QWidget *made = MakeTool(ToolKind::LinearTest);
    if (!made) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "%s", ToolOpenerFor(ToolKind::LinearTest).nullLog);
        return;
    }
    if (page)
        page->deleteLater();
    page = made;
    made->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    made->setGeometry(DesktopRect());
    const int comNo = PoolComNo(seq);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  Enter LinearTest Page, comNo(%d)", comNo);
    if (Pub_StartLinearTest(comNo) != 0) {
        // The board left between the choice and the start: the page would
        // wait for points that never come.
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "  Pub_StartLinearTest(%d) refused", comNo);
        made->deleteLater();
        page = nullptr;
        gui_WidgetType = WIDGET_NONE; // the page named itself when it was made
        TellPageRefused(fn, kLinearTestRefusedId);
        return;
    }
    g_gui_bToolDlgOpen = 1;
    made->show();
}

void MainWindow::HotKeytest()
{
    const char *fn = "MainWindow::HotKeytest";
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "Enter MainWindow::HotKeytest()");
    QPointer<QWidget> &page = m_tools[static_cast<size_t>(Index(ToolKind::HotKeyTest))];
    if (page && page->isVisible()) {
        page->raise();
        page->activateWindow();
        return;
    }
    // The page describes the board of one slot; without a board there is
    // nothing to test and no slot to read.
    if (ResolvePageSlot() < 0) {
        TellPageRefused(fn, kNoBoardForPageId);
        return;
    }
    // The page is made before the boards enter the test status: without a
    // page they would stop driving the cursor with nothing to show it.
    QWidget *made = MakeTool(ToolKind::HotKeyTest);
    if (!made) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "%s", ToolOpenerFor(ToolKind::HotKeyTest).nullLog);
        return;
    }
    Pub_StartTestMode();
    if (page)
        page->deleteLater();
    page = made;
    made->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    made->setGeometry(DesktopRect());
    CallTool(made, fn, "drawBackgroundImage");
    made->show();
}

BurnBoardInfo *MainWindow::burnBoardInfo() const
{
    return static_cast<BurnBoardInfo *>(m_burnBoardInfo.data());
}

namespace {

// The burning entries' warning box (title text 671).
void WarnBurn(const char *text)
{
    tavimo::platform::messageBoxes().show(tavimo::platform::MessageBoxService::Warning, GetLangStr(671),
                                          QString::fromUtf8(text), tavimo::platform::MessageBoxService::Ok);
}

// Asks the board which burn protocol it speaks; false, after the warning,
// when no board answers.
bool AskBurnProtocol(const char *fn, int *protocol)
{
    const int rc = DetectNewFlashProtocol_Start(protocol);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "BurnProtocol:%d", *protocol);
    if (rc == 0)
        return true;
    WarnBurn("没有连接白板或者白板异常");
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "  No hid device found or hid device error");
    return false;
}

} // namespace

FirmUpgrade *MainWindow::firmUpgrade() const
{
    return static_cast<FirmUpgrade *>(m_firmUpgrade.data());
}

void MainWindow::BurnBoardInfoDialog()
{
    const char *fn = "MainWindow::BurnBoardInfoDialog";
    int protocol = -1;
    if (!AskBurnProtocol(fn, &protocol))
        return;
    if (protocol != BURN_PROTOCOL_FLASH) {
        if ((m_firmUpgrade && m_firmUpgrade->isVisible()) || g_gui_bToolDlgOpen.load() == 1)
            return;
        if (!m_firmUpgrade)
            m_firmUpgrade = new FirmUpgrade(QString::fromUtf8("固件和配置烧录"), 1);
        FirmUpgrade *tool = firmUpgrade();
        tool->ResetDialog();
        tool->SetBurnProtocol(protocol);
        StopScan();
        g_gui_bToolDlgOpen = 1;
        tool->show();
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "after firmUpgrade->show()");
        return;
    }
    if ((m_burnBoardInfo && m_burnBoardInfo->isVisible()) || g_gui_bToolDlgOpen.load() == 1)
        return;
    if (!m_burnBoardInfo)
        m_burnBoardInfo = new BurnBoardInfo(nullptr);
    BurnBoardInfo *dlg = burnBoardInfo();
    StopScan();
    BurnDlgOpen_Set();
    g_nWriteFlashMode = g_nReadFlash == 1 ? 2 : 1;
    dlg->SetButtonEnabled(BurnBoardInfo::Detect, true);
    dlg->SetButtonEnabled(BurnBoardInfo::Write, false);
    dlg->SetButtonEnabled(BurnBoardInfo::Calibrate, false);
    dlg->SetButtonEnabled(BurnBoardInfo::Quit, true);
    dlg->SetButtonEnabled(BurnBoardInfo::Burn, false);
    dlg->SetButtonEnabled(BurnBoardInfo::Composite, false);
    if (g_nReadFlash == 1)
        dlg->SetButtonEnabled(BurnBoardInfo::Read, true);
    dlg->ClearBoardTypeEdit();
    dlg->ClearInfo();
    dlg->ClearSubTypeCombo();
    dlg->SetEditReadOnly(1, true);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "before guiBurnsBoardInfo->show()");
    dlg->show();
    g_gui_bToolDlgOpen = 1;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "after guiBurnsBoardInfo->show()");
}

FirmUpgrade *MainWindow::firmwareUpgrade() const
{
    return static_cast<FirmUpgrade *>(m_firmwareUpgrade.data());
}

void MainWindow::FirmwareUpgradeDialog()
{
    const char *fn = "MainWindow::FirmwareUpgradeDialog";
    if (m_firmwareUpgrade && m_firmwareUpgrade->isVisible()) {
        m_firmwareUpgrade->raise();
        m_firmwareUpgrade->activateWindow();
        return;
    }
    // The protocol question talks to the board: never while another tool
    // has it, and no window is made that would only stay hidden.
    if (g_gui_bToolDlgOpen.load() == 1)
        return;
    int protocol = -1;
    if (!AskBurnProtocol(fn, &protocol))
        return;
    if (protocol == BURN_PROTOCOL_FLASH) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "  the board has no bootloader burn");
        WarnBurn("连接的白板不支持新式烧录");
        return;
    }
    // A new window each time, so it starts from the remembered files; the
    // one before is closed and idle.
    auto *tool = new FirmUpgrade(QString::fromUtf8("固件升级"), 0);
    if (m_firmwareUpgrade)
        m_firmwareUpgrade->deleteLater();
    m_firmwareUpgrade = tool;
    StopScan();
    g_gui_bToolDlgOpen = 1;
    tool->SetBurnProtocol(protocol);
    tool->show();
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "after firmwareUpgrade->show()");
}

void MainWindow::CheckUpdate()
{
    if (g_gui_bToolDlgOpen.load() == 1)
        return;
    g_gui_bToolDlgOpen = 1;
    // The check before has ended (it cleared the flag): its window goes.
    if (m_updater)
        m_updater->deleteLater();
    auto *updater = new PznUpdate(this);
    m_updater = updater;
    updater->show();
}

// --- follow-up steps, 1 ms after the tool is shown ------------------------------
// A tool closed before its step leaves everything alone: it has already
// restarted what it stopped, and nobody would end what the step starts.

void MainWindow::StartShowNode()
{
    const char *fn = "MainWindow::StartShowNode";
    if (m_nodeTimer->isActive())
        m_nodeTimer->stop();
    QWidget *dlg = LiveTool(ToolKind::SetWireless);
    if (!dlg) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "%s", ToolOpenerFor(ToolKind::SetWireless).nullLog);
        return;
    }
    // The scan probes serial ports: it must not touch the dongle's port while
    // pairing opens it.
    StopScan();
    g_cWireless.StartSet();
    DisconnectAllBrd();
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "After DisconnectAllBrd!!");
    CallTool(dlg, fn, "ShowInitialNodeInfo");
}

void MainWindow::DealWithDisconnect()
{
    const char *fn = "MainWindow::DealWithDisconnect";
    if (m_disconnectTimer->isActive()) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "    stop disconnectTimer!!");
        m_disconnectTimer->stop();
    }
    QWidget *dlg = LiveTool(ToolKind::PktLossTest);
    if (!dlg) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "%s", ToolOpenerFor(ToolKind::PktLossTest).nullLog);
        return;
    }
    // The dialog puts the count back when it closes; a count it did not take
    // would never come back, so it stays.
    if (!CallTool(dlg, fn, "SetSavedConnectNum", Q_ARG(int, g_nTotalConnectNum)))
        return;
    g_nTotalConnectNum = 0;
    DisconnectAllBrd();
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "Disconnect all board ok!!");
    CallTool(dlg, fn, "SetStartBtnEnabled", Q_ARG(bool, true));
}

void MainWindow::DealWithMultiIRDisconnect()
{
    const char *fn = "MainWindow::DealWithMultiIRDisconnect";
    if (m_multiIRDisconnectTimer->isActive()) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "    stop multiIRDisconnectTimer!!");
        m_multiIRDisconnectTimer->stop();
    }
    QWidget *dlg = LiveTool(ToolKind::MultiIRTest);
    if (!dlg) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "%s", ToolOpenerFor(ToolKind::MultiIRTest).nullLog);
        return;
    }
    DisconnectAllBrd();
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "Disconnect all board ok!!");
    CallTool(dlg, fn, "SetStartBtnEnabled", Q_ARG(bool, true));
    CallTool(dlg, fn, "SetSubTypeComboEnabled", Q_ARG(bool, true));
}
