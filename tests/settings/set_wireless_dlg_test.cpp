// The wireless pairing dialog and the signal test it opens, against the
// pseudo-terminal dongle: the rows of both module generations, binding one
// board and several, the refusals, every way of closing (the port goes back
// and the scan runs again), and the bar colours of the signal chart.
#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#include "app/gui_globals.h"
#include "app/main_window.h"
#include "app/start_stop.h"
#include "app/tool_opener.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/ir_board_fixture.h"
#include "boardcomm/wireless_dongle.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "settings/set_wireless_dlg.h"
#include "settings/settings_tools.h"
#include "support/clock_pusher.h"
#include "support/events_until.h"
#include "support/fake_dongle.h"
#include "support/recording_message_boxes.h"
#include "support/temp_folders.h"
#include "tools/dongle_signal_test.h"
#include "touch/socket_server.h"

namespace tavimo::test {
namespace {

FakeDongle::Node MakeNode(int n, int id, const std::string &name)
{
    FakeDongle::Node node;
    node.ieee = {0x00, 0x12, 0x4B, 0x00, 0x00, 0x00, 0x00, static_cast<uint8_t>(n)};
    node.id = id;
    node.name = name;
    node.type = static_cast<uint8_t>(0x40 + n);
    return node;
}

class Pairing : public IrBoardTest {
protected:
    void SetUp() override
    {
        IrBoardTest::SetUp();
        const std::string cfg = folders.useConfigFolder();
        ASSERT_TRUE(CopyDirTree(folders.programConfig(), cfg, true));
        g_strLangCode = QStringLiteral("ENG");
        g_gui_bToolDlgOpen = 0;
        g_nNeedConnect = 0;
        SetSocketServerEndpoint("127.0.0.1", 0);
    }
    void TearDown() override
    {
        dlg.reset();
        EndSocketThread();
        DeviceScan_Stop();
        g_cWireless.QuitSet();
        g_cWireless.ClearDongle();
        g_gui_nIsScanning = 0;
        g_gui_bToolDlgOpen = 0;
        g_nNeedConnect = needConnect;
        g_strLangCode = lang;
        IrBoardTest::TearDown();
    }
    // A new dongle in place of the test's last one. The fixture holds it, so
    // that the clock pusher, which asks it whether it is quiet, stops before
    // it goes, however the test ends.
    FakeDongle &Dongle(const FakeDongle::Config &config)
    {
        push.reset();
        dongle = std::make_unique<FakeDongle>(config);
        return *dongle;
    }
    // The dongle as COM 33, found, and the dialog opened as the tray does it:
    // shown, then the port taken and the rows built.
    void Open(FakeDongle &fake)
    {
        Plug(fake);
        push = std::make_unique<ClockPusher>(h.clock, [&fake] { return fake.quiet(); });
        ASSERT_TRUE(Probe());
        Reopen();
    }
    // The dongle's line as ttyUSB0 (COM 33); a line of an earlier dongle
    // in the same test goes first, or the port would lead to its closed line.
    void Plug(const FakeDongle &fake)
    {
        sys.addTty("ttyUSB0", "cp210x", 0x10c4, 0xea60, "bridge", 1);
        ::unlink((sys.devRoot() + "/ttyUSB0").c_str());
        sys.linkDevice("ttyUSB0", fake.slavePath());
    }
    // The scan probes the port again at its next pass when a busy machine
    // let the dongle's answer miss the read window; so does the test.
    static bool Probe()
    {
        for (int attempt = 0; attempt < 3; ++attempt)
            if (g_cWireless.CheckIfSupportRF(33) == 1)
                return true;
        return false;
    }
    // A new dialog on the dongle already found, as the tray opens it again.
    void Reopen()
    {
        dlg = std::make_unique<SetWirelessDlg>();
        g_gui_bToolDlgOpen = 1;
        dlg->show();
        ASSERT_EQ(g_cWireless.StartSet(), 0);
        dlg->ShowInitialNodeInfo();
    }
    // The bind as the bind button runs it, without its 100 ms timer.
    void Bind()
    {
        dlg->StartBindTimer();
        dlg->DealWithBind();
    }
    static FakeDongle::Config Config(bool oldModule, std::vector<FakeDongle::Node> nodes)
    {
        FakeDongle::Config c;
        c.oldModule = oldModule;
        c.nodes = std::move(nodes);
        return c;
    }
    static bool Bound(const FakeDongle &fake, int n, const std::string &name)
    {
        for (const auto &node : fake.nodes())
            if (node.ieee[7] == n)
                return node.id != 0 && node.name == name;
        return false;
    }

    TempFolders folders{true};
    RecordingMessageBoxes boxes;
    std::unique_ptr<SetWirelessDlg> dlg;
    std::unique_ptr<FakeDongle> dongle;
    // Declared after the dongle: destroyed first.
    std::unique_ptr<ClockPusher> push;

private:
    int needConnect = g_nNeedConnect;
    QString lang = g_strLangCode;
};

TEST_F(Pairing, RowsShowBoundThenHeardBoards)
{
    for (bool oldModule : {true, false}) {
        SCOPED_TRACE(oldModule ? "old module" : "new module");
        FakeDongle &fake = Dongle(Config(oldModule, {MakeNode(1, 1, "alpha"), MakeNode(2, 0, ""), MakeNode(3, 0, "")}));
        Open(fake);
        ASSERT_EQ(dlg->totalCount(), 3);
        EXPECT_EQ(dlg->activeCount(), 1);
        EXPECT_EQ(dlg->rowButton(0)->text(), QStringLiteral("00 12 4B 00 00 00 00 01 , alpha"));
        EXPECT_TRUE(dlg->rowButton(0)->isChecked());
        EXPECT_TRUE(dlg->rowEdit(0)->isEnabled());
        EXPECT_EQ(dlg->rowEdit(0)->text(), QStringLiteral("alpha"));
        for (int r : {1, 2}) {
            EXPECT_FALSE(dlg->rowButton(r)->isChecked()) << r;
            EXPECT_FALSE(dlg->rowEdit(r)->isEnabled()) << r;
        }
        // The newer module binds several boards: check boxes; the older one radio buttons.
        EXPECT_EQ(qobject_cast<QCheckBox *>(dlg->rowButton(0)) != nullptr, !oldModule);
        EXPECT_EQ(qobject_cast<QRadioButton *>(dlg->rowButton(0)) != nullptr, oldModule);
        EXPECT_TRUE(dlg->bindButton()->isEnabled());
        EXPECT_TRUE(dlg->searchButton()->isEnabled());
        dlg->close();
        dlg.reset();
        push.reset();
        g_cWireless.ClearDongle();
    }
}

TEST_F(Pairing, BindOneInPlaceOfTheBoundBoard)
{
    FakeDongle &fake = Dongle(Config(true, {MakeNode(1, 1, "alpha"), MakeNode(2, 0, ""), MakeNode(3, 0, "")}));
    Open(fake);
    QTest::mouseClick(dlg->rowButton(1), Qt::LeftButton);
    EXPECT_FALSE(dlg->rowButton(0)->isChecked()) << "radio buttons: one checked";
    EXPECT_TRUE(dlg->rowEdit(1)->isEnabled());
    EXPECT_FALSE(dlg->rowEdit(0)->isEnabled());
    dlg->rowEdit(1)->setText(QStringLiteral("beta"));
    Bind();
    EXPECT_TRUE(dlg->statusLabel()->text().contains(QStringLiteral("Binding succeeded")));
    EXPECT_FALSE(Bound(fake, 1, "alpha"));
    EXPECT_TRUE(Bound(fake, 2, "beta"));
    // A second later the list is rebuilt from the dongle.
    dlg->DealWithRemoveBrd();
    EXPECT_EQ(dlg->totalCount(), 0);
    dlg->UpdateNodeList();
    ASSERT_GE(dlg->totalCount(), 1);
    EXPECT_EQ(dlg->activeCount(), 1);
    EXPECT_TRUE(dlg->rowButton(0)->text().endsWith(QStringLiteral(", beta")));
}

TEST_F(Pairing, NewModuleBindsSeveralAndRenames)
{
    FakeDongle &fake = Dongle(Config(false, {MakeNode(1, 1, "alpha"), MakeNode(2, 0, ""), MakeNode(3, 0, "")}));
    Open(fake);
    QTest::mouseClick(dlg->rowButton(1), Qt::LeftButton);
    QTest::mouseClick(dlg->rowButton(2), Qt::LeftButton);
    EXPECT_TRUE(dlg->rowButton(0)->isChecked());
    dlg->rowEdit(0)->setText(QStringLiteral("alpha2"));
    dlg->rowEdit(1)->setText(QStringLiteral("beta"));
    dlg->rowEdit(2)->setText(QStringLiteral("gamma"));
    Bind();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(dlg->statusLabel()->text().contains(QStringLiteral("Binding succeeded")));
    EXPECT_TRUE(Bound(fake, 1, "alpha2"));
    EXPECT_TRUE(Bound(fake, 2, "beta"));
    EXPECT_TRUE(Bound(fake, 3, "gamma"));
}

TEST_F(Pairing, RefusalsAndAFailedBind)
{
    {
        // Nothing bound and nothing chosen: the warning, nothing sent.
        FakeDongle &fake = Dongle(Config(true, {MakeNode(2, 0, "")}));
        Open(fake);
        const size_t before = fake.requests().size();
        Bind();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("choose a board")));
        EXPECT_EQ(fake.requests().size(), before);
        EXPECT_TRUE(dlg->bindButton()->isEnabled());
        dlg->close();
        dlg.reset();
        push.reset();
        g_cWireless.ClearDongle();
    }
    {
        // The dongle refuses: red text, the row's description emptied.
        FakeDongle &fake = Dongle(Config(false, {MakeNode(2, 0, "")}));
        Open(fake);
        fake.setConfirm(false);
        QTest::mouseClick(dlg->rowButton(0), Qt::LeftButton);
        dlg->rowEdit(0)->setText(QStringLiteral("beta"));
        Bind();
        EXPECT_TRUE(dlg->statusLabel()->text().contains(QStringLiteral("Binding failed")));
        EXPECT_TRUE(dlg->rowEdit(0)->text().isEmpty());
        EXPECT_TRUE(dlg->bindButton()->isEnabled());
    }
}

TEST_F(Pairing, EveryCloseGivesThePortBackAndRestartsTheScan)
{
    g_nNeedConnect = 1;
    const std::vector<std::pair<const char *, std::function<void(SetWirelessDlg *)>>> ways = {
        {"close button", [](SetWirelessDlg *d) { d->closeButton()->click(); }},
        {"Esc", [](SetWirelessDlg *d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"window close", [](SetWirelessDlg *d) { d->close(); }},
        {"reject", [](SetWirelessDlg *d) { d->reject(); }},
    };
    FakeDongle &fake = Dongle(Config(false, {MakeNode(1, 1, "alpha")}));
    Open(fake);
    for (const auto &way : ways) {
        SCOPED_TRACE(way.first);
        if (!dlg)
            Reopen();
        DeviceScan_Stop();
        g_gui_nIsScanning = 0;
        ASSERT_NE(g_cWireless.m_hCom, nullptr);
        way.second(dlg.get());
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(g_cWireless.m_hCom, nullptr) << "the dongle's port is still held";
        EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
        EXPECT_EQ(g_gui_nIsScanning.load(), 1);
        EXPECT_EQ(g_com_nDeviceScanState.load(), 1);
        // Closing is cancelling: nothing was bound or unbound.
        EXPECT_EQ(fake.count(0x05), 0);
        EXPECT_EQ(fake.count(0x07), 0);
        EndSocketThread();
        DeviceScan_Stop();
        dlg.reset();
    }
}

TEST_F(Pairing, SignalTestShowsTheDonglesLevels)
{
    for (auto &v : g_acDongleSignalValue)
        v.store(0);
    FakeDongle &fake = Dongle(Config(false, {MakeNode(1, 1, "alpha")}));
    Open(fake);
    dlg->DealWithDongleSignal();
    DongleSignalTest *test = dlg->signalTest();
    ASSERT_NE(test, nullptr);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(test->isVisible());
    ASSERT_TRUE(WaitFor([&] { return fake.signalRunning(); }));

    // Channel byte 13 is channel 3 in use; the dongle sends 255 less the level.
    std::vector<uint8_t> level(16, 0);
    level[0] = 151; // channel 1: yellow
    level[1] = 150; // channel 2: red
    level[2] = 20;  // channel 3: in use, green
    level[3] = 255; // channel 4: yellow to the top row
    std::vector<uint8_t> raw;
    for (uint8_t l : level)
        raw.push_back(static_cast<uint8_t>(255 - l));
    fake.send(FakeDongle::SignalFrame(13, raw));
    ASSERT_TRUE(WaitFor([] { return g_acDongleSignalValue[0].load() == 3 && g_acDongleSignalValue[4].load() == 255; }));

    const QImage shot = test->chart()->grab().toImage();
    const QRect img = test->chart()->imageRect();
    auto at = [&](int bar, int row) { return QColor(shot.pixel(img.x() + 30 * bar + 10, img.y() + row)); };
    struct Case {
        int bar;
        int row;
        QColor colour;
    } cases[] = {
        {0, 299, Qt::yellow},
        {1, 299, Qt::red},
        {2, 299, Qt::green},
        {3, 0, Qt::yellow},
        {0, SignalBarTop(151) - 2, QColor(128, 128, 128)},
        {5, 290, QColor(128, 128, 128)}, // level 0: no bar
    };
    for (const Case &c : cases)
        EXPECT_EQ(at(c.bar, c.row), c.colour) << "bar " << c.bar << " row " << c.row;
    // The triangle under the channel in use, below its number as the font
    // draws it.
    bool triangle = false;
    for (int row = img.bottom() + 1; row < shot.height() && !triangle; ++row)
        triangle = QColor(shot.pixel(30 * 2 + 30, row)) == QColor(Qt::green);
    EXPECT_TRUE(triangle);

    // Closing the test stops the detection and brings pairing back.
    test->close();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(WaitFor([&] { return !fake.signalRunning(); }));
}

// The tray's entry: the dialog shows, a moment later the main window takes
// the dongle's port and the rows appear; closing gives the port back.
TEST_F(Pairing, TheTrayOpensPairing)
{
    FakeDongle &fake = Dongle(Config(false, {MakeNode(1, 1, "alpha"), MakeNode(2, 0, "")}));
    Plug(fake);
    push = std::make_unique<ClockPusher>(h.clock, [&fake] { return fake.quiet(); });
    ASSERT_TRUE(Probe());
    SettingsTools_Install();
    auto window = std::make_unique<MainWindow>();
    window->SetWirelessDialog();
    auto *pairing = qobject_cast<SetWirelessDlg *>(window->tool(ToolKind::SetWireless));
    ASSERT_NE(pairing, nullptr);
    EXPECT_TRUE(pairing->isVisible());
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 1);
    EventsUntil([&] { return pairing->totalCount() != 0; });
    EXPECT_EQ(pairing->totalCount(), 2);
    EXPECT_NE(g_cWireless.m_hCom, nullptr);
    QTest::keyClick(pairing, Qt::Key_Escape);
    EXPECT_EQ(g_cWireless.m_hCom, nullptr);
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
    for (ToolKind k : {ToolKind::SetConfig, ToolKind::SetAP, ToolKind::SetWireless, ToolKind::CapSensitivity})
        SetToolMaker(k, nullptr);
}

TEST(SignalChart, BarColoursAndHeights)
{
    EXPECT_EQ(SignalBarColour(2, 151, 0), QColor(Qt::yellow));
    EXPECT_EQ(SignalBarColour(2, 150, 0), QColor(Qt::red));
    EXPECT_EQ(SignalBarColour(2, 0, 3), QColor(Qt::green));
    EXPECT_EQ(SignalBarColour(2, 255, 4), QColor(Qt::yellow));
    EXPECT_EQ(SignalBarTop(255), 0);
    EXPECT_EQ(SignalBarTop(200), 65);
    EXPECT_EQ(SignalBarTop(0), 300);
}

} // namespace
} // namespace tavimo::test
