// The simulated-hotkey and packet-loss dialogs and the serial console's
// form: keys that reach the whiteboard application (or say why not), the
// package counts of a pseudo-terminal dongle, and every way out.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QValidator>
#include <cstdio>
#include <cstring>

#include "app/quorvane_comm.h"
#include "app/tool_opener.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/serial_scan.h"
#include "boardcomm/wireless_packages.h"
#include "foundation/device_solutions.h"
#include "foundation/ini_file.h"
#include "foundation/misc_helpers.h"
#include "page_fixture.h"
#include "support/fake_dongle.h"
#include "tools/page_tools.h"
#include "tools/pkt_loss_test.h"
#include "tools/serial_diagnose.h"
#include "tools/simulate_hotkey.h"
#include "touch/hotkeys.h"
#include "touch/socket_server.h"

namespace {

using namespace tavimo::test;

// The shipped lang.dat is read as a UTF-8 ini file, and each id must have a key for both
// languages, e.g. id 544 needs "STRID_544/LANG_ENG" and "STRID_544/LANG_CHS". Only the presence of
// each key is checked, not its text.
TEST(ShippedLangFile, EveryTestPageIdHasBothLanguages)
{
    const IniFile lang(QStringLiteral(TAVIMO_BUILD_DIR "/Config/lang.dat"), IniFile::Codec::Utf8);
    ASSERT_TRUE(lang.existed());
    const int ids[] = {10,  91,  160, 300, 307, 313, 314, 315, 318, 319, 320, 330, 331,  478,  484,  485, 486,
                       488, 540, 541, 542, 543, 544, 567, 568, 569, 570, 688, 707, 7401, 7402, 7403, 671};
    for (int id : ids) {
        for (const char *code : {"ENG", "CHS"}) {
            const QString key = QStringLiteral("STRID_%1/LANG_%2").arg(id).arg(code);
            EXPECT_TRUE(lang.contains(key)) << key.toStdString();
        }
    }
}

TEST(PacketLossTexts, RatioOfPackagesReceived)
{
    // The ratio is printed with six decimals. When more packages arrive than are needed, as in
    // 3/2, it is printed as a plain "100%". A needed count of 0 gives the error text whatever was
    // received.
    const struct {
        int received, needed;
        const char *want;
    } rows[] = {
        {250, 255, "250/255 = 98.039216%"},
        {255, 255, "255/255 = 100.000000%"},
        {3, 2, "3/2 = 100%"},
        {0, 7, "0/7 = 0.000000%"},
        {0, 0, "Error!The packet num need is 0"},
        {5, 0, "Error!The packet num need is 0"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(PktLossRateText(r.received, r.needed).toStdString(), r.want);
    // The test time is 5000 ms plus 8 ms per package: 255 gives 5000 + 2040 = 7040, and 1 gives
    // 5008.
    EXPECT_EQ(PktLossTestTimeMs(255), 7040);
    EXPECT_EQ(PktLossTestTimeMs(1), 5008);
}

// The whole solution table is copied aside, cleared and given three buttons in its first row;
// TearDown copies the saved table back, so later tests see the table as it was before.
class Dialogs : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        m_solutions.reset(new SOLUTIONINFO[MAX_SOLUTION_NUM * MAX_SOLUTION_BUTTON_NUM]);
        std::memcpy(m_solutions.get(), g_stSolutionInfo, sizeof g_stSolutionInfo);
        std::memset(g_stSolutionInfo, 0, sizeof g_stSolutionInfo);
        // Solution 5: a key of the driver's own, one for both, one for the
        // application only.
        const int types[3] = {BUTTON_SERVERONLY, BUTTON_COMPOUND, BUTTON_APPONLY};
        for (int b = 0; b < 3; ++b)
            g_stSolutionInfo[0][b] = {5, 3, types[b], 0};
        // TearDown deletes the window and then sets the makers of four tool kinds back to null
        // before restoring the table.
        PageTools_Install();
        window = new QuorvaneComm();
    }
    void TearDown() override
    {
        delete window;
        for (ToolKind k : {ToolKind::LinearTest, ToolKind::HotKeyTest, ToolKind::SimulateHotkey, ToolKind::PktLossTest})
            SetToolMaker(k, nullptr);
        std::memcpy(g_stSolutionInfo, m_solutions.get(), sizeof g_stSolutionInfo);
        PageTest::TearDown();
    }
    // The qobject_cast gives null if the window holds no SimulateHotkey for that kind, which the
    // callers assert against.
    SimulateHotkey *openSimulate()
    {
        window->SimulateHotkeyDialog();
        return qobject_cast<SimulateHotkey *>(window->tool(ToolKind::SimulateHotkey));
    }
    QuorvaneComm *window = nullptr;
    std::unique_ptr<SOLUTIONINFO[]> m_solutions;
};

TEST_F(Dialogs, SimulatedKeyReachesTheApplicationOrSaysWhyNot)
{
    SimulateHotkey *dlg = openSimulate();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(dlg->isVisible());
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 1);
    // Row order matters: the first row runs before any attachApp call, and nothing detaches the
    // application later. Result 0 must show green text 488, and any other result red text 7403.
    const struct {
        const char *solution, *key;
        bool app;
        int result;
        bool sent;
    } rows[] = {
        {"5", "2", false, -1, false}, // no application to take it
        {"5", "2", true, 0, true},    {"5", "1", true, 0, true}, {"5", "3", true, -1, false}, // no such key
        {"77", "0", true, -1, false},                                                         // no such solution
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.solution << "/" << r.key << (r.app ? " app" : ""));
        if (r.app)
            h->attachApp();
        // Clearing the captured messages on every row makes the "sent" check see only this row's
        // send.
        h->app.clear();
        dlg->solutionEdit()->setText(QString::fromLatin1(r.solution));
        dlg->keyEdit()->setText(QString::fromLatin1(r.key));
        EXPECT_EQ(dlg->DealWithSend(), r.result);
        EXPECT_EQ(h->app.messages().empty(), !r.sent);
        const int textId = r.result == 0 ? 488 : 7403;
        EXPECT_EQ(dlg->statusLine()->text(),
                  r.result == 0 ? GetHtmlGreenText(GetLangStr(textId)) : GetHtmlRedText(GetLangStr(textId)));
        // Success and failure alike start the status timer, and its end clears the line.
        EXPECT_TRUE(dlg->statusTimer()->isActive());
        EXPECT_EQ(dlg->statusTimer()->interval(), SIMULATE_STATUS_MS);
    }
    // The display's end empties the line and both fields.
    dlg->ClearStatusText();
    EXPECT_TRUE(dlg->statusLine()->text().isEmpty());
    EXPECT_TRUE(dlg->solutionEdit()->text().isEmpty());

    // A field that is not a number: nothing sent, nothing shown.
    h->app.clear();
    dlg->solutionEdit()->setText(QStringLiteral("5"));
    dlg->keyEdit()->setText(QStringLiteral("3a"));
    EXPECT_EQ(dlg->DealWithSend(), -1);
    EXPECT_TRUE(h->app.messages().empty());
    EXPECT_TRUE(dlg->statusLine()->text().isEmpty());
    EXPECT_EQ(dlg->keyEdit()->text(), QStringLiteral("3a"));
}

TEST_F(Dialogs, EveryWayOutOfTheSimulatedKeysClearsTheToolFlag)
{
    // Each way out reopens the dialog through the window first, so every exit is checked starting
    // from the flag set to 1.
    const std::vector<std::pair<const char *, std::function<void(SimulateHotkey &)>>> ways = {
        {"quit button", [](SimulateHotkey &d) { d.quitButton()->click(); }},
        {"escape", [](SimulateHotkey &d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close request", [](SimulateHotkey &d) { d.close(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.first);
        SimulateHotkey *dlg = openSimulate();
        ASSERT_NE(dlg, nullptr);
        ASSERT_EQ(g_gui_bToolDlgOpen.load(), 1);
        way.second(*dlg);
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
    }
}

// Here the pipeline harness is dropped and the dongle port is pointed at the fake dongle's
// pseudo-terminal. g_nNeedConnect is 0 unless a test sets it.
class PacketLoss : public Dialogs {
protected:
    void SetUp() override
    {
        Dialogs::SetUp();
        // The dongle's thread and the wait for its end run on real time.
        h.reset();
        std::snprintf(g_com_szDongleComName, sizeof g_com_szDongleComName, "%s", dongle.slavePath().c_str());
        g_nNeedConnect = 0;
    }
    void TearDown() override
    {
        // TearDown waits up to 30 s for the dongle package test to end. If the dialog's close
        // started the scan again, the socket thread, scan and threads are stopped before the base
        // teardown runs.
        ASSERT_TRUE(DongleDataPkgTest_StopAndWait(30000));
        g_com_szDongleComName[0] = '\0';
        if (g_gui_nIsScanning.load() == 1) {
            EndSocketThread();
            DeviceScan_Stop();
            Threads_Stop();
            g_gui_nIsScanning = 0;
        }
        Dialogs::TearDown();
    }
    // The window's disconnect timer is stopped and its handler run at once, so boards are
    // disconnected before open() returns rather than when the timer fires.
    PktLossTestDlg *open()
    {
        window->PktLossTestDialog();
        auto *dlg = qobject_cast<PktLossTestDlg *>(window->tool(ToolKind::PktLossTest));
        if (dlg) {
            window->disconnectTimer()->stop();
            window->DealWithDisconnect();
        }
        return dlg;
    }
    FakeDongle dongle;
};

TEST_F(PacketLoss, CountsAreCheckedBeforeAnythingStarts)
{
    g_nTotalConnectNum = 2;
    PktLossTestDlg *dlg = open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(g_nTotalConnectNum.load(), 0) << "no board connects during the test";
    EXPECT_TRUE(dlg->startButton()->isEnabled());
    EXPECT_EQ(dlg->countEdit()->text(), QStringLiteral("255"));
    // An empty count gives a fixed English error rather than a language text. 256 and 9999 both
    // give red text 544, and the field starts at 255. No row may start the test or its timer.
    const struct {
        const char *text;
        QString want;
    } rows[] = {
        {"", QStringLiteral("Error!Packet Num is Empty!!")},
        {"256", GetHtmlRedText(GetLangStr(544))},
        {"9999", GetHtmlRedText(GetLangStr(544))},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        dlg->countEdit()->setText(QString::fromLatin1(r.text));
        dlg->DealWithStart();
        EXPECT_EQ(dlg->result()->text(), r.want);
        EXPECT_FALSE(dlg->isTesting());
        EXPECT_FALSE(dlg->testTimer()->isActive());
        EXPECT_TRUE(dlg->startButton()->isEnabled());
    }
    // The field itself takes no zero-only or signed count.
    int pos = 0;
    QString zero = QStringLiteral("000"), negative = QStringLiteral("-3");
    EXPECT_NE(dlg->countEdit()->validator()->validate(zero, pos), QValidator::Acceptable);
    EXPECT_NE(dlg->countEdit()->validator()->validate(negative, pos), QValidator::Acceptable);

    dlg->close();
    // Closing the dialog gives back the connect count of 2 that opening cleared.
    EXPECT_EQ(g_nTotalConnectNum.load(), 2) << "the allowed count comes back";
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
}

TEST_F(PacketLoss, DonglePackagesAreCountedAndTheCloseFreesThePort)
{
    g_nNeedConnect = 1;
    PktLossTestDlg *dlg = open();
    ASSERT_NE(dlg, nullptr);
    dlg->countEdit()->setText(QStringLiteral("4"));
    dlg->DealWithStart();
    EXPECT_TRUE(dlg->isTesting());
    EXPECT_FALSE(dlg->startButton()->isEnabled());
    // A count of 4 gives 4 × 8 + 5000 = 5032 ms for the test and a refresh every second.
    EXPECT_EQ(dlg->testTimer()->interval(), 4 * 8 + 5000);
    EXPECT_EQ(dlg->refreshTimer()->interval(), 1000);
    // The start timer is stopped and StartTest called directly, so the test runs now. The wait
    // ends once the fake dongle reports a nonzero count for 0x21.
    dlg->startTestTimer()->stop();
    dlg->StartTest();
    ASSERT_TRUE(EventsUntil([&] { return dongle.count(0x21) > 0; }));

    // Before the first package: nothing is needed yet.
    dlg->UpdatePktLossRate();
    EXPECT_EQ(dlg->result()->text(), QStringLiteral("Error!The packet num need is 0"));
    // Packages 0, 1 and 3 of 4 are sent, so package 2 is missing. The needed count becomes 4 once
    // they arrive, and the rate reads 3/4 = 75.000000%.
    for (int n : {0, 1, 3})
        dongle.send(FakeDongle::Package(n, 4));
    ASSERT_TRUE(EventsUntil([] { return g_com_nPkgTestNeed.load() == 4; }));
    dlg->UpdatePktLossRate();
    EXPECT_EQ(dlg->result()->text(), QStringLiteral("3/4 = 75.000000%"));

    // Closed while the test runs: the test ends and its thread is gone
    // before the scan comes back.
    dlg->close();
    EXPECT_FALSE(dlg->isTesting());
    EXPECT_EQ(g_com_nPkgTestTotal.load(), 0);
    EXPECT_FALSE(dlg->refreshTimer()->isActive());
    EXPECT_FALSE(dlg->testTimer()->isActive());
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
    EXPECT_EQ(g_gui_nIsScanning.load(), 1);
}

TEST_F(PacketLoss, TestTimeRunsOutAndStartComesBack)
{
    PktLossTestDlg *dlg = open();
    ASSERT_NE(dlg, nullptr);
    // The port name is emptied after opening, so the started test finds no port. The total falls
    // to 0, and EndTest is called instead of waiting out the 5008 ms timer.
    g_com_szDongleComName[0] = '\0'; // the test starts and finds no port
    dlg->countEdit()->setText(QStringLiteral("1"));
    dlg->DealWithStart();
    EXPECT_EQ(dlg->testTimer()->interval(), 5008);
    dlg->startTestTimer()->stop();
    dlg->StartTest();
    ASSERT_TRUE(EventsUntil([] { return g_com_nPkgTestTotal.load() == 0; }));
    dlg->EndTest();
    EXPECT_FALSE(dlg->isTesting());
    EXPECT_TRUE(dlg->startButton()->isEnabled());
    EXPECT_FALSE(dlg->refreshTimer()->isActive());
    // Escape hides the dialog and clears the tool flag.
    QTest::keyClick(dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
}

// Opening the console does not set the tool flag. Its size is fixed: at least 813 wide, exactly
// 613 high, with maximum equal to minimum.
TEST_F(Dialogs, SerialConsoleIsAFormThatOnlyCloses)
{
    window->ComDiagnose();
    Diagnose *dlg = CurrentComDiagnose();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0) << "the console takes no turn among the tools";
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Com Diagnose"));
    EXPECT_EQ(dlg->objectName(), QStringLiteral("Dialog"));
    // The form's size is the least: the window widens where a row's texts
    // need more room here, and keeps one size.
    EXPECT_GE(dlg->minimumSize().width(), 813);
    EXPECT_EQ(dlg->minimumSize().height(), 613);
    EXPECT_EQ(dlg->maximumSize(), dlg->minimumSize());
    // Each row fixes a button's object name, its text and its geometry within the form.
    const struct {
        const char *name, *text;
        QRect geometry;
    } rows[] = {
        {"pushButton", "Open Com", {690, 50, 111, 27}},
        {"pushButton_8", "Handshake VideoController", {550, 330, 251, 27}},
        {"pushButton_19", "Exit", {690, 580, 111, 27}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        auto *b = dlg->findChild<QPushButton *>(QString::fromLatin1(r.name));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), QString::fromLatin1(r.text));
        EXPECT_EQ(b->geometry(), r.geometry);
    }
    EXPECT_EQ(dlg->findChild<QTextEdit *>(QStringLiteral("textEdit_3"))->geometry(), QRect(10, 170, 541, 441));
    // The first button leaves the console visible, while pushButton_19 hides it.
    dlg->pushButton->click(); // no behaviour of its own
    EXPECT_TRUE(dlg->isVisible());
    dlg->pushButton_19->click();
    EXPECT_FALSE(dlg->isVisible());
    // Opening the console again shows the same object rather than a new one.
    window->ComDiagnose();
    EXPECT_EQ(CurrentComDiagnose(), dlg) << "shown again, not made again";
    EXPECT_TRUE(dlg->isVisible());
    dlg->close();
}

} // namespace
