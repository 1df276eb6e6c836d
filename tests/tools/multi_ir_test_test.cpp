// The frame test window: its rules (buttons per link state, the model of a
// sub-type), its start, stop and close against a fake test service, and a
// close during a real test on a fake frame.
#include "tools/multi_ir_test.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/gui_globals.h"
#include "boardcomm/hid_connect.h"
#include "boardcomm/hid_test_fixture.h"
#include "boardcomm/irmult_bulk_fixture.h"
#include "foundation/config_globals.h"
#include "foundation/lang_text.h"
#include "frame_fixture.h"
#include "support/board_catalogue.h"
#include "support/events_until.h"
#include "support/fake_clock.h"
#include "support/fake_hid_board.h"
#include "support/pcb_examples.h"
#include "tools/multi_ir_img_widget.h"
#include "tools/set_light_open_close_time.h"
#include "tools/tube_grids.h"
#include "touch/irengine/base_info.h"
#include "touch/irengine/pcb_design.h"
#include "touch/service_modes.h"

using namespace tavimo::test;

namespace {

// ButtonsForLink returns whether the layout changes for a link state and a running flag. With link
// 0, only start and drawLine are enabled, whether or not the test runs. With link 1 and a running
// test, everything but start and drawLine is enabled. With link 1 and no test, only start is
// enabled. Link 2 and link -1 report no change. In each case row, the braces list the buttons in
// the struct's own order.
TEST(FrameTestRules, ButtonsFollowTheLinkAndTheTest)
{
    const struct {
        int link;
        bool running;
        bool changes;
        FrameTestButtons b;
    } cases[] = {
        {0, true, true, {true, false, false, false, false, false, true}},
        {0, false, true, {true, false, false, false, false, false, true}},
        {1, true, true, {false, true, true, true, true, true, false}},
        {1, false, true, {true, false, false, false, false, false, false}},
        {2, true, false, {}},
        {-1, false, false, {}},
    };
    for (const auto &c : cases) {
        FrameTestButtons b;
        // stop is preset to true as a marker: a call reporting no change must leave it so.
        b.stop = true; // untouched when nothing changes
        ASSERT_EQ(ButtonsForLink(c.link, c.running, &b), c.changes) << c.link;
        if (!c.changes) {
            EXPECT_TRUE(b.stop);
            continue;
        }
        EXPECT_EQ(b.start, c.b.start) << c.link << c.running;
        EXPECT_EQ(b.stop, c.b.stop) << c.link << c.running;
        EXPECT_EQ(b.save, c.b.save) << c.link << c.running;
        EXPECT_EQ(b.detail, c.b.detail) << c.link << c.running;
        EXPECT_EQ(b.sendInfo, c.b.sendInfo) << c.link << c.running;
        EXPECT_EQ(b.lightTime, c.b.lightTime) << c.link << c.running;
        EXPECT_EQ(b.drawLine, c.b.drawLine) << c.link << c.running;
    }
}

// ModelForSubType looks at the first count models only and returns the index of the last one whose
// supportlist holds the sub-type exactly. So "B" gives 2 when all three models count but 0 when
// only two do. The match is case-sensitive ("b" is not found), and -1 means no model supports the
// sub-type.
TEST(FrameTestRules, TheLastModelSupportingTheSubTypeWins)
{
    MULTIIRINFO models[3] = {};
    models[0].supportlist = QStringList{"A", "B"};
    models[1].supportlist = QStringList{"C"};
    models[2].supportlist = QStringList{"B", ""};
    EXPECT_EQ(ModelForSubType(models, 3, "B"), 2);
    EXPECT_EQ(ModelForSubType(models, 3, "A"), 0);
    EXPECT_EQ(ModelForSubType(models, 3, "b"), -1);
    EXPECT_EQ(ModelForSubType(models, 2, "B"), 0);
    EXPECT_EQ(ModelForSubType(models, 3, "Z"), -1);
}

// FrameFromDesign keeps the sub-type and mirroring of the base it is given and fills the rest from
// the design. Senders are numbered round the frame: bottom, right, top, then left. Bottom and top
// each hold tbsndnum senders and right and left each hold rlsndnum. With b = 10 and r = 6, bottom
// runs 0 to 9, right starts at 10, top at 16 and left at 26, ending at sndNum - 1.
TEST(FrameTestRules, ADesignDescribesTheFrameSideBySide)
{
    pcbtest::RegisterExamplePcb();
    auto cat = std::make_unique<CPCBDesign>();
    cat->AddDesign("EX200X120", *pcbtest::ExampleDesign(0, 0));
    auto d = std::make_unique<PCBDESIGNINFO>();
    // GetParam returns 1 when the catalogue holds the named design.
    ASSERT_EQ(cat->GetParam("EX200X120", d.get()), 1);
    // At least one receiver, so the per-receiver loop below checks something.
    ASSERT_GT(d->rcvNum, 0);
    MULTIIRINFO base{};
    std::strcpy(base.acSubType, "KEPT");
    base.nMirroring = 3;
    const MULTIIRINFO m = FrameFromDesign(*d, base);
    EXPECT_STREQ(m.acSubType, "KEPT");
    EXPECT_EQ(m.nMirroring, 3);
    EXPECT_EQ(m.nTotalRecvNum, d->rcvNum);
    EXPECT_EQ(m.nTotalSendNum, d->sndNum);
    const int b = d->tbsndnum, r = d->rlsndnum;
    EXPECT_EQ(m.sideEnd[MULTIIR_BOTTOM], b - 1);
    EXPECT_EQ(m.sideStart[MULTIIR_RIGHT], b);
    EXPECT_EQ(m.sideStart[MULTIIR_TOP], b + r);
    EXPECT_EQ(m.sideStart[MULTIIR_LEFT], 2 * b + r);
    EXPECT_EQ(m.sideEnd[MULTIIR_LEFT], d->sndNum - 1);
    EXPECT_EQ(m.sideRecvNum[MULTIIR_TOP], d->tbrcvnum);
    EXPECT_EQ(m.sidePcbNum[MULTIIR_LEFT], d->rlpcbnum);
    int half = 0;
    for (int i = 0; i < d->rcvNum; ++i) {
        EXPECT_EQ(m.startid[i], d->rcvInfo[i].minSnd);
        EXPECT_EQ(m.endid[i], d->rcvInfo[i].maxSnd);
        EXPECT_EQ(m.nSendNum[i], d->rcvInfo[i].sndCount);
        // The half count sums sndCount over the first rcvNum / 2 receivers, with integer halving.
        if (i < d->rcvNum / 2)
            half += d->rcvInfo[i].sndCount;
    }
    EXPECT_EQ(m.nHalfRcvSndNum, half);
    EXPECT_EQ(m.pcbStart[MULTIIR_BOTTOM][0], d->pcbInfo[0].firstSnd);
    // The right side's first board follows the tbpcbnum boards of the bottom, so it is
    // pcbInfo[tbpcbnum].
    EXPECT_EQ(m.pcbEnd[MULTIIR_RIGHT][0], d->pcbInfo[d->tbpcbnum].lastSnd);
}

// What the window asked of the board layer, in order.
struct FakeService {
    // startResult is returned by start, so a test can make the start fail.
    int startResult = 0;
    // reply is copied into the window's device info on every start.
    IRMULTDEVINFO reply{};
    // link is returned by linkStatus, which the window reads in SetConnectStatus.
    int link = 1;
    // The stopped test's threads still hold the frame.
    bool held = false;
    // Each call is recorded in order as "start <interval>", "stop", "line" or "scan".
    std::vector<std::string> calls;
    // Every callback captures this, so a FakeService must outlive the window it is given to. In
    // the loops, each service is declared before its window for that reason.
    FrameTestService service()
    {
        FrameTestService s;
        s.start = [this](int interval, IRMULTDEVINFO *info) {
            calls.push_back("start " + std::to_string(interval));
            *info = reply;
            return startResult;
        };
        s.stop = [this] {
            calls.push_back("stop");
            return 0;
        };
        // stopStatus reports 1 while held. After a stop, the window keeps waiting until this reads
        // 0.
        s.stopStatus = [this] { return held ? 1 : 0; };
        s.linkStatus = [this] { return link; };
        // lineStart answers 1, which DealWithDrawLine treats as a failed start.
        s.lineStart = [this] {
            calls.push_back("line");
            return 1;
        };
        s.restartScan = [this] { calls.push_back("scan"); };
        return s;
    }
};

// Two synthetic models are installed, MIR65 and MIR42. Both list SIM-FRAME, so a board reporting
// SIM-FRAME matches both and the later one, MIR42, wins. The combo holds one entry ahead of the
// models, so model n sits at index n + 1. The real model table and its count are saved first and
// put back in TearDown.
class FrameTestWindow : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        for (int n = 0; n < 3; ++n)
            savedModels[n] = g_astMultiIRModel[n];
        savedCount = g_nMultiIRModelNum;
        const char *names[2] = {"MIR65", "MIR42"};
        for (int n = 0; n < 2; ++n) {
            g_astMultiIRModel[n] = SyntheticFrame(n + 1, 10, 8);
            std::strcpy(g_astMultiIRModel[n].acSubType, names[n]);
            g_astMultiIRModel[n].supportlist = QStringList{"SIM-FRAME", names[n]};
        }
        // Only MIR42 mirrors, so g_nMultiIRMirroring shows which model a start took.
        g_astMultiIRModel[1].nMirroring = 2;
        g_nMultiIRModelNum = 2;
        fake.reply.nBoardType = 8;
        std::strcpy(fake.reply.szSubType, "SIM-FRAME");
        std::strcpy(fake.reply.szSN, "SN-0042");
        // The connect and tool-dialog flags are set as the window expects them when opened from
        // the main window. Close tests change them per case.
        g_nNeedConnect = 1;
        g_gui_bToolDlgOpen = 1;
    }
    void TearDown() override
    {
        for (int n = 0; n < 3; ++n)
            g_astMultiIRModel[n] = savedModels[n];
        g_nMultiIRModelNum = savedCount;
        g_gui_bToolDlgOpen = 0;
        g_gui_nIsScanning = 0;
        gui_WidgetType = -1;
        FrameFixture::TearDown();
    }
    // Buttons are looked up by the names the window gives them.
    bool enabled(MultiIRTest &w, const char *name) { return w.button(name)->isEnabled(); }

    FakeService fake;
    MULTIIRINFO savedModels[3];
    int savedCount = 0;
};

TEST_F(FrameTestWindow, AnAutomaticStartTakesTheLastSupportingModelAndShowsTheTest)
{
    MultiIRTest w;
    w.SetService(fake.service());
    ASSERT_EQ(w.modelCombo()->count(), 3);
    // StartTest asks the service to start with an interval of 50. It then picks MIR42, the last
    // model supporting SIM-FRAME, which is combo index 2.
    ASSERT_EQ(w.StartTest(), 0);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"start 50"}));
    EXPECT_EQ(w.modelCombo()->currentIndex(), 2);
    EXPECT_STREQ(g_stMultiIRInfo.acSubType, "MIR42");
    EXPECT_EQ(g_nMultiIRMirroring, 2);
    EXPECT_STREQ(w.SerialNumber(), "SN-0042");
    // The image widget is marked started, but the test counts as running only once ShowImage has
    // run.
    EXPECT_EQ(w.imageWidget()->TestStart(), 1);
    EXPECT_FALSE(w.TestRunning());

    w.ShowImage();
    EXPECT_TRUE(w.TestRunning());
    EXPECT_TRUE(w.imageWidget()->RefreshTimerActive());
    EXPECT_EQ(w.recvGrid()->ShowFlag(), 1);
    w.SetConnectStatus();
    EXPECT_FALSE(enabled(w, "start"));
    EXPECT_TRUE(enabled(w, "stop"));
    EXPECT_TRUE(enabled(w, "save"));
    EXPECT_FALSE(enabled(w, "drawLine"));

    // DealWithStop stops the board once. Asking again while stopped adds no further call.
    EXPECT_EQ(w.DealWithStop(), 0);
    EXPECT_EQ(fake.calls.back(), "stop");
    EXPECT_FALSE(w.TestRunning());
    w.SetConnectStatus();
    EXPECT_TRUE(enabled(w, "start"));
    EXPECT_FALSE(enabled(w, "stop"));
    EXPECT_FALSE(enabled(w, "drawLine"));
    // A second stop asks nothing of the board.
    w.DealWithStop();
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "stop"), 1);
}

// A start result of 1 shows text 547 and a result of -1 shows 694, neither calling stop, and start
// is enabled again. A start that succeeds for a sub-type no model supports shows 696, stops the
// board and leaves start disabled. DealWithStart disables start first in all three cases.
TEST_F(FrameTestWindow, FailedStartsShowTheirReason)
{
    const struct {
        int result;
        const char *subType;
        int text;
        bool stopped;
    } cases[] = {{1, "SIM-FRAME", 547, false}, {-1, "SIM-FRAME", 694, false}, {0, "UNKNOWN", 696, true}};
    for (const auto &c : cases) {
        FakeService f;
        f.startResult = c.result;
        f.reply = fake.reply;
        std::strcpy(f.reply.szSubType, c.subType);
        MultiIRTest w;
        w.SetService(f.service());
        w.DealWithStart();
        EXPECT_FALSE(enabled(w, "start"));
        EXPECT_EQ(w.StartTest(), -1);
        // The text is looked for both HTML-escaped and as it stands, since the status is shown as
        // rich text.
        EXPECT_TRUE(w.StatusText().contains(GetLangStr(c.text).toHtmlEscaped()) ||
                    w.StatusText().contains(GetLangStr(c.text)))
            << c.text;
        EXPECT_TRUE(w.StatusText().contains(QStringLiteral("red")));
        EXPECT_EQ(w.imageWidget()->TestStart(), 0);
        EXPECT_EQ(std::count(f.calls.begin(), f.calls.end(), "stop"), c.stopped ? 1 : 0) << c.text;
        EXPECT_EQ(enabled(w, "start"), !c.stopped) << c.text;
    }
}

// Board type 13 is described by the design named by its firmware. With work mode 2, samples become
// 8-bit, so the maximum image value drops to 350 and the basic threshold is clamped from 500 to
// 255. With work mode 0, both values are kept. An unknown design fails with text 695 after one
// stop. g_nIRDisplayMode is 1 while the window is open and 0 after it closes.
TEST_F(FrameTestWindow, ABulkFrameIsDescribedByTheDesignItsFirmwareNames)
{
    FakeClock clock; // the window's wait for the engine's configuration
    pcbtest::RegisterExamplePcb();
    g_cPcbDesign.AddDesign("FRAMETEST-EX", *pcbtest::ExampleDesign(0, 0));
    auto design = std::make_unique<PCBDESIGNINFO>();
    ASSERT_EQ(g_cPcbDesign.GetParam("FRAMETEST-EX", design.get()), 1);
    // The engine's configuration is saved so the work mode set by each case can be put back.
    const IRCONFIG saved = g_cBaseInfo[0].GetConfig();
    const struct {
        const char *firmware;
        int workMode;
        int result;
        bool eightBit;
    } cases[] = {{"FRAMETEST-EX", 2, 0, true}, {"FRAMETEST-EX", 0, 0, false}, {"NO-SUCH-DESIGN", 2, -1, false}};
    for (const auto &c : cases) {
        g_cBaseInfo[0].SetWorkMode(c.workMode);
        // The thresholds are reset on each pass, because an 8-bit case lowers them.
        g_nMultiIRBasic = 500;
        g_gui_nMultiIR8BitMode = 0;
        g_gui_nMultiIRImgMaxValue = 5000;
        FakeService f;
        f.reply.nBoardType = 13;
        std::strcpy(f.reply.szFirmwareName, c.firmware);
        MultiIRTest w;
        w.SetService(f.service());
        ASSERT_EQ(w.StartTest(), c.result) << c.firmware;
        EXPECT_EQ(g_nIRDisplayMode.load(), 1);
        if (c.result == 0) {
            EXPECT_EQ(g_stMultiIRInfo.nTotalRecvNum, design->rcvNum);
            EXPECT_EQ(g_gui_nMultiIR8BitMode, c.eightBit ? 1 : 0);
            EXPECT_EQ(g_gui_nMultiIRImgMaxValue, c.eightBit ? 350 : 5000);
            // The basic slider's range follows the samples; 500 does not fit 8 bits.
            EXPECT_EQ(g_nMultiIRBasic, c.eightBit ? 255 : 500);
            EXPECT_FALSE(w.button("lightTime")->isVisible());
        } else {
            EXPECT_TRUE(w.StatusText().contains(GetLangStr(695)));
            EXPECT_EQ(std::count(f.calls.begin(), f.calls.end(), "stop"), 1);
        }
        w.close();
        EXPECT_EQ(g_nIRDisplayMode.load(), 0);
    }
    g_cBaseInfo[0].SetWorkMode(saved.workMode);
}

// Choosing index 1 by hand applies MIR65 to g_stMultiIRInfo straight away, including its 4
// receivers. The later start keeps it even though no model supports the board's sub-type.
TEST_F(FrameTestWindow, AModelChosenByHandIsUsedWhateverTheBoardSays)
{
    std::strcpy(fake.reply.szSubType, "UNKNOWN");
    MultiIRTest w;
    w.SetService(fake.service());
    w.modelCombo()->setCurrentIndex(1);
    EXPECT_STREQ(g_stMultiIRInfo.acSubType, "MIR65");
    EXPECT_EQ(g_stMultiIRInfo.nTotalRecvNum, 4);
    ASSERT_EQ(w.StartTest(), 0);
    EXPECT_STREQ(g_stMultiIRInfo.acSubType, "MIR65");
}

// When SetConnectStatus reads link 0 during a test, the test ends, the view returns to mode 1 and
// the image widget is no longer started. The buttons then take the idle layout: start and drawLine
// only.
TEST_F(FrameTestWindow, ALostLinkReturnsToTheIdleLayout)
{
    MultiIRTest w;
    w.SetService(fake.service());
    ASSERT_EQ(w.StartTest(), 0);
    w.ShowImage();
    w.imageWidget()->SetDetailRecv(1);
    w.imageWidget()->SetViewMode(0);
    fake.link = 0;
    w.SetConnectStatus();
    EXPECT_FALSE(w.TestRunning());
    EXPECT_EQ(w.imageWidget()->ViewMode(), 1);
    EXPECT_EQ(w.imageWidget()->TestStart(), 0);
    EXPECT_TRUE(enabled(w, "start"));
    EXPECT_TRUE(enabled(w, "drawLine"));
    EXPECT_FALSE(enabled(w, "stop"));
    EXPECT_FALSE(enabled(w, "sendInfo"));
}

// Each setter writes its global threshold directly, without any start.
TEST_F(FrameTestWindow, SlidersSetTheThresholdsEverywhere)
{
    MultiIRTest w;
    w.SetService(fake.service());
    w.SetBaicValueLineEditValue(640);
    w.SetDiffPercentLineEditValue(22);
    w.SetComparePercentLineEditValue(44);
    EXPECT_EQ(g_nMultiIRBasic, 640);
    EXPECT_EQ(g_nMultiIRDiff, 22);
    EXPECT_EQ(g_nMultiIRCompare, 44);
}

// Closing stops a running test before anything else. The scan restarts only when g_nNeedConnect is
// 1. A window that never started asks for no stop. Every close clears the tool-dialog flag and
// resets the widget type to -1.
TEST_F(FrameTestWindow, ClosingStopsTheTestBeforeTheScanStartsAgain)
{
    const struct {
        int needConnect;
        bool started;
        std::vector<std::string> calls;
    } cases[] = {
        {1, true, {"start 50", "stop", "scan"}},
        {0, true, {"start 50", "stop"}},
        {1, false, {"scan"}},
    };
    for (const auto &c : cases) {
        FakeService f;
        f.reply = fake.reply;
        g_nNeedConnect = c.needConnect;
        g_gui_bToolDlgOpen = 1;
        gui_WidgetType = 6;
        MultiIRTest w;
        w.SetService(f.service());
        w.StartCheckConnectTimer(1);
        if (c.started) {
            ASSERT_EQ(w.StartTest(), 0);
            w.ShowImage();
        }
        w.show();
        w.close();
        // The recorded order shows that stop comes before scan.
        EXPECT_EQ(f.calls, c.calls) << c.needConnect << c.started;
        EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
        EXPECT_EQ(gui_WidgetType, -1);
        EXPECT_FALSE(w.TestRunning());
    }
}

// The service's answer of 1 makes DealWithDrawLine return -1 and show a red status after asking
// for the line once.
TEST_F(FrameTestWindow, AFailedDrawLineStartShowsItsFailure)
{
    MultiIRTest w;
    w.SetService(fake.service());
    EXPECT_EQ(w.DealWithDrawLine(), -1);
    EXPECT_EQ(fake.calls.back(), "line");
    EXPECT_TRUE(w.StatusText().contains(QStringLiteral("red")));
}

// While stopStatus reads 1 after a stop was asked, the window waits for the release. It keeps all
// seven buttons disabled, even when SetConnectStatus sees link 0, and starts no scan. Once the
// frame is free, the deferred step runs: a draw line asks for "line", and a close starts the scan
// and sets g_gui_nIsScanning. A window shown again after its close skips the scan. After that,
// start and drawLine are enabled.
TEST_F(FrameTestWindow, WhatFollowsAStopWaitsWithTheButtonsDisabledUntilTheFrameIsFree)
{
    const char *const all[] = {"start", "stop", "save", "detail", "sendInfo", "lightTime", "drawLine"};
    enum Way { kStop, kDrawLine, kClose, kCloseAndReopen };
    const struct {
        const char *name;
        Way way;
        std::vector<std::string> afterAsking; // calls once the window asked to stop
        std::vector<std::string> afterFree;   // calls once the frame is free
    } cases[] = {
        {"stop", kStop, {"start 50", "stop"}, {"start 50", "stop"}},
        {"draw line", kDrawLine, {"start 50", "stop"}, {"start 50", "stop", "line"}},
        {"close", kClose, {"start 50", "stop"}, {"start 50", "stop", "scan"}},
        {"close, opened again", kCloseAndReopen, {"start 50", "stop"}, {"start 50", "stop"}},
    };
    for (const auto &c : cases) {
        FakeService f;
        f.reply = fake.reply;
        g_gui_bToolDlgOpen = 1;
        g_gui_nIsScanning = 0;
        MultiIRTest w;
        w.SetService(f.service());
        w.show();
        ASSERT_EQ(w.StartTest(), 0) << c.name;
        w.ShowImage();
        // held is set after the start, so the stop about to be asked finds the frame still held.
        f.held = true;
        switch (c.way) {
        case kStop: QTest::mouseClick(w.button("stop"), Qt::LeftButton); break;
        case kDrawLine:
            // Reached when the link is lost before the check saw it.
            EXPECT_EQ(w.DealWithDrawLine(), 0);
            break;
        case kClose:
        case kCloseAndReopen:
            w.StartCheckConnectTimer(1);
            QTest::mouseClick(w.button("quit"), Qt::LeftButton);
            if (c.way == kCloseAndReopen)
                w.show();
            break;
        }
        EXPECT_EQ(f.calls, c.afterAsking) << c.name;
        EXPECT_TRUE(w.AwaitingRelease()) << c.name;
        f.link = 0; // the test thread is ending
        w.SetConnectStatus();
        for (const char *b : all)
            EXPECT_FALSE(enabled(w, b)) << c.name << " " << b;
        EXPECT_EQ(g_gui_nIsScanning, 0) << c.name;

        f.held = false;
        // Spinning the event loop lets the window poll stopStatus until it sees the frame free.
        ASSERT_TRUE(EventsUntil([&] { return !w.AwaitingRelease(); })) << c.name;
        EXPECT_EQ(f.calls, c.afterFree) << c.name;
        EXPECT_EQ(g_gui_nIsScanning, c.way == kClose ? 1 : 0) << c.name;
        w.SetConnectStatus();
        EXPECT_TRUE(enabled(w, "start")) << c.name;
        EXPECT_TRUE(enabled(w, "drawLine")) << c.name;
    }
}

// sendInfo opens a SendImgWidget as its own top-level window, with g_gui_nSndInfoOpen set while it
// is open. detail opens an ErrSendDetailDlg, hides the test window and shows it again once the
// dialog closes.
TEST_F(FrameTestWindow, DetailAndSendInfoOpenTheirWindowsWhenClicked)
{
    MultiIRTest w;
    w.SetService(fake.service());
    w.show();
    ASSERT_EQ(w.StartTest(), 0);
    w.ShowImage();
    // This returns the first visible top-level widget of the named class, or null when there is
    // none.
    auto topLevel = [](const char *cls) {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->isVisible() && t->inherits(cls))
                return t;
        return static_cast<QWidget *>(nullptr);
    };

    QTest::mouseClick(w.button("sendInfo"), Qt::LeftButton);
    // QPointer turns null if closing deletes the window, so later checks cannot touch a freed
    // widget.
    QPointer<QWidget> grid = topLevel("SendImgWidget");
    ASSERT_TRUE(grid);
    EXPECT_EQ(g_gui_nSndInfoOpen, 1);
    grid->close();
    EXPECT_EQ(g_gui_nSndInfoOpen, 0);

    QTest::mouseClick(w.button("detail"), Qt::LeftButton);
    QPointer<QWidget> detail = topLevel("ErrSendDetailDlg");
    ASSERT_TRUE(detail);
    EXPECT_FALSE(w.isVisible()); // the fault list stands in for the test window
    detail->close();
    EXPECT_TRUE(EventsUntil([&] { return w.isVisible(); }));
}

TEST_F(FrameTestWindow, TheLightTimeButtonAndItsSetterShowOnTheTestWindow)
{
    MultiIRTest w;
    w.SetService(fake.service());
    w.show();
    ASSERT_EQ(w.StartTest(), 0);
    w.ShowImage();
    QPushButton *b = w.button("lightTime");
    ASSERT_TRUE(b);
    ASSERT_EQ(b->window(), &w); // in the test window, not a window of its own
    EXPECT_TRUE(b->isVisible());
    // The button's whole rectangle, mapped into the window, must lie inside it.
    EXPECT_TRUE(w.rect().contains(QRect(b->mapTo(&w, QPoint(0, 0)), b->size())));

    QTest::mouseClick(b, Qt::LeftButton);
    QPointer<setLightOpenCloseTime> setter = w.lightTimeWidget();
    ASSERT_TRUE(setter);
    EXPECT_TRUE(setter->isVisible());
    EXPECT_TRUE(setter->isWindow());
    EXPECT_EQ(setter->parentWidget(), &w); // kept above the test window
    // Centred on it (window frames may shift it by their margins).
    EXPECT_LE((setter->geometry().center() - w.geometry().center()).manhattanLength(), 20);
    setter->close();
    // Closing the setter clears g_gui_nSetLightTimeOpen.
    EXPECT_EQ(g_gui_nSetLightTimeOpen, 0);
}

// The window on the real drivers and a fake frame: closing while the test
// thread holds the frame lets the scan start only once the frame is free.
class FrameTestOnAFrame : public FrameTestWindow {
protected:
    // The clock and the in-process HID service are shared by the real drivers that
    // RealFrameTestService reaches.
    FakeClock clock;
    tavimo::platform::InProcessHid hid;
};

// The board's flash blocks hold what the real service reads at start. The serial comes back as
// SN-7, and the sub-type SIM-FRAME matches both models. restartScan is replaced so it records
// whether, when called, the device name is cleared and the board's work mode is 2. The test waits
// for work mode 0xAA before closing, so the close falls during the test.
TEST_F(FrameTestOnAFrame, ClosingDuringATestRestartsTheScanOnceTheThreadHasLetTheFrameGo)
{
    // The HID device list is reset before and after, so no device from another test is found.
    HID_ResetDevList();
    FakeHidBoard board(hid, boards::kMultiIrFrame, 0);
    board.setFlashBlock(0x20, {'P', 'Z', 'N', 'H', 'I', 'D'});
    std::vector<uint8_t> sn(60, 0xFF);
    std::memcpy(sn.data(), "SN-7\x01", 5);
    board.setFlashBlock(0x22, sn);
    std::vector<uint8_t> st(60, 0);
    std::memcpy(st.data(), "SIM-FRAME", 9);
    board.setFlashBlock(0x21, st);
    // The frame keeps reporting while in its test mode, so the thread holds it.
    board.on(0x05, 0x04, [](FakeHidBoard &b, const std::vector<uint8_t> &) {
        for (int i = 0; i < 5; ++i)
            b.send({0x05, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x02});
    });
    MultiIRTest w;
    FrameTestService real = RealFrameTestService();
    bool frameFreeAtScan = false;
    int scans = 0;
    real.restartScan = [&] {
        ++scans;
        // The device name is cleared and the work mode is back at 2: both are needed for the frame
        // to count as free.
        frameFreeAtScan = g_com_szIRMultDevName[0] == '\0' && board.workMode() == 2;
    };
    w.SetService(real);
    ASSERT_EQ(w.StartTest(), 0);
    EXPECT_STREQ(w.SerialNumber(), "SN-7");
    w.ShowImage();
    ASSERT_TRUE(WaitFor([&] { return board.workMode() == 0xAA; }));
    w.show();
    w.close();
    ASSERT_TRUE(EventsUntil([&] { return scans == 1; }));
    EXPECT_TRUE(frameFreeAtScan);
    HID_ResetDevList();
}

// The window on the real drivers and a frame of the bulk design, whose
// reader runs under the pool: with a configured design that reader would
// hold a silent frame for 30 s.
class FrameTestOnABulkFrame : public IrBulkTest {
protected:
    // A single model, MIR65, is installed. g_nNeedConnect is 1, so closing the window should
    // restart the scan.
    void SetUp() override
    {
        IrBulkTest::SetUp();
        savedModel = g_astMultiIRModel[0];
        savedCount = g_nMultiIRModelNum;
        g_astMultiIRModel[0] = SyntheticFrame(2, 10, 8);
        std::strcpy(g_astMultiIRModel[0].acSubType, "MIR65");
        g_nMultiIRModelNum = 1;
        g_nNeedConnect = 1;
        g_gui_bToolDlgOpen = 1;
    }
    void TearDown() override
    {
        g_astMultiIRModel[0] = savedModel;
        g_nMultiIRModelNum = savedCount;
        g_gui_bToolDlgOpen = 0;
        g_gui_nIsScanning = 0;
        gui_WidgetType = -1;
        IrBulkTest::TearDown();
    }
    MULTIIRINFO savedModel;
    int savedCount = 0;
};

// A configured design, EXFRAME, is in use (g_nUsePcbCfg is 1), and the frame is built to its
// geometry. MIR65 is then chosen by hand so the design is not looked up. The test waits until the
// reader delivers values, then closes. It expects exactly one scan restart, only after pool slot
// 601 is gone and the reader has ended, and well within IRBULK_PCB_SILENCE_MS of the close.
TEST_F(FrameTestOnABulkFrame, ClosingRestartsTheScanOnlyOnceTheFrameHasLeftThePool)
{
    pcbtest::RegisterExamplePcb();
    g_cPcbDesign.AddDesign("EXFRAME", *pcbtest::ExampleDesign(0, 0));
    auto design = std::make_unique<PCBDESIGNINFO>();
    ASSERT_EQ(g_cPcbDesign.GetParam("EXFRAME", design.get()), 1);
    g_nUsePcbCfg = 1;
    std::snprintf(g_szPcbCfgName, sizeof g_szPcbCfgName, "%s", "EXFRAME");
    BulkIrFrame &f = plugFrame(GeometryOfDesign(*design));
    f.board().setFlashBlock(0x20, {'P', 'Z', 'N', 'H', 'I', 'D'});
    std::vector<uint8_t> subType(60, 0);
    std::memcpy(subType.data(), "MIR65", 5);
    f.board().setFlashBlock(0x21, subType);
    listDevices();

    MultiIRTest w;
    FrameTestService real = RealFrameTestService();
    int scans = 0;
    bool frameFreeAtScan = false;
    real.restartScan = [&] {
        ++scans;
        // A negative GetSeq means com 601 no longer has a pool slot.
        frameFreeAtScan = g_cPool.GetSeq(601) < 0 && readerEnded();
    };
    w.SetService(real);
    w.modelCombo()->setCurrentIndex(1); // by hand: the frame's design is not looked up
    ASSERT_EQ(w.StartTest(), 0);
    ASSERT_EQ(w.BoardType(), BOARD_TYPE_MULTI_IR_BULK);
    ASSERT_TRUE(WaitFor([] {
        // The reader thread fills this map, so it is read under its mutex.
        std::lock_guard<std::mutex> g(g_com_mutexIRMultMap);
        return !g_com_mapIRMultValue[0].empty();
    }));
    w.ShowImage();
    w.show();
    // The close time is taken on the fixture's clock, so the delay until the scan can be compared
    // with the silence limit.
    const int64_t closedAt = now();
    w.close();
    ASSERT_TRUE(EventsUntil([&] { return scans > 0; }));
    EXPECT_EQ(scans, 1);
    EXPECT_TRUE(frameFreeAtScan) << "the scan started while the frame was still in the pool";
    EXPECT_LT(now() - closedAt, IRBULK_PCB_SILENCE_MS) << "the frame was kept until its silence limit";
    EXPECT_EQ(g_gui_nIsScanning, 1);
}

} // namespace
