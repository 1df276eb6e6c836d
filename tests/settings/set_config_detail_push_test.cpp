// What the configuration editor's OK pushes out beyond serverconfig.dat: the
// TUIO server stopped and started on the stored target, the pressure
// threshold handed to the pressure boards, the access-point record filled
// from the access point or from the file, and the tray menu rebuilt from the
// new flags. Each through a click on OK.
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <cstring>
#include <functional>
#include <memory>

#include "app/gui_globals.h"
#include "app/quorvane_comm.h"
#include "app/tray_menu.h"
#include "boardcomm/ap_link.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/pool_slots.h"
#include "foundation/board_records.h"
#include "foundation/ms_clock.h"
#include "foundation/password_codec.h"
#include "qtuio/qtuio_server.h"
#include "qtuio/tuio_touch.h"
#include "settings/editor_fixture.h"
#include "support/fake_access_point.h"
#include "support/fake_clock.h"
#include "support/fake_display.h"
#include "support/tuio_receiver.h"

using namespace tavimo::test;

namespace {

class EditorPush : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        FreeAllPoolSlots();
    }
    void TearDown() override
    {
        FreeAllPoolSlots();
        EditorTest::TearDown();
    }
    static void Ok(SetConfigDetail *w) { Find<QPushButton>(w, "okBtn")->click(); }

    // The save's one-second wait for the boards runs on this clock.
    FakeClock clock;
};

// A touch for the running server to send.
void Touch(FakeClock &clock, float x)
{
    clock.advance(10);
    TUIOTOUCHREPORT r;
    TUIO_ClearReport(&r);
    TUIO_AddContact(&r, 1, x, 0.5f);
    g_cTuioServer.updateTouchPoints(r.astPoint, r.nCount);
}

// True when the next cursor bundle on rx carries one contact at x.
bool Framed(TuioReceiver &rx, float x)
{
    auto b = rx.next("/tuio/2Dcur");
    return b && b->error.empty() && b->sets.size() == 1 && b->sets[0].x == x;
}

TEST_F(EditorPush, OkStopsTheTuioServerAndStartsItOnTheStoredTarget)
{
    enum { kNone, kFirst, kSecond };
    struct Case {
        const char *name;
        int row;      // tuioUseComboBox after the edit
        bool newPort; // the port field names the second receiver
        int to;       // where touches go afterwards
    } cases[] = {
        {"unchanged, enabled", 1, false, kFirst}, // restarted on the same target
        {"new port", 1, true, kSecond},
        {"switched off", 0, false, kNone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TuioReceiver first, second;
        Write(
            {{"TUIO/enabletuio", "1"}, {"TUIO/IP", "127.0.0.1"}, {"TUIO/port", std::to_string(first.port()).c_str()}});
        LoadUserFile();
        ASSERT_EQ(TUIO_Start(g_szTUIOIP, g_nTUIOPort), 0); // as start-up does
        ASSERT_EQ(first.skip(2), 2);                       // the new sender's announcement

        auto w = Open();
        Find<QComboBox>(w.get(), "tuioUseComboBox")->setCurrentIndex(c.row);
        if (c.newPort)
            Find<QLineEdit>(w.get(), "tuioPortLineEdit")->setText(QString::number(second.port()));
        Ok(w.get());

        // The old sender said goodbye: an empty cursor set.
        auto stopped = first.next("/tuio/2Dcur");
        ASSERT_TRUE(stopped);
        EXPECT_EQ(stopped->fseq, -1);
        EXPECT_TRUE(stopped->alive.empty());
        EXPECT_EQ(first.skip(1), 1); // the empty object set
        EXPECT_EQ(g_cTuioServer.isStarted(), c.row == 1);
        TuioReceiver &live = c.to == kSecond ? second : first;
        TuioReceiver &idle = c.to == kSecond ? first : second;
        if (c.to != kNone) {
            EXPECT_EQ(live.skip(2), 2); // the started server's announcement
        }
        Touch(clock, 0.25f);
        if (c.to != kNone) {
            EXPECT_TRUE(Framed(live, 0.25f));
        } else {
            EXPECT_TRUE(live.quiet());
        }
        EXPECT_TRUE(idle.quiet());
        EXPECT_EQ(g_nEnableTUIO, c.row);
        TUIO_Stop();
    }
}

TEST_F(EditorPush, OkHandsAChangedPressureThresholdToThePressureBoards)
{
    struct Case {
        const char *name;
        int boardType;
        int threshold; // the slider's position at OK
        bool request;  // the reader threads are asked to send it
        int waitedMs;  // the save's wait for them
    } cases[] = {
        {"pressure board, changed", BOARD_TYPE_EM_PRESSURE, 1700, true, 1000},
        {"pressure board, unchanged", BOARD_TYPE_EM_PRESSURE, 900, false, 0},
        {"no pressure board, changed", BOARD_TYPE_EM, 1700, false, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FreeAllPoolSlots();
        CONNECTINFO rec{};
        rec.comNo = 1;
        rec.boardType = c.boardType;
        PutInPool(0, rec);
        g_nTotalConnectNum = 1;
        g_com_nPSThreshold = 900; // the one the boards hold
        g_com_nPSThresholdRequest = 0;

        auto w = Open();
        Find<QSlider>(w.get(), "psThresholdSlider")->setValue(c.threshold);
        const int64_t before = GetTickMs();
        Ok(w.get());
        EXPECT_EQ(g_nPSThreshold, c.threshold);
        EXPECT_EQ(g_com_nPSThreshold.load(), c.threshold);
        EXPECT_EQ(g_com_nPSThresholdRequest.load(), c.request ? 1 : 0);
        EXPECT_EQ(GetTickMs() - before, c.waitedMs);
        EXPECT_EQ(FileValue("PSPARAM/threshold"), QString::number(c.threshold));
    }
    g_com_nPSThresholdRequest = 0;
}

TEST_F(EditorPush, OkFillsTheAccessPointRecordByTheChosenRow)
{
    FakeAccessPoint ap;
    ASSERT_TRUE(ap.ok());
    ap.setValue(AP_PARAM_SSID, "ApNet");
    ap.setValue(AP_PARAM_PWD, "appass123");
    const APSYSTEM savedSystem = AP_GetSystem();
    AP_SetSystem(ap.gatewaySystem(folders.root() + "/ap"));
    char stored[300] = {};
    ASSERT_TRUE(ScramblePassword("hallpass9", stored, sizeof stored));
    Write({{"AP/IP", "192.168.30.4"}, {"AP/ssid", "HallNet"}, {"AP/pwd", stored}});

    struct Case {
        int row;
        const char *ssid, *pwd; // the record's network afterwards
        const char *localip;    // nullptr: whatever the access point's network gives
        int apReads;            // reads of the access point at OK
    } cases[] = {
        {0, "Before", "beforepw1", "10.1.1.1", 0},
        {1, "ApNet", "appass123", nullptr, 1},
        {2, "HallNet", "hallpass9", "192.168.30.4", 0}, // the stored password decoded
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        APINFO before{};
        std::strcpy(before.localip, "10.1.1.1");
        std::strcpy(before.ssid, "Before");
        std::strcpy(before.pwd, "beforepw1");
        std::strcpy(before.ndef, "tag");
        std::strcpy(before.ssid_5G, "Fast5");
        APInfo_Set(before);
        auto w = Open();
        Find<QComboBox>(w.get(), "apSettingBox")->setCurrentIndex(c.row);
        const size_t gets = ap.gets().size();
        Ok(w.get());
        EXPECT_EQ(g_nIsAPNFC, c.row);
        EXPECT_EQ(ap.gets().size() > gets, c.apReads > 0);
        const APINFO now = APInfo_Get();
        EXPECT_STREQ(now.ssid, c.ssid);
        EXPECT_STREQ(now.pwd, c.pwd);
        if (c.localip) {
            EXPECT_STREQ(now.localip, c.localip);
        }
        // The rest of the record is not the editor's.
        EXPECT_STREQ(now.ndef, "tag");
        EXPECT_STREQ(now.ssid_5G, "Fast5");
    }
    EXPECT_NE(FileValue("AP/pwd"), QStringLiteral("hallpass9")) << "the file keeps the encoded form";
    AP_SetSystem(savedSystem);
    APInfo_Set(APINFO{});
}

TEST_F(EditorPush, OkRebuildsTheTrayMenuFromTheNewFlags)
{
    FakeDisplay display{{{0, 0, 1920, 1080}}};
    auto window = std::make_unique<QuorvaneComm>();
    g_gui_pMainWindow = window.get();
    CONNECTINFO rec{};
    rec.comNo = 601;
    rec.boardType = BOARD_TYPE_IR;
    PutInPool(0, rec);
    window->SetQicon();
    auto inMenu = [&](TrayAction a) { return window->trayMenu()->actions().contains(window->action(a)); };

    const struct {
        const char *box;
        TrayAction action;
    } flags[] = {
        {"noDriverCalibrateCheckBox", TrayAction::DealWithNoDriverCalibrate},
        {"shortcurTestCheckBox", TrayAction::HotKeytest},
        {"simulationShortcutCheckBox", TrayAction::SimulateHotkeyDialog},
        {"linearTestCheckBox", TrayAction::LinearTestDialog},
    };
    for (bool on : {true, false}) {
        auto w = Open();
        for (const auto &f : flags)
            Find<QAbstractButton>(w.get(), f.box)->setChecked(on);
        for (const auto &f : flags)
            EXPECT_NE(inMenu(f.action), on) << f.box << ": the menu waits for the save";
        Ok(w.get());
        for (const auto &f : flags)
            EXPECT_EQ(inMenu(f.action), on) << f.box;
    }
    g_gui_pMainWindow = nullptr;
}

} // namespace
