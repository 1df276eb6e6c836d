// The whiteboard-application link by window messages: the application's
// commands and their answers, registration and the dual-pen notices, and what
// the driver reports of buttons, pens, special states and card texts; in TCP
// mode the same operations queue frames instead.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/config_globals.h"
#include "foundation/driver_version.h"
#include "foundation/folders.h"
#include "foundation/platform_services.h"
#include "support/pipeline_harness.h"
#include "support/recording_launcher.h"
#include "touch/app_link.h"
#include "touch/app_messages.h"
#include "touch/connect_pool.h"
#include "touch/cursor_data.h"
#include "touch/input_injection.h"
#include "touch/pipeline_state.h"
#include "touch/socket_server.h"

using tavimo::test::LinkMessage;
using tavimo::test::PipelineHarness;
using tavimo::test::RecordingLauncher;
using tavimo::test::TestBoard;

namespace {

// The harness, a driver window routing like the main window does, and the
// settings the link changes.
class AppLink : public ::testing::Test {
protected:
    // Saves the three settings the tests overwrite, builds a driver window for the application to
    // message, and clears the dual-pen notice state. Every test therefore starts unregistered,
    // with no notice sent and an empty TCP ring.
    void SetUp() override
    {
        h = std::make_unique<PipelineHarness>();
        m_language = g_nLanguage;
        m_mtPenMode = g_gui_nPenMode;
        m_coordMode = g_nAppPenCoordMode;
        // Command and dual-pen messages reach their handlers with both parameters narrowed to int.
        // The board-communication handler keeps lParam whole because it carries a window id, as
        // code 0x631 shows. The lambda returns true for each message, whether or not the handler
        // answers.
        driverWindow = h->app.createWindow("QuorvaneComm", "PZN-Framehost",
                                           [](unsigned msg, std::int64_t w, std::int64_t l, const std::string &) {
                                               if (msg == APP_MSG_COMMAND)
                                                   WinAPP_ProcessWinMsg(int(w), int(l));
                                               else if (msg == APP_MSG_BOARD_COMM)
                                                   WinAPP_ProcessWinMsg_Boardcom(int(w), l);
                                               else if (msg == APP_MSG_DUALPENCHK)
                                                   WinAPP_ProcessWinMsg_DualPenCheck(int(w), int(l));
                                               return true;
                                           });
        // RegistrationNoticesTwoPensOncePerProcessLife counts exactly one dual-pen notice; a flag
        // left set by an earlier test would make it see none.
        g_nDualPenNoticeSent = 0;
        g_nPreParm = g_nPreParm2 = -1;
        g_nEnableMT = 0; // pens go to the application, not to native touch
        // Frames queued by an earlier test would otherwise head the comparison in
        // TcpModeQueuesFrames.
        drainRing();
    }
    void TearDown() override
    {
        // The ring is drained before the harness goes, so no frame outlives this test; the saved
        // settings are put back afterwards.
        drainRing();
        h.reset();
        g_nLanguage = m_language;
        g_gui_nPenMode = m_mtPenMode;
        g_nAppPenCoordMode = m_coordMode;
        g_nDualPenNoticeSent = 0;
        g_nPreParm = g_nPreParm2 = -1;
    }

    // Each pass copies the head frame into f and FreeSendHead removes it, so the loop ends once
    // the ring is empty.
    static void drainRing()
    {
        unsigned char f[MAX_FRAME_LEN];
        int n = 0;
        while (GetSendBuffer(f, &n))
            FreeSendHead();
    }
    // Returns frames oldest first and empties the ring as it reads, so a second call sees only
    // frames queued in between.
    static std::vector<std::vector<unsigned char>> frames()
    {
        std::vector<std::vector<unsigned char>> out;
        unsigned char f[MAX_FRAME_LEN];
        int n = 0;
        while (GetSendBuffer(f, &n)) {
            out.emplace_back(f, f + n);
            FreeSendHead();
        }
        return out;
    }

    // The express key sets the board's strip layout: 7 comes back as the answer to code 226, and
    // 13 selects the colour keys that start the application. An ASSERT here returns from this
    // helper only, so a failed connect lets the test go on and fail later.
    void connect(int boardType, int comNo = 601, int expressKey = 0)
    {
        TestBoard b;
        b.comNo = comNo;
        b.boardType = boardType;
        b.sn = "SN" + std::to_string(comNo);
        b.hotkeys.expressKey = expressKey;
        ASSERT_EQ(h->connect(b), 0);
    }

    // Sends a message to the driver's window like the application does.
    std::int64_t ask(unsigned msg, std::int64_t w, std::int64_t l, bool *replied = nullptr)
    {
        // replied is filled only when given. The return is the handler's answer, which is 0 for
        // the codes that give no reply, as the rows with replied false show.
        return h->app.deliver(driverWindow, msg, w, l, replied);
    }

    // Messages addressed to the driver window are the ones the test itself delivered; dropping
    // them leaves only what the driver sent out.
    std::vector<LinkMessage> toApp(unsigned msg) const
    {
        std::vector<LinkMessage> out;
        for (const LinkMessage &m : h->app.messages(msg))
            if (m.window != driverWindow)
                out.push_back(m);
        return out;
    }

    std::unique_ptr<PipelineHarness> h;
    tavimo::platform::WindowId driverWindow = 0;

private:
    int m_language = 0, m_mtPenMode = 1, m_coordMode = 0;
};

TEST_F(AppLink, CommandCodesAreAnsweredByTheTable)
{
    // Express key 7 is what code 226 answers in the table.
    connect(BOARD_TYPE_EM2, 601, 7);
    const int savedMT = g_nMTSupport;
    // Multi-touch support is off for the whole table and restored after the loop; a failing EXPECT
    // does not skip the restore.
    g_nMTSupport = 0;
    struct Row {
        int code, value;
        bool replied;
        std::int64_t reply;
    } rows[] = {
        {101, 0, true, 0},  {104, 0, true, 0},  {105, 0, true, 1},
        {220, 4, true, 1},  {222, 9, true, 1},  {224, 0, true, 10},
        {225, 0, true, 1},  {226, 0, true, 7},  {227, 0, true, 0},
        {229, 0, true, 1},  {230, 0, true, 0},  {235, 0, true, 0},
        {240, 0, true, 1},  {241, 5, false, 0}, {243, 5, false, 0},
        {234, 3, false, 0}, {400, 0, false, 0}, {460, 0, true, g_nDriverVersion},
        {999, 0, true, 0},
    };
    // Rows run in order against one board, so a code that stores a value is checked only after the
    // loop: 220 stores its 4 as the double-click setting.
    for (const Row &r : rows) {
        bool replied = false;
        const std::int64_t reply = ask(APP_MSG_COMMAND, r.code, r.value, &replied);
        EXPECT_EQ(replied, r.replied) << r.code;
        EXPECT_EQ(reply, r.reply) << r.code;
    }
    g_nMTSupport = savedMT;
    EXPECT_EQ(g_nDoubleClick, 4);
    // Code 400 gives no reply, so its effect shows only as a calibration call at the hub, which
    // waitFor polls for.
    EXPECT_TRUE(h->hub.waitFor("DoCalibrate", 1)); // code 400, at the first board
}

// Without a board, the board queries answer 0, except the board kind (229), which answers -1.
// Calibration (400) neither replies nor calibrates.
TEST_F(AppLink, CommandCodesWithoutABoardAndOptionsTheyStore)
{
    struct Row {
        int code;
        std::int64_t reply;
    } rows[] = {{105, 0}, {224, 0}, {225, 0}, {226, 0}, {229, -1}};
    for (const Row &r : rows)
        EXPECT_EQ(ask(APP_MSG_COMMAND, r.code, 0), r.reply) << r.code;
    bool replied = true;
    ask(APP_MSG_COMMAND, 400, 0, &replied);
    EXPECT_FALSE(replied);
    EXPECT_EQ(h->hub.count("DoCalibrate"), 0);

    // Each store code writes its lParam into its own atomic setting and answers 1, so each row
    // checks its own target.
    struct Store {
        int code;
        std::atomic<int> *target;
    } stores[] = {{221, &g_nRightClick}, {244, &g_nSendMainPenToApp}, {245, &g_nAppPenCoordMode}, {247, &g_nRover},
                  {248, &g_nRoverMode},  {249, &g_nEnableMT},         {250, &g_nEnableTouch}};
    for (const Store &s : stores) {
        EXPECT_EQ(ask(APP_MSG_COMMAND, s.code, 77), 1) << s.code;
        EXPECT_EQ(s.target->load(), 77) << s.code;
    }
    EXPECT_EQ(ask(APP_MSG_COMMAND, 246, 1), 1);
    EXPECT_EQ(g_nAppSensorSel.load(), 1);
    // Code 223 clears both click settings, including the 77 that code 221 stored above.
    EXPECT_EQ(ask(APP_MSG_COMMAND, 223, 0), 1);
    EXPECT_EQ(g_nDoubleClick, 0);
    EXPECT_EQ(g_nRightClick, 0);

    // Registration by code 100: no validity test, the application pans.
    EXPECT_EQ(ask(APP_MSG_COMMAND, 100, 0x4321), 0);
    EXPECT_EQ(g_hAppWnd, 0x4321);
    EXPECT_EQ(g_nAppRunning.load(), 1);
    // Rover mode was 77 from code 248 above; registering clears it.
    EXPECT_EQ(g_nRoverMode, 0);
}

// Each row connects a fresh board at 601 and disconnects it, so it is always the first board.
// Multi-IR boards answer 0 with 2 touches and 8 with 6 or 10, so the touch count set after
// connecting picks the kind.
TEST_F(AppLink, BoardKindOfTheFirstBoard)
{
    struct Row {
        int type, touchNum, kind;
    } rows[] = {{BOARD_TYPE_EMIR_IR, 0, 7},
                {BOARD_TYPE_MULTI_IR, 2, 0},
                {BOARD_TYPE_MULTI_IR, 6, 8},
                {BOARD_TYPE_MULTI_IR_BULK, 2, 0},
                {BOARD_TYPE_MULTI_IR_BULK, 10, 8},
                {BOARD_TYPE_EM2, 0, 1},
                {BOARD_TYPE_EMIR_EM, 0, 1},
                {BOARD_TYPE_IR, 0, 0},
                {BOARD_TYPE_CCD, 0, 3}};
    for (const Row &r : rows) {
        connect(r.type);
        g_cPool.ConInfo[g_cPool.GetSeq(601)].nTouchNum = r.touchNum;
        EXPECT_EQ(ask(APP_MSG_COMMAND, 229, 0), r.kind) << r.type << "/" << r.touchNum;
        h->disconnect(601);
    }
}

TEST_F(AppLink, LanguageIdsOfCode228)
{
    struct Row {
        int id, language;
    } rows[] = {{0x804, 1},   {0x415, 3},   {0xC0A, 12}, {0x100A, 12}, {0x100C, 13}, {0x1, 16},  {0x401, 16},
                {0x3C01, 16}, {0x4001, 16}, {0x4401, 2}, {0x402, 2},   {0x405, 24},  {0x809, 2}, {0x819, 8},
                {0x81D, 23},  {0x418, 21},  {0x404, 11}, {0, 2},       {-1, 2}};
    // Unmapped ids such as 0 and -1 give language 2, the same as several listed ids.
    for (const Row &r : rows)
        EXPECT_EQ(LanguageFromWindowsId(r.id), r.language) << std::hex << r.id;

    // Code 228 maps its lParam the same way: 0x0C0A gives 12, as in the table. It stores the
    // result and asks for a menu refresh.
    EXPECT_EQ(ask(APP_MSG_COMMAND, 228, 0x0C0A), 1);
    EXPECT_EQ(g_nLanguage, 12);
    EXPECT_TRUE(h->hub.waitFor("RefreshMenu", 1));
}

TEST_F(AppLink, TcpModeIgnoresEveryCommandMessage)
{
    g_nUseSocketWithAPP = 1;
    // In TCP mode none of these codes is answered or acts. Code 100 registers no window, and 220
    // leaves the double-click setting as it was.
    for (int code : {100, 105, 220, 460, 999}) {
        bool replied = true;
        ask(APP_MSG_COMMAND, code, 55, &replied);
        EXPECT_FALSE(replied) << code;
    }
    EXPECT_EQ(g_hAppWnd, 0);
    EXPECT_NE(g_nDoubleClick, 55);
}

TEST_F(AppLink, RegistrationNoticesTwoPensOncePerProcessLife)
{
    // With no board, 0x631 registers silently and 0x634 answers 0xA0. With two IR boards, 0x634
    // answers 0xA1 and 0x631 answers 2.
    const auto app = h->app.addWindow("WhiteboardApp", "Whiteboard");
    // No board: registered, but no answer.
    bool replied = true;
    ask(APP_MSG_BOARD_COMM, 0x631, app, &replied);
    EXPECT_FALSE(replied);
    EXPECT_EQ(g_nAppRunning.load(), 1);
    EXPECT_EQ(ask(APP_MSG_BOARD_COMM, 0x634, 0), 0xA0);

    connect(BOARD_TYPE_IR, 601);
    connect(BOARD_TYPE_IR, 602);
    EXPECT_EQ(ask(APP_MSG_BOARD_COMM, 0x634, 0), 0xA1);
    // Cleared so only the two registrations below are counted. Both answer 2, but the second sends
    // no further dual-pen notice.
    h->app.clear();
    EXPECT_EQ(ask(APP_MSG_BOARD_COMM, 0x631, app), 2);
    EXPECT_EQ(ask(APP_MSG_BOARD_COMM, 0x631, app), 2);
    const auto notices = toApp(APP_MSG_DUAL_PEN);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].window, app);
    EXPECT_EQ(notices[0].wParam, 2);
    EXPECT_EQ(notices[0].lParam, 0);

    // A window that is gone is stored but not attached.
    g_nAppRunning = 0;
    EXPECT_EQ(ask(APP_MSG_BOARD_COMM, 0x631, 0x7777), 0);
    EXPECT_EQ(g_hAppWnd, 0x7777);
    EXPECT_EQ(g_nAppRunning.load(), 0);
}

TEST_F(AppLink, AMultiPointFrameFirstAnswersNothing)
{
    const auto app = h->app.addWindow("WhiteboardApp", "Whiteboard");
    // The dual-pen check goes to g_hAppWnd directly, with no registration first. Without a board
    // it sends one notice, with wParam 0.
    g_hAppWnd = app;
    // The dual-pen query without a board.
    ask(APP_MSG_DUALPENCHK, 0, 0);
    ASSERT_EQ(toApp(APP_MSG_DUAL_PEN).size(), 1u);
    EXPECT_EQ(toApp(APP_MSG_DUAL_PEN)[0].wParam, 0);

    // With a multi-IR board first, registration goes unanswered and the check sends nothing.
    connect(BOARD_TYPE_MULTI_IR, 601);
    connect(BOARD_TYPE_IR, 602);
    h->app.clear();
    bool replied = true;
    ask(APP_MSG_BOARD_COMM, 0x631, app, &replied);
    EXPECT_FALSE(replied);
    ask(APP_MSG_DUALPENCHK, 0, 0);
    EXPECT_TRUE(toApp(APP_MSG_DUAL_PEN).empty());

    // Disconnecting 601 leaves only IR boards, 602 and 603, so the check then sends one notice per
    // board.
    h->disconnect(601);
    connect(BOARD_TYPE_IR, 603);
    ask(APP_MSG_DUALPENCHK, 0, 0);
    EXPECT_EQ(toApp(APP_MSG_DUAL_PEN).size(), 2u); // one per board
}

TEST_F(AppLink, ButtonMessagesPackPenKeyAndY)
{
    connect(BOARD_TYPE_IR);
    h->attachApp();
    struct Row {
        int penType, posFlag, pixY;
        // lParam packs (second argument x 1000 + key) x 10000 + y: second argument 2, key 3 and y
        // 700 give 20030700. posFlag 1 adds 50 to the key, pen type 3 turns wParam 10 into 11, and
        // y is held to 0..9999 so it cannot spill into the key digits.
        std::int64_t wParam, lParam;
    } rows[] = {
        {1, 0, 700, 10, (2 * 1000 + 3) * 10000 + 700},
        {3, 0, 700, 11, (2 * 1000 + 3) * 10000 + 700},
        {1, 1, 700, 10, (2 * 1000 + 53) * 10000 + 700},
        // A coordinate off the top of the desktop cannot change the key.
        {1, 0, -40, 10, (2 * 1000 + 3) * 10000},
        {1, 0, 12000, 10, (2 * 1000 + 3) * 10000 + 9999},
    };
    for (const Row &r : rows) {
        h->app.clear();
        APP_SendButtonToApp(601, 2, r.penType, 5, 3, r.posFlag, 100, r.pixY);
        const auto m = toApp(APP_MSG_BUTTON);
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].wParam, r.wParam);
        EXPECT_EQ(m[0].lParam, r.lParam);
    }

    // Customised keys: a pair of messages from the key table.
    h->app.clear();
    // Second argument 1 with key 10 sends a key-down then a key-up instead of a button message,
    // both with the same offset 12.
    APP_SendButtonToApp(601, 1, 1, 9, 10, 0, 0, 0);
    const auto all = h->app.messages();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].msg, APP_MSG_KEY_DOWN);
    EXPECT_EQ(all[0].wParam, 12 + 0x5F6);
    EXPECT_EQ(all[1].msg, APP_MSG_KEY_UP);
    EXPECT_EQ(all[1].wParam, 12 + 0x5F7);
}

TEST_F(AppLink, PackingKeepsEachHalfToItself)
{
    // -1 becomes 0xFFFF in its own half, with no sign bits reaching the other half.
    EXPECT_EQ(PackXY(3, -1), (std::int64_t(3) << 16) | 0xFFFF);
    EXPECT_EQ(PackXY(-1, 5), (std::int64_t(0xFFFF) << 16) | 5);
    EXPECT_EQ(PackXY(1920, 1080), (std::int64_t(1920) << 16) + 1080);
}

TEST_F(AppLink, ApplicationCommandsStartTheProgramWithAnArgumentList)
{
    RecordingLauncher launcher;
    connect(BOARD_TYPE_IR);
    // The path with spaces and quotes, and each argument, reach the launcher as separate values
    // with no shell quoting. Only pen type 1 starts anything, and the pair (13, 14) calibrates
    // rather than starting.
    std::strcpy(g_szAppPath, "/opt/white board/app's \"best\"");
    APP_SendButtonToApp(601, 1, 1, 13, 5, 0, 0, 0);  // drawing pen black
    APP_SendButtonToApp(601, 1, 1, 14, 9, 0, 0, 0);  // application showkeyboard
    APP_SendButtonToApp(601, 1, 3, 13, 5, 0, 0, 0);  // a lift starts nothing
    APP_SendButtonToApp(601, 1, 1, 13, 14, 0, 0, 0); // calibrates
    const auto starts = launcher.starts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].program.toStdString(), "/opt/white board/app's \"best\"");
    EXPECT_EQ(starts[0].arguments, (QStringList{"drawing", "pen", "black"}));
    EXPECT_EQ(starts[1].arguments, (QStringList{"application", "showkeyboard"}));
    EXPECT_TRUE(h->hub.waitFor("DoCalibrate", 1));
}

TEST_F(AppLink, ApplicationStartByTypeAndSetting)
{
    RecordingLauncher launcher;
    std::strcpy(g_szAppPath, "bin/white board");
    // Start type 1 gives -redpen and type 9 gives no argument. Type 4 with portable set is looked
    // up under the executable's folder and gives -rubber. How-to-start 0, and OEM support 1, start
    // nothing, leaving three starts.
    g_nHowToStartApp = 1;
    g_nPortable = 0;
    APP_Start(1);
    APP_Start(9);
    g_nPortable = 1;
    APP_Start(4);
    g_nHowToStartApp = 0;
    APP_Start(0);
    g_nHowToStartApp = 1;
    g_nSupportOEMSoftware = 1;
    APP_Start(0);
    const auto s = launcher.starts();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].program, "bin/white board");
    EXPECT_EQ(s[0].arguments, QStringList{"-redpen"});
    EXPECT_TRUE(s[1].arguments.isEmpty());
    EXPECT_EQ(s[2].program.toStdString(), std::string(g_szExeDir) + "/bin/white board");
    EXPECT_EQ(s[2].arguments, QStringList{"-rubber"});
}

TEST_F(AppLink, CardTextsTravelAsOneArgumentOrAsCopyData)
{
    RecordingLauncher launcher;
    std::strcpy(g_szAppPath, "/opt/wb");
    g_nHowToStartApp = 0; // not consulted for card texts
    // Unattached, a card text starts the application with -nfcstr and the whole text as one
    // argument. A text with a newline, a 2000-character text and an empty one start nothing.
    const char *text = "ssid=\"a b\";pw='x' & y";
    NFCStartApp(text);
    NFCStartApp("bad\ntext");
    NFCStartApp(std::string(2000, 'x').c_str());
    NFCStartApp("");
    ASSERT_EQ(launcher.starts().size(), 1u);
    EXPECT_EQ(launcher.starts()[0].program, "/opt/wb");
    EXPECT_EQ(launcher.starts()[0].arguments, (QStringList{"-nfcstr", QString::fromUtf8(text)}));

    // Attached, the same text goes as copy data: "-nfcstr ", the text and a closing NUL. Nothing
    // is started.
    h->attachApp();
    NFCStartApp(text);
    const auto copies = toApp(APP_MSG_COPY_DATA);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].kind, LinkMessage::CopyData);
    EXPECT_EQ(copies[0].data, std::string("-nfcstr ") + text + std::string(1, '\0'));
    EXPECT_EQ(launcher.starts().size(), 1u);
}

TEST_F(AppLink, TheBrushIsMultiTouchId100)
{
    connect(BOARD_TYPE_IR);
    h->attachApp();
    int x = 0, y = 0;
    // Brush positions go out as pixels from AbsToPixel. Three signals bring four switch commands,
    // each (100 << 16) + 12 with the packed position.
    ASSERT_TRUE(AbsToPixel(601, 32768, 16384, &x, &y));
    APP_SendPenSignal(601, 1, PEN_TYPE_BRUSH_DOWN, 32768, 16384, 40, 0);
    APP_SendPenSignal(601, 1, PEN_TYPE_BRUSH_DOWN, 32768, 16384, 41, 0);
    APP_SendPenSignal(601, 1, PEN_TYPE_BRUSH_UP, 32768, 16384, 42, 0);
    const auto switches = toApp(APP_MSG_COMMAND);
    ASSERT_EQ(switches.size(), 4u);
    for (const LinkMessage &m : switches) {
        EXPECT_EQ(m.wParam, (100 << 16) + 12);
        EXPECT_EQ(m.lParam, PackXY(x, y));
    }
    const auto pens = toApp(APP_MSG_PEN);
    ASSERT_EQ(pens.size(), 3u);
    // The pen codes are 301 for the first down, 302 for a repeated down and 300 for the lift. The
    // upper half of lParam carries the sixth argument, 40, 41 and 42.
    const int codes[3] = {301, 302, 300};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pens[i].wParam, (std::int64_t(codes[i]) << 16) + x) << i;
        EXPECT_EQ(pens[i].lParam, (std::int64_t(40 + i) << 16) + y) << i;
    }
    EXPECT_EQ(g_nAppState, 3);
}

TEST_F(AppLink, OtherPensByCoordinateMode)
{
    connect(BOARD_TYPE_IR);
    h->attachApp();
    const int seq = g_cPool.GetSeq(601);
    // Pen 4's multi-touch id 3 is above 2, so absolute mode (0) sends nothing for it.
    g_nMTPenID[seq][4] = 3;
    g_nPenState[seq][4] = 3;
    g_nAppPenCoordMode = 0;
    APP_SendPenSignal(601, 4, 1, 1000, 2000, 0, 0);
    EXPECT_TRUE(toApp(APP_MSG_PEN).empty()) << "ids above 2 are for pixel mode only";

    g_nAppPenCoordMode = 1;
    int x = 0, y = 0;
    ASSERT_TRUE(AbsToPixel(601, 1000, 2000, &x, &y));
    // In pixel mode the first down sends 10, a repeated down 11 and the lift 9. The second lift
    // sends nothing, and lParam holds y alone.
    APP_SendPenSignal(601, 4, 1, 1000, 2000, 0, 0);
    APP_SendPenSignal(601, 4, 1, 1000, 2000, 0, 0);
    APP_SendPenSignal(601, 4, 3, 1000, 2000, 0, 0);
    APP_SendPenSignal(601, 4, 3, 1000, 2000, 0, 0); // already lifted
    const auto pens = toApp(APP_MSG_PEN);
    ASSERT_EQ(pens.size(), 3u);
    EXPECT_EQ(pens[0].wParam, (std::int64_t(10) << 16) + x);
    EXPECT_EQ(pens[1].wParam, (std::int64_t(11) << 16) + x);
    EXPECT_EQ(pens[2].wParam, (std::int64_t(9) << 16) + x);
    EXPECT_EQ(pens[0].lParam, y);

    // Absolute mode for ids 1 and 2: the position in absolute units.
    g_nAppPenCoordMode = 0;
    // Pen 5 with multi-touch id 2 in absolute mode sends code 7 with the raw 1000 and 2000, not
    // pixels.
    g_nMTPenID[seq][5] = 2;
    g_nPenState[seq][5] = 3;
    h->app.clear();
    APP_SendPenSignal(601, 5, 1, 1000, 2000, 0, 0);
    ASSERT_EQ(toApp(APP_MSG_PEN).size(), 1u);
    EXPECT_EQ(toApp(APP_MSG_PEN)[0].wParam, (std::int64_t(7) << 16) + 1000);
    EXPECT_EQ(toApp(APP_MSG_PEN)[0].lParam, 2000);
}

TEST_F(AppLink, PenColourIsSentOnChangeWithTheSecondScreenMark)
{
    connect(BOARD_TYPE_IR);
    h->attachApp();
    const int seq = g_cPool.GetSeq(601);
    // The colour in the upper half of lParam is sent as command 30 only when it changes, so the
    // repeated 2 is dropped. Once the board's screen starts at x 1920, colour 3 goes as 3 + 5.
    APP_EnterSpecialStatus(seq, 10, 2 << 16);
    APP_EnterSpecialStatus(seq, 10, 2 << 16);
    g_cPool.ConInfo[seq].ActScreenStartX = 1920;
    APP_EnterSpecialStatus(seq, 10, 3 << 16);
    const auto m = toApp(APP_MSG_COMMAND);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].wParam, 30);
    EXPECT_EQ(m[0].lParam, 2);
    EXPECT_EQ(m[1].lParam, 3 + 5);
}

TEST_F(AppLink, SpecialStatesAsMessages)
{
    connect(BOARD_TYPE_IR);
    h->attachApp();
    const int seq = g_cPool.GetSeq(601);
    struct Row {
        int state;
        LinkMessage::Kind kind;
        std::int64_t code;
        int appState;
    } rows[] = {{6, LinkMessage::Send, 20, 6}, {7, LinkMessage::Send, 21, 3}, {8, LinkMessage::Send, 40, 8},
                {9, LinkMessage::Send, 41, 3}, {5, LinkMessage::Post, 22, 3}, {16, LinkMessage::Post, 71, 3},
                {17, LinkMessage::Post, 71, 3}};
    // Each special state sends its code by send or post and leaves the app state shown; states 7,
    // 9, 5, 16 and 17 all leave 3.
    for (const Row &r : rows) {
        h->app.clear();
        APP_EnterSpecialStatus(seq, r.state, 0);
        const auto m = toApp(APP_MSG_COMMAND);
        ASSERT_EQ(m.size(), 1u) << r.state;
        EXPECT_EQ(m[0].kind, r.kind) << r.state;
        EXPECT_EQ(m[0].wParam, r.code) << r.state;
        EXPECT_EQ(g_nAppState, r.appState) << r.state;
    }
    // Not attached: the state still changes, nothing is sent.
    g_nAppRunning = 0;
    h->app.clear();
    APP_EnterSpecialStatus(seq, 8, 0);
    EXPECT_EQ(g_nAppState, 8);
    EXPECT_TRUE(toApp(APP_MSG_COMMAND).empty());
}

TEST_F(AppLink, BoardPresenceNotices)
{
    RecordingLauncher launcher;
    std::strcpy(g_szAppPath, "/opt/wb");
    g_nHowToStartApp = 3;
    // Unattached with how-to-start 3, a connection starts the application with -maxwhitepage.
    WinApp_ConnectedChanged(1);
    ASSERT_EQ(launcher.starts().size(), 1u);
    EXPECT_EQ(launcher.starts()[0].arguments, QStringList{"-maxwhitepage"});

    // Attached without OEM support, a connection sends command 10 with lParam 1. With OEM support,
    // a connection sends a dual-pen notice of 2 and a disconnection one of 1.
    h->attachApp();
    g_nSupportOEMSoftware = 0;
    WinApp_ConnectedChanged(1);
    g_nSupportOEMSoftware = 1;
    WinApp_ConnectedChanged(1);
    WinApp_ConnectedChanged(0);
    const auto all = h->app.messages();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].msg, APP_MSG_COMMAND);
    EXPECT_EQ(all[0].wParam, 10);
    EXPECT_EQ(all[0].lParam, 1);
    EXPECT_EQ(all[1].msg, APP_MSG_DUAL_PEN);
    EXPECT_EQ(all[1].wParam, 2);
    EXPECT_EQ(all[2].wParam, 1);
}

TEST_F(AppLink, TcpModeQueuesFrames)
{
    connect(BOARD_TYPE_IR);
    g_nUseSocketWithAPP = 1;
    g_nAppRunning = 1; // a client is connected
    const int seq = g_cPool.GetSeq(601);
    int x = 0, y = 0;
    ASSERT_TRUE(AbsToPixel(601, 40000, 30000, &x, &y));
    // hi and lo split a value into its high and low byte, which holds for 0..65535.
    const auto hi = [](int v) { return static_cast<unsigned char>(v / 256); };
    const auto lo = [](int v) { return static_cast<unsigned char>(v % 256); };

    // Each frame is 0xF3, its total length, a type byte, the data and 0xF4. The button frame is 11
    // bytes: type 0x10, key 3, the fourth argument 5, posFlag 0, then 1000 and 700 high byte
    // first.
    APP_SendButtonToApp(601, 1, 1, 5, 3, 0, 1000, 700);
    APP_SendButtonToApp(601, 1, 3, 5, 3, 0, 1000, 700); // lifts are not framed
    APP_EnterSpecialStatus(seq, 10, 4 << 16);
    // A repeated colour 4 and a repeated state 8 queue one frame each (0x11 4 and 0x20 1); state 9
    // queues 0x20 0.
    APP_EnterSpecialStatus(seq, 10, 4 << 16);
    APP_EnterSpecialStatus(seq, 8, 0);
    APP_EnterSpecialStatus(seq, 8, 0);
    APP_EnterSpecialStatus(seq, 9, 0);
    // Brush down, repeated down and up queue type 0x30 with 0, 2 and 1, the pixel position and 300
    // (0x012C). Pen 3 down and up queue 0x41 with 0 and 1, and the switch to work pen 2 queues
    // 0x40 2.
    APP_SendPenSignal(601, 1, PEN_TYPE_BRUSH_DOWN, 40000, 30000, 300, 0);
    APP_SendPenSignal(601, 1, PEN_TYPE_BRUSH_DOWN, 40000, 30000, 300, 0);
    APP_SendPenSignal(601, 1, PEN_TYPE_BRUSH_UP, 40000, 30000, 300, 0);
    g_nPenState[seq][3] = 3;
    APP_SendPenSignal(601, 3, 1, 40000, 30000, 0, 0);
    APP_SendPenSignal(601, 3, 3, 40000, 30000, 0, 0);
    g_nWorkPenID = 2;
    APP_SwitchToPen(seq, 40000, 30000);

    using F = std::vector<unsigned char>;
    const std::vector<F> expected = {
        {0xF3, 0x0B, 0x10, 3, 5, 0, 0x03, 0xE8, 0x02, 0xBC, 0xF4},
        {0xF3, 0x05, 0x11, 4, 0xF4},
        {0xF3, 0x05, 0x20, 1, 0xF4},
        {0xF3, 0x05, 0x20, 0, 0xF4},
        {0xF3, 0x0B, 0x30, 0, hi(x), lo(x), hi(y), lo(y), 0x01, 0x2C, 0xF4},
        {0xF3, 0x0B, 0x30, 2, hi(x), lo(x), hi(y), lo(y), 0x01, 0x2C, 0xF4},
        {0xF3, 0x0B, 0x30, 1, hi(x), lo(x), hi(y), lo(y), 0x01, 0x2C, 0xF4},
        {0xF3, 0x0A, 0x41, 3, 0, hi(x), lo(x), hi(y), lo(y), 0xF4},
        {0xF3, 0x0A, 0x41, 3, 1, hi(x), lo(x), hi(y), lo(y), 0xF4},
        {0xF3, 0x05, 0x40, 2, 0xF4},
    };
    EXPECT_EQ(frames(), expected);
    EXPECT_TRUE(h->app.messages().empty()) << "TCP mode sends no window message";
}

TEST_F(AppLink, AttachmentEndsWithTheWindowAndResetsTheSensorChoice)
{
    h->attachApp();
    g_nAppSensorSel = 1;
    EXPECT_EQ(IsAppRuning(), 1);
    EXPECT_EQ(g_nAppSensorSel.load(), 1);
    // Attachment follows the window: once the window is removed, IsAppRuning answers 0 and the
    // sensor choice falls back to 2.
    h->app.removeWindow(g_hAppWnd);
    EXPECT_EQ(IsAppRuning(), 0);
    EXPECT_EQ(g_nAppSensorSel.load(), 2);
    // In TCP mode the server's flag alone tells.
    g_nUseSocketWithAPP = 1;
    g_nAppRunning = 1;
    EXPECT_EQ(IsAppRuning(), 1);
}

TEST_F(AppLink, PositionsOfStates14And15AreAbsolute)
{
    connect(BOARD_TYPE_IR);
    h->attachApp();
    h->feed(601, 1, 1, 66535, 66535); // the main pen, at the middle
    const int seq = g_cPool.GetSeq(601);
    // The main pen's position is read from g_pPenPos. States 14 and 15 send commands 23 and 24
    // with that position packed as it is, without turning it into pixels.
    const CALPOINT a = g_pPenPos[seq][MT_FindPenByContact(g_nWorkPenID)];
    ASSERT_NE(a.x, 0);
    h->app.clear();
    APP_EnterSpecialStatus(seq, 14, 0);
    APP_EnterSpecialStatus(seq, 15, 0);
    const auto m = toApp(APP_MSG_COMMAND);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].wParam, 23);
    EXPECT_EQ(m[1].wParam, 24);
    EXPECT_EQ(m[0].lParam, PackXY(a.x, a.y));
}

TEST_F(AppLink, ColourKeysOfStripLayouts13And14StartTheApplication)
{
    RecordingLauncher launcher;
    connect(BOARD_TYPE_IR, 601, 13);
    std::strcpy(g_szAppPath, "/opt/wb");
    const int seq = g_cPool.GetSeq(601);
    // With strip layout 13, five colours give four starts with drawing arguments in the order
    // shown, and no window message.
    for (int c : {1, 2, 3, 4, 5})
        APP_EnterSpecialStatus(seq, 10, c << 16);
    const auto s = launcher.starts();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].arguments, (QStringList{"drawing", "pen", "red"}));
    EXPECT_EQ(s[1].arguments, (QStringList{"drawing", "pen", "black"}));
    EXPECT_EQ(s[2].arguments, (QStringList{"drawing", "pen", "blue"}));
    EXPECT_EQ(s[3].arguments, (QStringList{"drawing", "eraser"}));
    EXPECT_TRUE(h->app.messages().empty());
}

TEST_F(AppLink, PenColourStartsTheApplicationWhenItIsNotAttached)
{
    RecordingLauncher launcher;
    connect(BOARD_TYPE_IR);
    std::strcpy(g_szAppPath, "/opt/wb");
    g_nHowToStartApp = 1;
    const int seq = g_cPool.GetSeq(601);
    // Unattached in message mode, colour 3 starts -bluepen. In TCP mode with no client, colour 1
    // starts -redpen. Colour 0 starts nothing, and no frame is queued.
    APP_EnterSpecialStatus(seq, 10, 3 << 16); // message mode
    g_nUseSocketWithAPP = 1;
    APP_EnterSpecialStatus(seq, 10, 1 << 16); // TCP mode, no client
    APP_EnterSpecialStatus(seq, 10, 0);       // no colour: nothing
    const auto s = launcher.starts();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].arguments, QStringList{"-bluepen"});
    EXPECT_EQ(s[1].arguments, QStringList{"-redpen"});
    EXPECT_TRUE(frames().empty());
}

TEST_F(AppLink, PartnerEditionReportsOtherPensItself)
{
    connect(BOARD_TYPE_IR);
    h->attachApp();
    g_nManufacture = 10;
    g_nSupportOEMSoftware = 1;
    const int seq = g_cPool.GetSeq(601);
    int x = 0, y = 0;
    ASSERT_TRUE(AbsToPixel(601, 20000, 30000, &x, &y));
    g_nKZRMainPen = 1;
    struct Row {
        int penType;
        std::int64_t wParam; // -1: nothing
    } rows[] = {{1, 241}, {1, 242}, {3, 243}, {3, 0}, {6, -1}};
    // Manufacture 10 with OEM support sends pen 2 as other-pen messages, with x in the low 16 bits
    // of the pixel position. The codes are 241 for the first down, 242 for a repeated down, 243
    // for the lift and 0 for a second lift; type 6 sends nothing.
    for (const Row &r : rows) {
        h->app.clear();
        KZR_SetPenNoSignal(seq, 2, 0, r.penType, 20000, 30000);
        const auto m = toApp(APP_MSG_OTHER_PEN);
        if (r.wParam < 0) {
            EXPECT_TRUE(m.empty());
            continue;
        }
        ASSERT_EQ(m.size(), 1u) << r.penType;
        EXPECT_EQ(m[0].wParam, r.wParam);
        EXPECT_EQ(m[0].lParam, x | (std::int64_t(y) << 16));
    }
    // The announced main pen drives the mouse instead.
    h->app.clear();
    h->injector.clear();
    // Pen 1, the announced main pen, sends no other-pen message and injects input instead.
    KZR_SetPenNoSignal(seq, 1, 0, 1, 20000, 30000);
    EXPECT_TRUE(toApp(APP_MSG_OTHER_PEN).empty());
    EXPECT_FALSE(h->injector.events().empty());
    // The main-pen switch is sent and remembered.
    KZR_SendMsgToApp(APP_MSG_MAIN_PEN, 1, 2);
    const auto sw = toApp(APP_MSG_MAIN_PEN);
    ASSERT_EQ(sw.size(), 1u);
    EXPECT_EQ(sw[0].kind, LinkMessage::Send);
    EXPECT_EQ(g_nKZRMainPen, 2);
    // Nothing of the ordinary main-pen announcement in this edition.
    h->app.clear();
    WinAPP_SwitchToPen_MT(seq, 1, 10, 10);
    EXPECT_TRUE(h->app.messages().empty());
}

// The pipeline tells the partner application of a new main pen only when
// it changes between pen 1 and another pen.
TEST_F(AppLink, PartnerEditionHearsOfTheMainPenWhenItChanges)
{
    connect(BOARD_TYPE_IR);
    h->attachApp();
    g_nManufacture = 10;
    g_nSupportOEMSoftware = 1;
    g_nRover = 0;
    g_nKZRMainPen = 1;
    struct Row {
        int pen;
        std::int64_t wParam, lParam; // 0: no announcement
    } rows[] = {{1, 0, 0}, {2, 1, 2}, {3, 0, 0}, {1, 2, 1}};
    // g_nKZRMainPen starts at 1. Pen 1 announces nothing and pen 2 announces (1, 2); pen 3
    // announces nothing because pen 1 is not part of the change, and pen 1 again announces (2, 1).
    // Each announcement is stored as the new main pen.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.pen);
        h->app.clear();
        g_nWorkPenID = 0; // the next contact becomes the main pen
        h->feed(601, r.pen, PEN_TYPE_CONTACT, 20001, 66535);
        const auto sw = toApp(APP_MSG_MAIN_PEN);
        if (r.wParam == 0) {
            EXPECT_TRUE(sw.empty());
            continue;
        }
        ASSERT_EQ(sw.size(), 1u);
        EXPECT_EQ(sw[0].wParam, r.wParam);
        EXPECT_EQ(sw[0].lParam, r.lParam);
        EXPECT_EQ(g_nKZRMainPen, r.lParam);
    }
    // Other editions announce nothing.
    g_nManufacture = 0;
    g_nWorkPenID = 0;
    h->app.clear();
    h->feed(601, 2, PEN_TYPE_CONTACT, 20001, 66535);
    EXPECT_TRUE(toApp(APP_MSG_MAIN_PEN).empty());
}

} // namespace
