// The tray's tool openers and the follow-up steps run a moment after a tool
// is shown: what each opener does before and after the show, one tool at a
// time, and the boards the follow-ups disconnect.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QTimer>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/gui_globals.h"
#include "app/main_window.h"
#include "app/tool_opener.h"
#include "boardcomm/hid_reader_fixture.h"
#include "boardcomm/pool_slots.h"
#include "foundation/config_fixture.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "support/events_until.h"
#include "support/fake_clock.h"
#include "support/fake_display.h"
#include "support/recording_message_boxes.h"
#include "support/temp_folders.h"
#include "touch/connect_pool.h"

namespace {

using namespace tavimo;

// A tool offering every operation the main window asks of a tool; it notes
// each call with whether it was on screen then. Its close does what the
// tools do: clear the open flag and put a handed-over count back.
class FakeTool : public QDialog {
    Q_OBJECT
public:
    std::vector<std::string> calls;
    int savedCount = -1;

public slots:
    void SetStartBtnEnabled(bool on) { note(std::string("SetStartBtnEnabled(") + (on ? "1" : "0") + ")"); }
    void SetStartBtnFocus() { note("SetStartBtnFocus()"); }
    void StartCheckConnectTimer(int ms) { note("StartCheckConnectTimer(" + std::to_string(ms) + ")"); }
    void SetSubTypeComboEnabled(bool on) { note(std::string("SetSubTypeComboEnabled(") + (on ? "1" : "0") + ")"); }
    void SetSavedConnectNum(int n)
    {
        savedCount = n;
        note("SetSavedConnectNum(" + std::to_string(n) + ")");
    }
    void ShowInitialNodeInfo() { note("ShowInitialNodeInfo()"); }
    void drawBackgroundImage() { note("drawBackgroundImage()"); }

protected:
    void closeEvent(QCloseEvent *e) override
    {
        g_gui_bToolDlgOpen = 0;
        if (savedCount >= 0)
            g_nTotalConnectNum = savedCount;
        e->accept();
    }

private:
    void note(const std::string &call) { calls.push_back(call + (isVisible() ? "@shown" : "@hidden")); }
};

CONNECTINFO Board(int comNo)
{
    CONNECTINFO ci{};
    ci.comNo = comNo;
    return ci;
}

// Slot name without the class, for invoking it by name.
std::string SlotOf(ToolKind kind)
{
    const std::string s = ToolOpenerFor(kind).slot;
    return s.substr(s.find("::") + 2);
}

const ToolKind kAllKinds[] = {ToolKind::SimulateHotkey, ToolKind::SetWireless, ToolKind::PktLossTest,
                              ToolKind::SetConfig,      ToolKind::SetAP,       ToolKind::SetProjector,
                              ToolKind::CapSensitivity, ToolKind::MultiIRTest, ToolKind::LightTest,
                              ToolKind::LinearTest,     ToolKind::HotKeyTest};

class Openers : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::FreeAllPoolSlots();
        ASSERT_EQ(Pub_GetUserDataPath(), 0); // the log lies beside the configuration
        LogFolderChanged();
        ResetLogRun();
        g_nDebugLevel = 7;
        g_gui_bToolDlgOpen = 0;
        g_gui_nIsScanning = 0;
        gui_WidgetType = WIDGET_NONE;
        gui_seqNo = 0;
        // Start-up installs the makers of the tools it has; each case here
        // chooses its own.
        for (ToolKind k : kAllKinds)
            SetToolMaker(k, nullptr);
        window = new MainWindow();
    }
    void TearDown() override
    {
        delete window; // deletes the tools it made
        for (ToolKind k : kAllKinds)
            SetToolMaker(k, nullptr);
        test::FreeAllPoolSlots();
        g_gui_bToolDlgOpen = 0;
        g_gui_nIsScanning = 0;
        gui_WidgetType = WIDGET_NONE;
        CloseLogFiles();
    }
    // Every kind gets a FakeTool; `made` collects them.
    void fakeTools()
    {
        for (ToolKind k : kAllKinds)
            SetToolMaker(k, [this]() -> QWidget * {
                auto *t = new FakeTool;
                made.push_back(t);
                return t;
            });
    }
    void open(ToolKind kind)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(window, SlotOf(kind).c_str(), Qt::DirectConnection)) << SlotOf(kind);
    }
    FakeTool *toolOf(ToolKind kind) { return qobject_cast<FakeTool *>(window->tool(kind)); }
    std::string guiLog()
    {
        CloseLogFiles();
        QFile f(QString::fromLocal8Bit(g_szConfigPath) + QStringLiteral("/debug_gui.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
    // The follow-up timer fires in the event loop (bounded).
    static bool fires(QTimer *timer, const std::function<bool()> &done)
    {
        return test::EventsUntil(done) && !timer->isActive();
    }

    test::ConfigGlobalsGuard guard;
    test::TempFolders folders;
    test::FakeDisplay display{{{0, 0, 1600, 900}, {1600, 0, 1280, 1024}}};
    test::FakeClock clock; // the reader stop waits on it
    // The burning entry tells the operator when no board answers; a real box
    // would wait for a click that never comes.
    test::RecordingMessageBoxes boxes;
    MainWindow *window = nullptr;
    std::vector<QPointer<FakeTool>> made;
};

TEST_F(Openers, WithoutItsToolEveryOpenerLogsItsLineAndLeavesTheBoardsAlone)
{
    g_nDebugLevel = 3; // the lines are errors
    test::PutInPool(0, Board(601));
    g_gui_nIsScanning = 1;
    for (ToolKind k : kAllKinds) {
        open(k);
        EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0) << SlotOf(k);
        EXPECT_EQ(window->tool(k), nullptr) << SlotOf(k);
    }
    ASSERT_TRUE(QMetaObject::invokeMethod(window, "BurnBoardInfoDialog", Qt::DirectConnection));
    EXPECT_EQ(boxes.shown.size(), 1u) << "the operator is told no board answers";
    // Nothing was stopped and no board left its normal status for a page
    // that is not there; no follow-up waits.
    EXPECT_EQ(g_gui_nIsScanning.load(), 1);
    EXPECT_EQ(g_cPool.ConInfo[0].comStatus, 0);
    EXPECT_FALSE(window->nodeTimer()->isActive());
    EXPECT_FALSE(window->disconnectTimer()->isActive());
    EXPECT_FALSE(window->multiIRDisconnectTimer()->isActive());

    const std::string log = guiLog();
    const std::vector<std::string> lines = {
        "[MainWindow::SimulateHotkeyDialog()]simulateHotkey == NULL",
        "[MainWindow::SetWirelessDialog()]setWireless == NULL",
        "[MainWindow::PktLossTestDialog()]pktLossTest == NULL",
        "[MainWindow::SetConfigDialog()]setConfig == NULL",
        "[MainWindow::DealWithSetAP()]setAP == NULL",
        "[MainWindow::DealWithSetProjector()]setProjector == NULL",
        "[MainWindow::DealWithCapSen()]setCapSen == NULL",
        "[MainWindow::MultiIRTestDialog()]multiIRTest == NULL",
        "[MainWindow::LightTestDialog()]lightTest == NULL",
        "[MainWindow::LinearTestDialog()]linearTest == NULL",
        "[MainWindow::HotKeytest()]hotKeyTest == NULL",
        // No board to ask for its burn protocol: the operator is told.
        "[MainWindow::BurnBoardInfoDialog()]  No hid device found or hid device error",
    };
    for (const std::string &l : lines)
        EXPECT_NE(log.find(l), std::string::npos) << l << "\n" << log;
}

// One row per simple opener: the follow-up timer it starts, if any.
struct SimpleRow {
    ToolKind kind;
    int timer; // 0 none, 1 node, 2 disconnect, 3 multi-IR disconnect
};

TEST_F(Openers, OneToolAtATimeAndAnOpenToolIsRaisedNotOpenedTwice)
{
    fakeTools();
    test::PutInPool(0, Board(601)); // the linear test needs a board
    const SimpleRow rows[] = {
        {ToolKind::SimulateHotkey, 0}, {ToolKind::SetWireless, 1}, {ToolKind::PktLossTest, 2},
        {ToolKind::SetConfig, 0},      {ToolKind::SetAP, 0},       {ToolKind::SetProjector, 0},
        {ToolKind::CapSensitivity, 0}, {ToolKind::MultiIRTest, 3}, {ToolKind::LightTest, 0},
        {ToolKind::LinearTest, 0},
    };
    QTimer *timers[] = {nullptr, window->nodeTimer(), window->disconnectTimer(), window->multiIRDisconnectTimer()};
    for (const SimpleRow &r : rows) {
        SCOPED_TRACE(SlotOf(r.kind));
        const size_t before = made.size();
        open(r.kind);
        ASSERT_EQ(made.size(), before + 1);
        FakeTool *t = made.back();
        EXPECT_EQ(toolOf(r.kind), t);
        EXPECT_TRUE(t->isVisible());
        EXPECT_EQ(g_gui_bToolDlgOpen.load(), 1);
        if (r.timer) {
            EXPECT_TRUE(timers[r.timer]->isActive());
            EXPECT_EQ(timers[r.timer]->interval(), 1);
            EXPECT_TRUE(timers[r.timer]->isSingleShot());
            timers[r.timer]->stop();
        }
        // The same entry again: the open tool, nothing new.
        open(r.kind);
        EXPECT_EQ(made.size(), before + 1);
        EXPECT_EQ(toolOf(r.kind), t);
        // Another entry while it is open (the configuration editor's case):
        // nothing is made or shown.
        const ToolKind other = r.kind == ToolKind::SetConfig ? ToolKind::SetAP : ToolKind::SetConfig;
        QWidget *otherBefore = window->tool(other);
        open(other);
        EXPECT_EQ(made.size(), before + 1);
        EXPECT_EQ(window->tool(other), otherBefore);

        // Closed, the entry makes a new one in its place.
        t->close();
        EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
        open(r.kind);
        ASSERT_EQ(made.size(), before + 2);
        EXPECT_EQ(toolOf(r.kind), made.back().data());
        for (QTimer *timer : timers)
            if (timer)
                timer->stop();
        made.back()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(made[before].isNull()) << "the replaced tool is deleted";
    }
}

TEST_F(Openers, MultiIRTestIsPreparedBeforeAndStartedAfterTheShow)
{
    fakeTools();
    test::PutInPool(2, Board(601));
    open(ToolKind::MultiIRTest);
    FakeTool *t = toolOf(ToolKind::MultiIRTest);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(gui_WidgetType, WIDGET_MULTI_IR_TEST);
    EXPECT_EQ(t->calls, (std::vector<std::string>{"SetStartBtnEnabled(0)@hidden", "SetStartBtnFocus()@hidden",
                                                  "StartCheckConnectTimer(1)@shown"}));
    EXPECT_EQ(t->size(), QSize(2880, 1024)) << "the whole desktop";
    const std::string log = guiLog();
    EXPECT_LT(log.find("  start checkConnectTimer, 1ms"), log.find("    start multiIRDisconnectTimer!!"));

    // Without a board the start button is left as it is.
    t->close();
    window->multiIRDisconnectTimer()->stop();
    test::FreeAllPoolSlots();
    open(ToolKind::MultiIRTest);
    EXPECT_EQ(toolOf(ToolKind::MultiIRTest)->calls,
              (std::vector<std::string>{"SetStartBtnFocus()@hidden", "StartCheckConnectTimer(1)@shown"}));
    window->multiIRDisconnectTimer()->stop();
}

TEST_F(Openers, LightTestStopsTheScanAndLinearTestStartsItsBoard)
{
    fakeTools();
    test::PutInPool(3, Board(605));
    g_gui_nIsScanning = 1;
    open(ToolKind::LightTest);
    EXPECT_EQ(g_gui_nIsScanning.load(), 0);
    toolOf(ToolKind::LightTest)->close();
    EXPECT_EQ(g_gui_nIsScanning.load(), 0) << "the light-tube test leaves the scan stopped";

    // A page slot naming no board falls back to the connected one.
    for (int seqNo : {3, 1, -1, 8}) {
        SCOPED_TRACE(seqNo);
        g_cPool.ConInfo[3].comStatus = 0;
        gui_seqNo = seqNo;
        ResetLogRun();
        open(ToolKind::LinearTest);
        FakeTool *t = toolOf(ToolKind::LinearTest);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(gui_seqNo, 3);
        EXPECT_EQ(t->geometry(), QRect(0, 0, 2880, 1024));
        EXPECT_TRUE(t->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(t->windowType(), Qt::Popup);
        EXPECT_EQ(g_cPool.ConInfo[3].comStatus, COM_STATUS_LINEAR_TEST);
        EXPECT_NE(guiLog().find("  Enter LinearTest Page, comNo(605)"), std::string::npos);
        t->close();
    }
}

TEST_F(Openers, HotkeyTestPageOpensEvenWhileAToolIsOpen)
{
    fakeTools();
    test::PutInPool(0, Board(601));
    test::PutInPool(5, Board(606));
    g_gui_bToolDlgOpen = 1;
    open(ToolKind::HotKeyTest);
    FakeTool *page = toolOf(ToolKind::HotKeyTest);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->calls, (std::vector<std::string>{"drawBackgroundImage()@hidden"}));
    EXPECT_EQ(page->geometry(), QRect(0, 0, 2880, 1024));
    EXPECT_EQ(g_cPool.ConInfo[0].comStatus, COM_STATUS_TEST_PAGE);
    EXPECT_EQ(g_cPool.ConInfo[5].comStatus, COM_STATUS_TEST_PAGE);
    // Chosen again while on screen: the same page.
    open(ToolKind::HotKeyTest);
    EXPECT_EQ(toolOf(ToolKind::HotKeyTest), page);
    EXPECT_EQ(made.size(), 1u);
    page->close();
}

TEST_F(Openers, PacketLossDisconnectsEveryBoardUntilTheDialogCloses)
{
    fakeTools();
    test::PutInPool(0, Board(601));
    test::PutInPool(1, Board(602));
    g_nTotalConnectNum = 2;
    g_gui_nIsScanning = 1;
    open(ToolKind::PktLossTest);
    FakeTool *dlg = toolOf(ToolKind::PktLossTest);
    ASSERT_NE(dlg, nullptr);
    // The dialog is on screen before the boards go.
    EXPECT_EQ(g_gui_nIsScanning.load(), 1);
    ASSERT_TRUE(fires(window->disconnectTimer(), [&] { return !dlg->calls.empty(); }));
    EXPECT_EQ(dlg->calls, (std::vector<std::string>{"SetSavedConnectNum(2)@shown", "SetStartBtnEnabled(1)@shown"}));
    EXPECT_EQ(g_nTotalConnectNum, 0) << "no board may connect during the test";
    EXPECT_EQ(g_gui_nIsScanning.load(), 0);
    EXPECT_NE(guiLog().find("Disconnect all board ok!!"), std::string::npos);
    dlg->close();
    EXPECT_EQ(g_nTotalConnectNum, 2);
}

TEST_F(Openers, AFollowUpWhoseToolIsGoneChangesNothing)
{
    fakeTools();
    test::PutInPool(0, Board(601));
    g_nTotalConnectNum = 1;
    g_gui_nIsScanning = 1;
    struct Row {
        ToolKind kind;
        QTimer *timer;
    } rows[] = {{ToolKind::PktLossTest, window->disconnectTimer()},
                {ToolKind::MultiIRTest, window->multiIRDisconnectTimer()},
                {ToolKind::SetWireless, window->nodeTimer()}};
    for (const Row &r : rows) {
        SCOPED_TRACE(SlotOf(r.kind));
        open(r.kind);
        FakeTool *t = toolOf(r.kind);
        ASSERT_NE(t, nullptr);
        t->calls.clear();
        // Closed within the moment: its close restarted what it needed, and
        // nobody would restart what the step would stop.
        t->close();
        ASSERT_TRUE(fires(r.timer, [&] { return !r.timer->isActive(); }));
        EXPECT_TRUE(t->calls.empty());
        EXPECT_EQ(g_nTotalConnectNum, 1);
        EXPECT_EQ(g_gui_nIsScanning.load(), 1);
    }

    // A packet-loss dialog that cannot keep the count: the count stays, the
    // boards stay.
    SetToolMaker(ToolKind::PktLossTest, [] { return new QDialog; });
    open(ToolKind::PktLossTest);
    ASSERT_TRUE(fires(window->disconnectTimer(), [&] { return !window->disconnectTimer()->isActive(); }));
    EXPECT_EQ(g_nTotalConnectNum, 1);
    EXPECT_EQ(g_gui_nIsScanning.load(), 1);
    EXPECT_NE(guiLog().find("QDialog offers no SetSavedConnectNum(int)"), std::string::npos);
}

TEST_F(Openers, MultiIRAndWirelessFollowUps)
{
    fakeTools();
    test::PutInPool(4, Board(603));
    g_gui_nIsScanning = 1;
    open(ToolKind::MultiIRTest);
    FakeTool *ir = toolOf(ToolKind::MultiIRTest);
    ir->calls.clear();
    ASSERT_TRUE(fires(window->multiIRDisconnectTimer(), [&] { return !ir->calls.empty(); }));
    EXPECT_EQ(ir->calls, (std::vector<std::string>{"SetStartBtnEnabled(1)@shown", "SetSubTypeComboEnabled(1)@shown"}));
    EXPECT_EQ(g_gui_nIsScanning.load(), 0);
    ir->close();

    // Pairing: the scan stops even with no board in the pool, since it
    // probes the serial port the dongle is on.
    test::FreeAllPoolSlots();
    g_gui_nIsScanning = 1;
    open(ToolKind::SetWireless);
    FakeTool *wl = toolOf(ToolKind::SetWireless);
    ASSERT_TRUE(fires(window->nodeTimer(), [&] { return !wl->calls.empty(); }));
    EXPECT_EQ(wl->calls, (std::vector<std::string>{"ShowInitialNodeInfo()@shown"}));
    EXPECT_EQ(g_gui_nIsScanning.load(), 0);
    const std::string log = guiLog();
    EXPECT_LT(log.find("[StopScan()]DeviceScan_Stop()"), log.find("After DisconnectAllBrd!!"));
    wl->close();
}

// Room for the stop's 2.5 s pause and the reader's end (its last pause, the
// no-driver mode), well short of the 2.5 s + 8 s after which the disconnect
// gives the reader up.
constexpr int64_t kDisconnectRoomMs = 6000;

// Read under the clock's lock: atomics only.
bool AnyReaderAskedToStop()
{
    for (const CONNECTINFO &ci : g_cPool.ConInfo)
        if (ConnFlagLoad(ci.nStopFlag) == STOP_FLAG_STOP)
            return true;
    return false;
}

// The same follow-up against a board on the in-process HID service, connected
// by the real connection code with its reader thread running: the board goes
// 1 ms after the dialog shows, the connection code takes no board while the
// dialog holds the count, and takes it again once the dialog has closed.
class PacketLossOnABoard : public test::HidReaderTest {
protected:
    void SetUp() override
    {
        HidReaderTest::SetUp();
        SetToolMaker(ToolKind::PktLossTest, [this]() -> QWidget * { return dialog = new FakeTool; });
        g_gui_bToolDlgOpen = 0;
        window = new MainWindow();
    }
    void TearDown() override
    {
        delete window;
        SetToolMaker(ToolKind::PktLossTest, nullptr);
        g_gui_bToolDlgOpen = 0;
        g_gui_nIsScanning = 0;
        HidReaderTest::TearDown();
    }
    MainWindow *window = nullptr;
    QPointer<FakeTool> dialog;
};

TEST_F(PacketLossOnABoard, NoBoardConnectsWhileTheDialogHoldsTheCount)
{
    plug();
    ASSERT_EQ(connect(false), 0);
    ASSERT_TRUE(readerRunning());
    g_gui_nIsScanning = 1;

    {
        // The disconnect waits up to 8 s on the clock for the reader to end,
        // and its own polls move the auto clock: on a busy machine they can
        // spend those 8 s before the reader has run at all. From the stop on,
        // the clock moves only as far as the stop's own pause and the
        // reader's end need, so the wait ends when the reader does.
        test::FakeClock::AutoBound bound(h.clock, kDisconnectRoomMs, &AnyReaderAskedToStop);
        window->PktLossTestDialog();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(readerRunning()) << "the board stays until the dialog is on screen";
        const QTimer *timer = window->disconnectTimer();
        test::EventsUntil([&] { return !timer->isActive() && !dialog->calls.empty(); });
        ASSERT_EQ(dialog->calls.size(), 2u);
        EXPECT_TRUE(readerEnded());
        EXPECT_LT(seq(), 0) << "the board left the pool";
        EXPECT_EQ(g_gui_nIsScanning.load(), 0);
    }

    // A scan pass meanwhile finds the board and leaves it alone.
    listDevices();
    EXPECT_NE(HID_Scan(0), 0);
    EXPECT_LT(seq(), 0);

    dialog->close();
    EXPECT_EQ(g_nTotalConnectNum, 1);
    ASSERT_EQ(connect(false), 0) << "connects again once the count is back";
}

} // namespace

#include "tool_openers_test.moc"
