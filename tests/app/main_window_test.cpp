// The main window without a tray host: routing of the hub's signals and the
// application's messages, display and device changes, the partner check, the
// pop-ups and the quit sequence.
#include "app/quorvane_comm.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QWheelEvent>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "app/gui_globals.h"
#include "app/message_widget.h"
#include "app/qt_texts.h"
#include "app/quit_save.h"
#include "app/startup.h"
#include "app/tips_widget.h"
#include "app/tool_opener.h"
#include "app/tray_menu.h"
#include "boardcomm/hid_flash_info.h"
#include "boardcomm/pool_slots.h"
#include "boardcomm/serial_scan.h"
#include "foundation/config_fixture.h"
#include "foundation/config_globals.h"
#include "foundation/config_repair.h"
#include "foundation/folders.h"
#include "foundation/guarded_file.h"
#include "foundation/ini_file.h"
#include "foundation/lang_text.h"
#include "foundation/user_notice.h"
#include "platform/app_window_link.h"
#include "platform/device_monitor.h"
#include "platform/serial_port.h"
#include "support/dejavu_app_font.h"
#include "support/events_until.h"
#include "support/fake_clock.h"
#include "support/fake_display.h"
#include "support/fake_sysfs.h"
#include "support/popup_reading.h"
#include "support/recording_launcher.h"
#include "support/temp_folders.h"
#include "support/texts_fit.h"
#include "touch/app_messages.h"
#include "touch/connect_pool.h"
#include "touch/screen_geometry.h"

namespace {

using namespace tavimo;
using test::CutRuns;

CONNECTINFO Board(int comNo, int boardType, const char *sn)
{
    CONNECTINFO ci{};
    ci.comNo = comNo;
    ci.boardType = boardType;
    std::strncpy(ci.SN, sn, sizeof ci.SN - 1);
    return ci;
}

// Window-message double: one partner window answering the board query.
class FakePartnerLink : public platform::AppWindowLink {
public:
    FakePartnerLink() : m_guard(this) {}
    platform::WindowId findWindow(const std::string &cls, const std::string &title) override
    {
        return present && cls == PARTNER_WINDOW_CLASS && title == PARTNER_WINDOW_TITLE ? 42 : 0;
    }
    bool isWindow(platform::WindowId w) override { return w == 42; }
    bool postMessage(platform::WindowId w, unsigned msg, std::int64_t, std::int64_t) override
    {
        posted.push_back(msg);
        return w == 42;
    }
    bool sendMessage(platform::WindowId, unsigned msg, std::int64_t wParam, std::int64_t, int,
                     std::int64_t *reply) override
    {
        sent.push_back(int(wParam));
        *reply = msg == WM_BOARD_COMM && wParam == PARTNER_BOARD_QUERY ? answer : 0;
        return true;
    }
    bool copyData(platform::WindowId, std::int64_t, unsigned, const std::string &) override { return false; }

    bool present = true;
    std::int64_t answer = 0;
    std::vector<int> sent;
    std::vector<unsigned> posted;

private:
    platform::ScopedService<platform::AppWindowLink> m_guard;
};

// Device-event double: events queued by the test, announced through a pipe
// like the kernel's socket.
class FakeDeviceMonitor : public platform::DeviceMonitor {
public:
    FakeDeviceMonitor() : m_guard(this) { EXPECT_EQ(::pipe(m_pipe), 0); }
    ~FakeDeviceMonitor() override
    {
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }
    bool open() override { return true; }
    int fd() const override { return m_pipe[0]; }
    bool next(platform::DeviceChangeEvent *e) override
    {
        if (m_events.empty())
            return false;
        *e = m_events.front();
        m_events.erase(m_events.begin());
        char b;
        [[maybe_unused]] ssize_t n = ::read(m_pipe[0], &b, 1);
        return true;
    }
    void close() override {}
    void push(platform::DeviceChangeEvent::Action a, const char *subsystem)
    {
        platform::DeviceChangeEvent e;
        e.action = a;
        e.subsystem = subsystem;
        e.volume = std::strcmp(subsystem, "block") == 0;
        m_events.push_back(e);
        [[maybe_unused]] ssize_t n = ::write(m_pipe[1], "x", 1);
    }

private:
    int m_pipe[2] = {-1, -1};
    std::vector<platform::DeviceChangeEvent> m_events;
    platform::ScopedService<platform::DeviceMonitor> m_guard;
};

// Whether shown is template with each marker "\x01<i>" replaced by paths[i]
// whole, or by a form of it that leaves whole folder names out of its middle:
// a start that ends at a slash, an ellipsis, an end that starts at a slash
// and holds the last name whole.
bool ShowsWithWholeNamedPaths(const QString &shown, const QString &templ, const QStringList &paths)
{
    static const QRegularExpression marker(QStringLiteral("\x01(\\d)"));
    QStringList literals;
    QList<int> order;
    int from = 0;
    for (auto it = marker.globalMatch(templ); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        literals << templ.mid(from, m.capturedStart() - from);
        order << m.captured(1).toInt();
        from = m.capturedEnd();
    }
    literals << templ.mid(from);
    if (!shown.startsWith(literals[0]))
        return false;
    int at = literals[0].size();
    for (int i = 0; i < order.size(); ++i) {
        const QString &next = literals[i + 1];
        const bool last = i + 1 == order.size();
        const int end = last ? shown.size() - next.size() : shown.indexOf(next, at);
        if (end < at || (last && !shown.endsWith(next)))
            return false;
        const QString form = shown.mid(at, end - at), path = paths[order[i]];
        at = end + next.size();
        if (form == path)
            continue;
        const int cut = form.indexOf(QChar(0x2026));
        if (cut < 0 || form.indexOf(QChar(0x2026), cut + 1) >= 0)
            return false;
        const QString head = form.left(cut), tail = form.mid(cut + 1);
        const QString name = path.mid(path.lastIndexOf('/'));
        if (!path.startsWith(head) || !path.endsWith(tail) || head.size() + tail.size() >= path.size() ||
            !head.endsWith('/') || !tail.startsWith('/') || !tail.endsWith(name) ||
            path.at(path.size() - tail.size() - 1) == '/')
            return false;
    }
    return true;
}

// A capacitive sensitivity window as the quit sequence sees it: it offers
// SaveSensivityValue(int).
class FakeCapSensitivity : public QWidget {
    Q_OBJECT
public:
    std::vector<int> saved;
public slots:
    void SaveSensivityValue(int value) { saved.push_back(value); }
};

class Shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::FreeAllPoolSlots();
        ASSERT_EQ(Pub_GetUserDataPath(), 0);
        g_nCheckBoardFlag = 0;
        g_nSupportOtherBrd = 0;
        g_nMultiIRTest = 0;
        g_gui_nDevArrivalCount = 0;
        gui_WidgetType = WIDGET_NONE;
        gui_seqNo = 0;
        window = new QuorvaneComm();
        g_gui_pMainWindow = window;
    }
    void TearDown() override
    {
        delete window;
        g_gui_pMainWindow = nullptr;
        test::FreeAllPoolSlots();
        g_gui_nIsScanning = 0;
    }
    std::string configFile() const { return std::string(g_szConfigPath) + "/serverconfig.dat"; }
    // The shipped lang.dat in the configuration folder, and the hub's
    // signals reaching the window: notices reach the pop-up in their words.
    ::testing::AssertionResult ShippedTextsReachThePopUp()
    {
        const QString lang = QString::fromLocal8Bit(g_szConfigPath) + QStringLiteral("/lang.dat");
        QFile::remove(lang);
        if (!QFile::copy(QStringLiteral(TAVIMO_BUILD_DIR "/Config/lang.dat"), lang))
            return ::testing::AssertionFailure() << "the shipped lang.dat is missing";
        if (Pub_ConnectSignals(window, window->settingsTrigger()) != 0)
            return ::testing::AssertionFailure() << "the hub does not connect";
        return ::testing::AssertionSuccess();
    }

    test::ConfigGlobalsGuard guard;
    test::TempFolders folders{true};
    test::FakeDisplay display{{{0, 0, 1920, 1080}}};
    QuorvaneComm *window = nullptr;
};

TEST_F(Shell, EveryTrayActionReachesASlot)
{
    for (const TrayActionInfo &info : TrayActionTable()) {
        ASSERT_NE(window->action(info.action), nullptr) << info.slot;
        const QByteArray slot = QMetaObject::normalizedSignature((std::string(info.slot) + "()").c_str());
        EXPECT_GE(window->metaObject()->indexOfSlot(slot.constData()), 0) << info.slot;
    }
    // The hub's request for the configuration editor survives menu rebuilds.
    ASSERT_EQ(Pub_ConnectSignals(window, window->settingsTrigger()), 0);
    window->SetQicon();
    QSignalSpy spy(window->settingsTrigger(), &QAction::triggered);
    g_cPubComClass.PostTriggeredToSetconfigAction();
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
}

// The tray and window icons are the shell's images, pixel for pixel: with no
// board (as made) and with one.
TEST_F(Shell, IconsAreTheShellsImages)
{
    const auto same = [](const QIcon &icon, const char *name) {
        const QImage want(QString::fromLatin1(name), "PNG");
        return !want.isNull() && icon.pixmap(want.size()).toImage().convertToFormat(want.format()) == want;
    };
    EXPECT_TRUE(same(window->windowIcon(), TRAY_WINDOW_ICON));
    EXPECT_TRUE(same(window->trayIcon()->icon(), TrayIconFor(TrayMenuStateNow(), TrayLook::NoBoard).image));
    test::PutInPool(0, Board(601, 0, "SN-A"));
    window->SetQicon();
    const char *withBoard = TrayIconFor(TrayMenuStateNow(), TrayConnectedLook(TrayMenuStateNow())).image;
    EXPECT_STRNE(withBoard, TrayIconFor(TrayMenuStateNow(), TrayLook::NoBoard).image);
    EXPECT_TRUE(same(window->trayIcon()->icon(), withBoard));
    EXPECT_TRUE(same(window->windowIcon(), TRAY_WINDOW_ICON));
    test::FreePoolSlot(0);
}

TEST_F(Shell, MenuFollowsThePool)
{
    EXPECT_EQ(window->lastMenu().kind, TrayMenuKind::Reduced);
    test::PutInPool(0, Board(601, 0, "SN-A"));
    Gui_UpdateMenu();
    EXPECT_EQ(window->lastMenu().kind, TrayMenuKind::Full);
    EXPECT_EQ(window->trayIcon()->contextMenu(), window->trayMenu());
    // The menu holds the actions of the entries, in order.
    const QList<QAction *> shown = window->trayMenu()->actions();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), window->action(TrayAction::DealWithQuit));
    test::FreePoolSlot(0);
    g_cPubComClass.EmitRefreshMenu();
    ASSERT_EQ(Pub_ConnectSignals(window, window->settingsTrigger()), 0);
    g_cPubComClass.EmitRefreshMenu();
    EXPECT_EQ(window->lastMenu().kind, TrayMenuKind::Reduced);
}

TEST_F(Shell, RoutingByTheOpenPage)
{
    struct Row {
        int widgetType;
        RoutedPage penLeft, quitCal;
    };
    const Row rows[] = {
        {WIDGET_NONE, RoutedPage::None, RoutedPage::None},
        {WIDGET_CALIBRATE, RoutedPage::Calibrate, RoutedPage::Calibrate},
        {WIDGET_HOTKEY_TEST, RoutedPage::HotKeyTest, RoutedPage::None},
        {WIDGET_HOTKEY_CALIBRATE, RoutedPage::HotkeyCalibrate, RoutedPage::HotkeyCalibrate},
        {WIDGET_COMPLEX_CALIBRATE, RoutedPage::None, RoutedPage::ComplexBrdCalibrate},
        {WIDGET_LINEAR_TEST, RoutedPage::None, RoutedPage::None},
        {WIDGET_MULTI_IR_TEST, RoutedPage::None, RoutedPage::None},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(PenLeftBoardPage(r.widgetType), r.penLeft) << r.widgetType;
        EXPECT_EQ(QuitCalibratePage(r.widgetType), r.quitCal) << r.widgetType;
    }
    struct Point {
        int writeFlash, burnType, iremSpecial, pointType;
        RoutedPage page;
    };
    const Point points[] = {
        {0, 11, 1, 1, RoutedPage::Calibrate},      {1, 11, 1, 1, RoutedPage::ComplexBrdCalibrate},
        {2, 7, 0, 0, RoutedPage::HotkeyCalibrate}, {1, 7, 0, 1, RoutedPage::None},
        {1, 1, 0, 1, RoutedPage::HotkeyCalibrate},
    };
    for (const Point &p : points)
        EXPECT_EQ(CalibratePointPage(p.writeFlash, p.burnType, p.iremSpecial, p.pointType), p.page);
    EXPECT_EQ(TestButtonStrip(2), 2);
    EXPECT_EQ(TestButtonStrip(3), -1);
    EXPECT_EQ(TestButtonStrip(-1), -1);
}

TEST_F(Shell, NoPageSlotIndexesWithoutASlot)
{
    // No page works on a board: the slots log and leave everything alone.
    gui_seqNo = -1;
    gui_WidgetType = WIDGET_HOTKEY_TEST;
    window->GetTestPoint(601, 0, TESTPOINTINFO{});
    window->PenLeftBoard(601);
    window->BoardDisconnectd(601);
    EXPECT_EQ(gui_nTestComNo, 601);
    gui_seqNo = 8;
    window->GetTestButton(602, TESTBUTTONINFO{});
    window->BoardDisconnectd(602);
    EXPECT_EQ(gui_nTestComNo, 602);
}

TEST_F(Shell, ApplicationMessagesAreHandledOrLeft)
{
    EXPECT_TRUE(window->HandleAppMessage(UM_WBCOMMANDMSG, 1, 2));
    EXPECT_TRUE(window->HandleAppMessage(WM_BOARD_COMM, 0x634, 0));
    EXPECT_TRUE(window->HandleAppMessage(WM_BOARD_DUALPENCHK, 0, 0));
    EXPECT_FALSE(window->HandleAppMessage(0x400, 0, 0));
    EXPECT_TRUE(window->isRunning());
    EXPECT_TRUE(window->HandleAppMessage(WM_CLOSE_MSG, 0, 0));
    EXPECT_FALSE(window->isRunning());
}

TEST_F(Shell, ScreenAssignmentsSwapWithThePrimary)
{
    struct Case {
        int p0, p1, want0, want1;
    };
    for (const Case c : {Case{1, 2, 2, 1}, Case{2, 1, 1, 2}, Case{1, 1, 1, 1}, Case{0, 2, 0, 2}}) {
        BOARDPOSINFO e[2] = {};
        e[0].position = c.p0;
        e[1].position = c.p1;
        SwapBoardScreens(e);
        EXPECT_EQ(e[0].position, c.want0);
        EXPECT_EQ(e[1].position, c.want1);
    }
}

TEST_F(Shell, DisplayChangeMovesBoardsToTheirScreens)
{
    display.setScreens({{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}});
    std::strcpy(g_stBoardScr[0].SN, "SN-MAIN");
    g_stBoardScr[0].position = 1;
    std::strcpy(g_stBoardScr[1].SN, "SN-SUB");
    g_stBoardScr[1].position = 2;
    test::PutInPool(0, Board(601, 0, "SN-MAIN"));
    test::PutInPool(1, Board(602, 0, "SN-SUB"));
    g_gui_nPriScreenIndex = 0;

    window->DisplayChanged(2, 0);
    EXPECT_EQ(g_cPool.ConInfo[0].ActScreenX, 1920);
    EXPECT_EQ(g_cPool.ConInfo[0].ActScreenStartX, 0);
    EXPECT_EQ(g_cPool.ConInfo[1].ActScreenX, 1280);
    EXPECT_EQ(g_cPool.ConInfo[1].ActScreenStartX, 1920);
    EXPECT_EQ(g_stBoardScr[0].position, 1);

    // The user makes the other monitor primary: the assignments swap.
    window->DisplayChanged(2, 1);
    EXPECT_EQ(g_stBoardScr[0].position, 2);
    EXPECT_EQ(g_stBoardScr[1].position, 1);
    EXPECT_EQ(g_gui_nPriScreenIndex, 1);

    // One monitor left: the board of the second screen goes to the main one,
    // and the entry says so when it is saved.
    display.setScreens({{0, 0, 1600, 900}});
    window->DisplayChanged(1, 0);
    EXPECT_EQ(g_stBoardScr[0].position, 1);
    EXPECT_EQ(g_cPool.ConInfo[0].ActScreenX, 1600);
    EXPECT_EQ(g_cPool.ConInfo[0].ActScreenStartX, 0);
}

TEST_F(Shell, BoardsOfTheMainScreenFollowItsOrigin)
{
    // A monitor left of the primary moves the primary away from (0, 0).
    display.setScreens({{1280, 0, 1920, 1080}});
    std::strcpy(g_stBoardScr[0].SN, "SN-MAIN");
    g_stBoardScr[0].position = 1;
    test::PutInPool(3, Board(605, 0, "SN-MAIN"));
    window->DisplayChanged(1, 0);
    EXPECT_EQ(g_cPool.ConInfo[3].ActScreenStartX, 1280);
    EXPECT_EQ(g_cPool.ConInfo[3].ActScreenX, 1920);
}

TEST_F(Shell, DeviceEventsReachTheHandler)
{
    FakeDeviceMonitor monitor;
    window->WatchDevicesAndScreens();
    using A = platform::DeviceChangeEvent;
    const TrayMenu *before = &window->lastMenu();
    (void)before;
    test::PutInPool(0, Board(601, 0, "SN-A"));
    monitor.push(A::Added, "usb");
    monitor.push(A::Added, "hidraw");
    monitor.push(A::Added, "block"); // a disk: logged only
    QCoreApplication::processEvents();
    EXPECT_EQ(g_gui_nDevArrivalCount, 2);
    // The first arrival refreshed the menu for the board now in the pool.
    EXPECT_EQ(window->lastMenu().kind, TrayMenuKind::Full);
    monitor.push(A::Removed, "hidraw");
    monitor.push(A::Removed, "usb");
    monitor.push(A::Removed, "usb"); // a removal never counted as arrival
    QCoreApplication::processEvents();
    EXPECT_EQ(g_gui_nDevArrivalCount, 0);
}

// While the window watches device events, the scan enumerates serial ports
// again only after a tty came or went.
TEST_F(Shell, ATtyEventMakesTheScanEnumerateSerialPortsAgain)
{
    test::FakeSysfs sys;
    platform::LinuxSerialPorts ports{sys.sysRoot(), sys.devRoot()};
    platform::ScopedService<platform::SerialPortService> portsGuard{&ports};
    FakeDeviceMonitor monitor;
    window->WatchDevicesAndScreens();
    sys.addTty("ttyUSB10", "cp210x", 0x10c4, 0xea60, "bridge", 1);
    EXPECT_EQ(COM_GetValidWBCom(), 1);
    sys.addTty("ttyUSB11", "cp210x", 0x10c4, 0xea60, "bridge", 2);
    EXPECT_EQ(COM_GetValidWBCom(), 1) << "no tty event yet";
    monitor.push(platform::DeviceChangeEvent::Added, "tty");
    QCoreApplication::processEvents();
    EXPECT_EQ(COM_GetValidWBCom(), 2);
    COM_FollowPortChanges(false);
}

TEST_F(Shell, DeviceChangeRefreshesOnlyOnTheFirstArrival)
{
    window->DeviceChange(DBT_DEVICEARRIVAL_CODE, false, 0);
    EXPECT_EQ(window->lastMenu().kind, TrayMenuKind::Reduced);
    test::PutInPool(0, Board(601, 0, "SN-A"));
    window->DeviceChange(DBT_DEVICEARRIVAL_CODE, false, 0); // count 2: no refresh
    EXPECT_EQ(window->lastMenu().kind, TrayMenuKind::Reduced);
    window->DeviceChange(DBT_DEVICEREMOVECOMPLETE_CODE, false, 0);
    window->DeviceChange(DBT_DEVICEREMOVECOMPLETE_CODE, false, 0);
    window->DeviceChange(DBT_DEVICEARRIVAL_CODE, false, 0); // back to 1: refresh
    EXPECT_EQ(window->lastMenu().kind, TrayMenuKind::Full);
    window->DeviceChange(DBT_DEVICETYPESPECIFIC_CODE, false, 0);
    EXPECT_EQ(g_gui_nDevArrivalCount, 1);
}

// A notice that comes while the pop-up is on screen joins it as a paragraph
// of its own: one the user is reading is not wiped. A notice told again is
// shown once; a pop-up that has closed gives way to a new one. Tips replace
// their predecessor.
TEST_F(Shell, ALaterNoticeJoinsThePopUpBeingRead)
{
    test::DejaVuAppFont font;
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    const QString config = QString::fromLocal8Bit(g_szConfigPath);
    ASSERT_TRUE(ShippedTextsReachThePopUp());
    SetUserNoticeSink(PopUpNoticeSink(window));
    const QString savedCode = g_strLangCode;
    g_strLangCode = QStringLiteral("ENG");
    const QString dir = QStringLiteral("/home/wang/.config/tavimo");

    // The settings replaced (a long notice), then, 3 s later, a refused save.
    // The notices arrive queued; posted calls are delivered without running
    // the pop-up's own timers, which the test drives.
    NoticeToUser("replaced", kStrConfigReplaced, {dir, dir + QStringLiteral("/backup-1"), "3", "1"});
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(window->currentMessage());
    QPointer<MessageWidget> shown = window->currentMessage();
    const QString first = shown->messageLabel()->text().trimmed();
    test::TimerDriver d = test::Driver(*shown);
    ASSERT_TRUE(d.runUntil(3000));
    ASSERT_EQ(d.active(), shown->stayTimer());
    ReportFailedSave(dir + QStringLiteral("/serverconfig.dat"), 20000000, QStringLiteral("file too large"));
    const QString saved = UserNoticeText(
        FailedSaveNotice(dir + QStringLiteral("/serverconfig.dat"), 20000000, QStringLiteral("file too large")));
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->stayCount(), 0) << "the rest counts afresh";
    ASSERT_TRUE(d.runUntil(4000));
    EXPECT_EQ(window->currentMessage(), shown.data()) << "the same pop-up";
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->messageLabel()->text().trimmed(), first + QStringLiteral("\n\n") + saved);
    EXPECT_EQ(CutRuns(*shown), QStringList()) << "both read whole at 4 s";
    EXPECT_EQ(shown->stayTicks(), shown->StayTicksFor(first + QStringLiteral("\n\n") + saved));
    EXPECT_EQ(shown->stayCount(), 1) << "one second of the new rest";

    // The same refusal again, while the pop-up fades: it comes back to full
    // and rests afresh, and the refusal is not shown twice.
    d.runWhile(shown->stayTimer());
    ASSERT_TRUE(d.runUntil(d.now() + 400));
    ASSERT_LT(shown->opacity(), 0.9f);
    ReportFailedSave(dir + QStringLiteral("/serverconfig.dat"), 20000000, QStringLiteral("file too large"));
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(shown);
    EXPECT_EQ(d.active(), shown->stayTimer());
    EXPECT_EQ(shown->stayCount(), 0);
    EXPECT_EQ(shown->opacity(), 1.0f);
    EXPECT_EQ(shown->messageLabel()->text().count(saved), 1);

    // Closed, it gives way to a new pop-up.
    shown->titleBar()->closeButton()->click();
    window->SlotMessageWidget("Warning", "NFC Is Not Working!");
    EXPECT_TRUE(shown.isNull());
    ASSERT_TRUE(window->currentMessage());
    EXPECT_EQ(window->currentMessage()->messageLabel()->text(), QStringLiteral("  NFC Is Not Working!"));
    SetUserNoticeSink(nullptr);
    g_strLangCode = savedCode;

    window->SlotTipsWidget("tip"); // showtime defaults to 3 s, no parent
    QPointer<TipsWidget> tip = window->currentTip();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->stayIntervalMs(), 3000);
    EXPECT_EQ(tip->parentWidget(), nullptr);
    g_cPubComClass.disconnect(window);
    ASSERT_EQ(Pub_ConnectSignals(window, window->settingsTrigger()), 0);
    g_cPubComClass.EmitSignalTipsWidget("later", 5, nullptr);
    EXPECT_TRUE(tip.isNull());
    EXPECT_EQ(window->currentTip()->stayIntervalMs(), 5000);
}

// The pop-up that says a configuration was replaced shows every value in
// both languages, the last marker too.
TEST_F(Shell, TheReplacedConfigurationPopUpFillsEveryMarker)
{
    ASSERT_TRUE(ShippedTextsReachThePopUp());
    SetUserNoticeSink(PopUpNoticeSink(window));
    const QString savedCode = g_strLangCode;
    for (const char *code : {"ENG", "CHS"}) {
        SCOPED_TRACE(code);
        g_strLangCode = QLatin1String(code);
        delete window->currentMessage();
        TellConfigReplaced(QStringLiteral("/home/u/cfg"), QStringLiteral("held no version"),
                           QStringLiteral("/home/u/cfg/old-1"), {3, 2});
        ASSERT_TRUE(test::EventsUntil([&] { return window->currentMessage() != nullptr; }));
        const QString shown = window->currentMessage()->messageLabel()->text();
        QString expected = GetLangStr(kStrConfigReplaced);
        ASSERT_TRUE(expected.contains(QStringLiteral("%4")));
        expected.replace(QStringLiteral("%1"), QStringLiteral("/home/u/cfg"))
            .replace(QStringLiteral("%2"), QStringLiteral("/home/u/cfg/old-1"))
            .replace(QStringLiteral("%3"), QStringLiteral("3"))
            .replace(QStringLiteral("%4"), QStringLiteral("2"));
        EXPECT_EQ(shown.trimmed(), expected);
        EXPECT_FALSE(shown.contains(QRegularExpression(QStringLiteral("%\\d")))) << shown.toStdString();
    }
    g_strLangCode = savedCode;
    SetUserNoticeSink(nullptr);
}

// A data file that is not read is named in the pop-up with what is wrong
// with it (no regular file; its size and its limit; the system's reason),
// in both languages, and the pop-up shows the whole text.
TEST_F(Shell, ARefusedFilesPopUpSaysWhyInEachLanguageAndFits)
{
    test::DejaVuAppFont font; // the metrics of the window checks
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    const QString config = QString::fromLocal8Bit(g_szConfigPath);
    ASSERT_TRUE(ShippedTextsReachThePopUp());
    SetUserNoticeSink(PopUpNoticeSink(window));
    const QString savedCode = g_strLangCode;
    for (const char *code : {"ENG", "CHS"}) {
        g_strLangCode = QLatin1String(code);
        // A folder for each language: a file is reported once a run.
        const QString dir = config + '/' + QLatin1String(code);
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString fifo = dir + QStringLiteral("/commpcb.dat");
        // The longest limit, in digits, and the longest name.
        const QString large = dir + QStringLiteral("/serverconfig.dat");
        const QString loop = dir + QStringLiteral("/about.dat");
        ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QFile big(large);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(DataFileLimit(large) + 1));
        big.close();
        ASSERT_EQ(symlink("about.dat", QFile::encodeName(loop).constData()), 0);
        const struct Row {
            QString file;
            int textId;
            QStringList values;
        } rows[] = {
            {fifo, kStrFileNotUsable, {fifo}},
            {large,
             kStrFileTooLarge,
             {large, QString::number(DataFileLimit(large) + 1), QString::number(DataFileLimit(large))}},
            {loop, kStrFileUnreadable, {loop, QString::fromLocal8Bit(strerror(ELOOP))}},
        };
        for (const Row &r : rows) {
            SCOPED_TRACE(std::string(code) + " " + r.file.toStdString());
            delete window->currentMessage();
            QByteArray bytes;
            EXPECT_FALSE(ReadDataFile(r.file, &bytes));
            ASSERT_TRUE(test::EventsUntil([&] { return window->currentMessage() != nullptr; }));
            MessageWidget &shown = *window->currentMessage();
            for (int i = 0; i < r.values.size(); ++i)
                ASSERT_TRUE(GetLangStr(r.textId).contains(QStringLiteral("%%1").arg(i + 1)));
            QLabel &label = *shown.messageLabel();
            QString templ = GetLangStr(r.textId);
            for (int i = 1; i < r.values.size(); ++i)
                templ.replace(QStringLiteral("%%1").arg(i + 1), r.values[i]);
            templ.replace(QStringLiteral("%1"), QStringLiteral("\x01") + '0');
            EXPECT_TRUE(ShowsWithWholeNamedPaths(label.text().trimmed(), templ, {r.file}))
                << label.text().toStdString();
            EXPECT_EQ(CutRuns(shown), QStringList()) << label.text().toStdString();
            EXPECT_TRUE(shown.rect().contains(label.geometry()));
        }
    }
    g_strLangCode = savedCode;
    SetUserNoticeSink(nullptr);
}

// What a pop-up lets a user read: its lines, those drawn whole, and their
// characters.
struct ReadFigures {
    int wholeLines = 0, lines = 0, wholeChars = 0, chars = 0;
    QString text() const { return QStringLiteral("%1/%2 %3/%4").arg(wholeLines).arg(lines).arg(wholeChars).arg(chars); }
};

ReadFigures Figures(MessageWidget &m)
{
    // A line may be painted as several runs (a Chinese text's Latin path
    // comes from another font): the runs on one baseline are one line, whole
    // when every run of it is.
    struct Line {
        int chars = 0;
        bool whole = true;
    };
    const auto lines = [](QLabel &label, const QStringList &cut) {
        std::map<qreal, Line> byBaseline;
        for (const test::PaintedText &t : test::PaintedTexts(label)) {
            Line &l = byBaseline[t.baseline];
            l.chars += t.text.size();
            l.whole = l.whole && !cut.contains(t.text);
        }
        return byBaseline;
    };
    ReadFigures f;
    QLabel &shown = *m.messageLabel();
    for (const auto &l : lines(shown, CutRuns(m)))
        if (l.second.whole) {
            ++f.wholeLines;
            f.wholeChars += l.second.chars;
        }
    // Every line of the text, as a label as wide but tall enough lays it out:
    // the pop-up's own label paints only the lines that reach into it.
    MessageText all;
    all.setFont(shown.font());
    all.setTextFormat(shown.textFormat());
    all.setWordWrap(shown.wordWrap());
    all.setAlignment(shown.alignment());
    all.setContentsMargins(shown.contentsMargins());
    all.setText(shown.text());
    all.resize(shown.width(), all.heightForWidth(shown.width()) + 100);
    for (const auto &l : lines(all, QStringList())) {
        ++f.lines;
        f.chars += l.second.chars;
    }
    return f;
}

// Every notice the pop-up can show reads whole, lines inside the border and
// below the title bar: the refusals, the settings replaced, the sentences
// built in for a refused lang.dat, and refusals shown together, each naming
// its file, in both languages, with configuration folders of 40, 80 and 160
// characters, at the application font sizes a desktop sets. A path is left
// whole where the pop-up can grow to hold it; else whole folder names leave
// its middle. With TAVIMO_POPUP_FIGURES set the test prints what a user can
// read of each: whole lines / lines, characters in whole lines / characters.
TEST_F(Shell, EveryNoticeReadsWholeInThePopUp)
{
    test::DejaVuAppFont font;
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    const QString config = QString::fromLocal8Bit(g_szConfigPath);
    ASSERT_TRUE(ShippedTextsReachThePopUp());
    const UserNoticeSink sink = PopUpNoticeSink(window);
    const QString savedCode = g_strLangCode;
    const bool print = qEnvironmentVariableIsSet("TAVIMO_POPUP_FIGURES");
    const QString tooLarge = QStringLiteral("16777217"), limit = QStringLiteral("16777216");
    // The notices by the paths they name: \x01<i> stands for path i.
    struct Case {
        const char *name;
        std::vector<UserNotice> notices;
    };
    const auto casesFor = [&](const QStringList &p) {
        const QString loop = QString::fromLocal8Bit(strerror(ELOOP)), full = QString::fromLocal8Bit(strerror(ENOSPC));
        const UserNotice fifo{kStrFileNotUsable, {p[1]}}, large{kStrFileTooLarge, {p[0], tooLarge, limit}},
            unreadable{kStrFileUnreadable, {p[2], loop}};
        return std::vector<Case>{
            {"960", {fifo}},
            {"961", {{kStrConfigDamaged, {p[0], p[4]}}}},
            {"962", {{kStrSaveFailed, {p[0], full}}}},
            {"963", {{kStrDefaultCopyFailed, {p[3], full}}}},
            {"964", {large}},
            {"965", {unreadable}},
            {"966", {{kStrSaveTooLarge, {p[0], tooLarge, limit}}}},
            {"7001", {{kStrConfigReplaced, {p[3], p[4], QStringLiteral("3"), QStringLiteral("1")}}}},
            {"two refused files", {fifo, large}},
            {"three refused files", {fifo, large, unreadable}},
        };
    };
    const auto builtInFor = [&](const QStringList &p) {
        const QString lang = p[3] + QStringLiteral("/lang.dat");
        return std::vector<Case>{
            {"lang.dat 960", {{kStrFileNotUsable, {lang}}}},
            {"lang.dat 964", {{kStrFileTooLarge, {lang, tooLarge, QStringLiteral("4194304")}}}},
            {"lang.dat 965", {{kStrFileUnreadable, {lang, QString::fromLocal8Bit(strerror(EACCES))}}}},
        };
    };
    QStringList table;
    for (const int points : {9, 10, 11}) {
        QFont f = QApplication::font();
        f.setPointSize(points);
        QApplication::setFont(f);
        // "XXX" has no texts in lang.dat: the sentences built in for a
        // refused lang.dat.
        for (const char *code : {"ENG", "CHS", "XXX"})
            for (const int length : {40, 80, 160, -160}) {
                // A home folder with a long user name; a negative length: a
                // folder deep in short ones (a portable copy on a stick).
                QString dir = QStringLiteral("/home/") + QString(std::abs(length) - 21, QLatin1Char('u'));
                if (length < 0) {
                    dir = QStringLiteral("/media/wang/USB-DISK");
                    for (int i = 0; dir.size() < -length - 15 - 12; ++i)
                        dir += QStringLiteral("/Drivers-%1").arg(i, 2, 10, QLatin1Char('0'));
                    dir += '/' + QString(-length - 15 - dir.size() - 1, QLatin1Char('d'));
                }
                dir += QStringLiteral("/.config/tavimo");
                ASSERT_EQ(dir.size(), std::abs(length));
                const QStringList paths{dir + QStringLiteral("/serverconfig.dat"), dir + QStringLiteral("/commpcb.dat"),
                                        dir + QStringLiteral("/about.dat"), dir,
                                        dir + QStringLiteral("/backup-20261216-225844")};
                g_strLangCode = QLatin1String(code);
                const bool builtIn = g_strLangCode == QLatin1String("XXX");
                for (const Case &c : builtIn ? builtInFor(paths) : casesFor(paths)) {
                    SCOPED_TRACE(testing::Message() << c.name << ", " << code << ", " << points << " pt, a folder of "
                                                    << dir.size() << " characters" << (length < 0 ? ", deep" : ""));
                    delete window->currentMessage();
                    sink(c.notices);
                    ASSERT_TRUE(test::EventsUntil([&] { return window->currentMessage() != nullptr; }));
                    MessageWidget &shown = *window->currentMessage();
                    const QString text = shown.messageLabel()->text().trimmed();
                    const QStringList parts = text.split(QStringLiteral("\n\n"));
                    EXPECT_EQ(parts.size(), int(c.notices.size())) << text.toStdString();
                    // Each notice's text with its paths, longest first (the
                    // folder's path starts the others), as markers.
                    QStringList named = paths;
                    named << paths[3] + QStringLiteral("/lang.dat");
                    QList<int> longestFirst;
                    for (int i = 0; i < named.size(); ++i)
                        longestFirst << i;
                    std::sort(longestFirst.begin(), longestFirst.end(),
                              [&](int x, int y) { return named[x].size() > named[y].size(); });
                    for (int i = 0; i < std::min(parts.size(), int(c.notices.size())); ++i) {
                        QString templ = UserNoticeText(c.notices[i]);
                        for (const int p : longestFirst)
                            templ.replace(named[p], QChar(1) + QString::number(p));
                        EXPECT_TRUE(ShowsWithWholeNamedPaths(parts[i], templ, named)) << parts[i].toStdString();
                    }
                    EXPECT_EQ(CutRuns(shown).join(QStringLiteral(" | ")).toStdString(), "") << text.toStdString();
                    EXPECT_TRUE(shown.rect().contains(shown.messageLabel()->geometry()));
                    // Shortened only where the pop-up cannot show the paths
                    // whole.
                    if (text.contains(QChar(0x2026))) {
                        MessageWidget whole;
                        whole.ShowMessage(QStringLiteral("Warning"),
                                          UserNoticesText(c.notices, [](const QString &) { return true; }));
                        EXPECT_NE(CutRuns(whole), QStringList()) << text.toStdString();
                    }
                    if (print)
                        table << QStringLiteral("%1 | %2 | %3 pt | %4 | %5 | %6x%7")
                                     .arg(QLatin1String(c.name), QLatin1String(code))
                                     .arg(points)
                                     .arg(length < 0 ? QStringLiteral("%1 deep").arg(-length) : QString::number(length))
                                     .arg(Figures(shown).text())
                                     .arg(shown.width())
                                     .arg(shown.height());
                }
            }
    }
    g_strLangCode = savedCode;
    if (print)
        std::printf("%s\n", table.join('\n').toUtf8().constData());
}

// Where even the whole work area cannot hold a text (three refused files and
// the settings replaced, at twice the usual font size on 800 x 600), no line
// is lost: the pop-up takes the work area's height, its text starts at its
// first line, and the rest is reached with the wheel and the scroll bar,
// every line whole at some place of the bar. The pointer on it holds its
// rest as on any other.
TEST_F(Shell, ANoticeTheWorkAreaCannotHoldScrollsFromItsFirstLine)
{
    test::DejaVuAppFont font;
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    const QString config = QString::fromLocal8Bit(g_szConfigPath);
    ASSERT_TRUE(ShippedTextsReachThePopUp());
    const UserNoticeSink sink = PopUpNoticeSink(window);
    const QString savedCode = g_strLangCode;
    QFont f = QApplication::font();
    f.setPointSize(18);
    QApplication::setFont(f);
    const QRect area = MessageWorkArea();
    ASSERT_LE(area.height(), 600);
    const QString dir = QStringLiteral("/home/wang/.config/tavimo");
    const std::vector<UserNotice> notices{
        {kStrFileNotUsable, {dir + QStringLiteral("/commpcb.dat")}},
        {kStrFileTooLarge, {dir + QStringLiteral("/serverconfig.dat"), "16777217", "16777216"}},
        {kStrFileUnreadable, {dir + QStringLiteral("/about.dat"), QString::fromLocal8Bit(strerror(ELOOP))}},
        {kStrConfigReplaced, {dir, dir + QStringLiteral("/backup-20261216-225844"), "3", "1"}},
    };
    for (const char *code : {"ENG", "CHS"}) {
        SCOPED_TRACE(code);
        g_strLangCode = QLatin1String(code);
        delete window->currentMessage();
        sink(notices);
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(window->currentMessage());
        MessageWidget &shown = *window->currentMessage();
        QLabel &label = *shown.messageLabel();
        EXPECT_EQ(shown.size(), QSize(std::min(MessageWidget::MAX_WIDTH, area.width()), area.height()));
        QScrollBar &bar = *shown.scrollArea()->verticalScrollBar();
        EXPECT_TRUE(bar.isVisibleTo(&shown));
        ASSERT_GT(bar.maximum(), 0);
        EXPECT_EQ(bar.value(), 0);
        EXPECT_LE(label.heightForWidth(label.width()), label.height()) << "as tall as its lines";
        EXPECT_LE(label.mapTo(&shown, QPoint(label.width(), 0)).x(), bar.mapTo(&shown, QPoint(0, 0)).x());
        // Each line by its baseline, and where the bar shows it whole.
        std::map<qreal, QString> lines;
        for (const test::PaintedText &t : test::PaintedTexts(label))
            lines[t.baseline] += t.text;
        ASSERT_GT(lines.size(), 2u);
        std::map<qreal, bool> seenWhole;
        const auto look = [&] {
            const QStringList cut = CutRuns(shown);
            for (const test::PaintedText &t : test::PaintedTexts(label))
                seenWhole[t.baseline] = seenWhole[t.baseline] || !cut.contains(t.text);
        };
        look();
        EXPECT_TRUE(seenWhole[lines.begin()->first]) << "the first line, at the top";
        EXPECT_TRUE(label.text().trimmed().startsWith(QString(lines.begin()->second).remove(QChar(0x200B)).trimmed()));
        // The wheel scrolls it; the bar takes it to every line.
        QWheelEvent wheel(QPointF(10, 10), shown.scrollArea()->viewport()->mapToGlobal(QPoint(10, 10)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(shown.scrollArea()->viewport(), &wheel);
        EXPECT_GT(bar.value(), 0);
        for (int at = 0; at <= bar.maximum() + bar.singleStep(); at += std::max(1, bar.singleStep())) {
            bar.setValue(at);
            look();
        }
        for (const auto &l : lines)
            EXPECT_TRUE(seenWhole[l.first]) << "never whole: " << l.second.toStdString();
        // The pointer on it holds its rest.
        test::TimerDriver d = test::Driver(shown);
        d.runWhile(shown.moveTimer());
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(&shown, &enter);
        EXPECT_EQ(d.active(), nullptr);
    }
    g_strLangCode = savedCode;
}

// A refused lang.dat leaves the program without texts; its own pop-up still
// says what happened, in English words built into the program, under an
// English title, and shows them whole.
TEST_F(Shell, ARefusedLangDatIsToldInBuiltInEnglish)
{
    test::DejaVuAppFont font;
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    ASSERT_EQ(Pub_ConnectSignals(window, window->settingsTrigger()), 0);
    SetUserNoticeSink(PopUpNoticeSink(window));
    const std::string config = g_szConfigPath;
    const qint64 limit = DataFileLimit(QStringLiteral("/x/lang.dat"));
    const struct {
        const char *folder;
        bool fifo;
        QString says;
    } cases[] = {
        {"large", false,
         QStringLiteral("holds %1 bytes, more than the %2 it may hold, and was not read").arg(limit + 1).arg(limit)},
        {"fifo", true, QStringLiteral("is not a regular file")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        // A folder for each case: a file is reported once a run.
        const QString dir = QString::fromStdString(config + '/' + c.folder);
        ASSERT_TRUE(QDir().mkpath(dir));
        std::snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s", dir.toLocal8Bit().constData());
        const QString lang = dir + QStringLiteral("/lang.dat");
        if (c.fifo) {
            ASSERT_EQ(mkfifo(QFile::encodeName(lang).constData(), 0600), 0);
        } else {
            QFile big(lang);
            ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(limit + 1));
        }
        delete window->currentMessage();
        EXPECT_EQ(GetLangStr(671), QStringLiteral("0")) << "no texts";
        ASSERT_TRUE(test::EventsUntil([&] { return window->currentMessage() != nullptr; }));
        MessageWidget &shown = *window->currentMessage();
        EXPECT_EQ(shown.titleBar()->titleLabel()->text().trimmed(), QStringLiteral("Warning"));
        const QString text = shown.messageLabel()->text().trimmed();
        EXPECT_TRUE(text.startsWith(QStringLiteral("The language file /"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("/lang.dat ") + c.says)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("the program has no texts for its windows."))) << text.toStdString();
        EXPECT_EQ(CutRuns(shown), QStringList()) << text.toStdString();
    }
    SetUserNoticeSink(nullptr);
}

// A language the whiteboard application switches to reaches Qt's own texts
// too: a message box's buttons read Chinese after Chinese, English after
// English.
TEST_F(Shell, TheApplicationsLanguageSwitchReachesMessageBoxButtons)
{
    ASSERT_EQ(Pub_ConnectSignals(window, window->settingsTrigger()), 0);
    g_nUseSocketWithAPP = 0;
    const QString savedCode = g_strLangCode;
    auto yes = [] {
        QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
        return box.button(QMessageBox::Yes)->text();
    };
    // Whatever language a test before this one left.
    ASSERT_TRUE(FollowLanguageInQtTexts(QStringLiteral("ENG")));
    ASSERT_EQ(yes(), QStringLiteral("&Yes"));
    struct Row {
        int windowsId;
        const char *code;
        bool chinese;
    } rows[] = {{0x804, "CHS", true}, {0x809, "ENG", false}, {0x804, "CHS", true}, {0x409, "ENG", false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.windowsId);
        WinAPP_ProcessWinMsg(228, r.windowsId);
        ASSERT_EQ(g_strLangCode, QLatin1String(r.code));
        ASSERT_TRUE(test::EventsUntil([&] {
            const QString text = yes();
            return r.chinese ? text.contains(QRegularExpression(QStringLiteral("[\\x{4E00}-\\x{9FFF}]")))
                             : text == QStringLiteral("&Yes");
        })) << yes().toStdString();
    }
    FollowLanguageInQtTexts(QStringLiteral("ENG"));
    g_strLangCode = savedCode;
}

TEST_F(Shell, PartnerWithoutBoardHandsTheBoardsBack)
{
    test::FakeClock clock;
    FakePartnerLink partner;
    partner.answer = PARTNER_HAS_NO_BOARD;
    g_nCheckBoardFlag = 2;
    window->CheckBoard();
    EXPECT_TRUE(window->checkBoardTimer()->isActive());
    EXPECT_EQ(window->checkBoardTimer()->interval(), CHECK_BOARD_INTERVAL_MS);

    g_gui_nIsScanning = 0;
    window->DealWithCheckBrdTimeout();
    EXPECT_EQ(partner.sent, (std::vector<int>{PARTNER_REGISTER, PARTNER_BOARD_QUERY}));
    EXPECT_EQ(partner.posted, (std::vector<unsigned>{WM_CLOSE_MSG}));
    EXPECT_FALSE(window->checkBoardTimer()->isActive());
    // The scan runs again and the flag says so.
    EXPECT_EQ(g_gui_nIsScanning.load(), 1);
    window->DealWithQuit();
    EXPECT_EQ(g_gui_nIsScanning.load(), 0);
}

TEST_F(Shell, PartnerWithBoardEndsThisProgramThroughTheQuitSave)
{
    test::FakeClock clock;
    FakePartnerLink partner;
    partner.answer = PARTNER_HAS_BOARD;
    g_nEnableMT = 1;
    g_gui_nIsScanning = 0;
    window->DealWithCheckBrdTimeout();
    EXPECT_FALSE(window->isRunning());
    const IniFile ini(QString::fromStdString(configFile()));
    EXPECT_EQ(ini.value("COMMON/checkboard"), "1");
    EXPECT_EQ(ini.value("MT/enableMT"), "1");
    EXPECT_EQ(g_nCheckBoardFlag, 1);
}

TEST_F(Shell, PartnerCheckWhileScanning)
{
    test::FakeClock clock;
    test::RecordingLauncher launcher;
    FakePartnerLink partner;
    partner.present = false;
    std::snprintf(g_szOtherDriverPath, sizeof g_szOtherDriverPath, "%s/partner", folders.root().c_str());
    folders.write("partner/Slatesvc.exe", "#!/bin/sh\n");
    window->checkBoardTimer()->start(CHECK_BOARD_INTERVAL_MS);

    // Scanning with a board of our own: the trial ends for good.
    g_gui_nIsScanning = 1;
    test::PutInPool(0, Board(601, 0, "SN-A"));
    g_nCheckBoardFlag = 2;
    window->DealWithCheckBrdTimeout();
    EXPECT_EQ(g_nCheckBoardFlag, 0);
    EXPECT_FALSE(window->checkBoardTimer()->isActive());
    EXPECT_TRUE(launcher.starts().empty());

    // Scanning without a board: the scan stops and the partner is started.
    test::FreeAllPoolSlots();
    window->checkBoardTimer()->start(CHECK_BOARD_INTERVAL_MS);
    window->DealWithCheckBrdTimeout();
    EXPECT_EQ(g_gui_nIsScanning.load(), 0);
    ASSERT_EQ(launcher.starts().size(), 1u);
    EXPECT_EQ(launcher.starts()[0].program.toStdString(), folders.root() + "/partner/Slatesvc.exe");
    EXPECT_TRUE(window->checkBoardTimer()->isActive());

    // Not scanning and no partner window yet: asked again later.
    window->DealWithCheckBrdTimeout();
    EXPECT_TRUE(partner.sent.empty());
    EXPECT_TRUE(window->checkBoardTimer()->isActive());
}

TEST_F(Shell, CheckBoardOneWithoutPartnerFolderStartsNormally)
{
    test::RecordingLauncher launcher;
    g_nCheckBoardFlag = 1;
    std::snprintf(g_szOtherDriverPath, sizeof g_szOtherDriverPath, "%s/absent", folders.root().c_str());
    window->CheckBoard();
    EXPECT_TRUE(window->isRunning());
    EXPECT_EQ(g_nCheckBoardFlag, 1);
    EXPECT_FALSE(window->checkBoardTimer()->isActive());
}

TEST_F(Shell, QuitWritesCompositeCalibrationsAndTheKeyTable)
{
    test::PutInPool(1, Board(601, 11, "SN-C1"));
    test::PutInPool(4, Board(602, 11, "SN-C2"));
    g_pCalibratePoints[0][3].x = 4321;
    g_nDualMode = 3;
    window->DealWithQuit();
    EXPECT_FALSE(window->isRunning());
    const IniFile ini(QString::fromStdString(configFile()));
    EXPECT_EQ(ini.value("PointInfo0/px3"), "4321");
    EXPECT_EQ(ini.value("COMMON/DUAL"), "3");
    for (const QString &key : QuitConfigKeys())
        EXPECT_TRUE(ini.contains(key)) << key.toStdString();
    // A second quit request (a signal during the first) does nothing more.
    window->DealWithQuit();
    EXPECT_FALSE(window->isRunning());
}

TEST_F(Shell, QuitStoresTheCapacitiveValueOnlyThroughAWindowMadeThisRun)
{
    const int savedLmd = g_com_nCapLMD;
    g_com_nCapLMD = 77;
    QPointer<FakeCapSensitivity> made;
    SetToolMaker(ToolKind::CapSensitivity, [&made]() -> QWidget * {
        made = new FakeCapSensitivity;
        return made.data();
    });
    window->DealWithCapSen();
    ASSERT_TRUE(made);
    made->close(); // closed, but the window object still exists
    g_gui_bToolDlgOpen = 0;
    window->DealWithQuit();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->saved, std::vector<int>{77});
    SetToolMaker(ToolKind::CapSensitivity, nullptr);
    delete made.data();
    g_com_nCapLMD = savedLmd;
}

TEST_F(Shell, QuitWithoutACapacitiveWindowLeavesItsKeyAlone)
{
    window->DealWithQuit();
    EXPECT_FALSE(IniFile(QString::fromStdString(configFile())).contains("CAPPARAM/sensivityvalue"));
}

} // namespace

#include "main_window_test.moc"
