// The tray's menus and icons as the state makes them.
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "app/tray_menu.h"
#include "boardcomm/em_board.h"
#include "boardcomm/hid_enum.h"
#include "foundation/config_globals.h"
#include "support/pipeline_harness.h"
#include "touch/app_link.h"
#include "touch/connect_pool.h"

using tavimo::test::PipelineHarness;

namespace {

// A menu as one line: slot names, "|" for a separator.
std::string Line(const TrayMenu &m)
{
    // The entries are joined with single spaces, so entries SetScreenDialog, a separator and About
    // read "SetScreenDialog | About". A menu that opens with a separator reads "| About ...".
    std::string out;
    for (const TrayMenuEntry &e : m.entries) {
        if (!out.empty())
            out += ' ';
        // A separator shows as "|", and an action shows as the slot name that TrayActionInfoOf
        // gives for it.
        out += e.kind == TrayMenuEntry::Separator ? "|" : TrayActionInfoOf(e.action).slot;
    }
    return out;
}

// One board of type 0 connected; the settings a default serverconfig.dat
// gives (the configuration editor's entry is on).
TrayMenuState Connected()
{
    // Every field not set here keeps its TrayMenuState default, so each case changes only what its
    // name is about.
    TrayMenuState s;
    s.configMenu = 1;
    s.poolTotal = 1;
    s.boardTypes = {0};
    s.slot0BoardType = 0;
    return s;
}

TrayMenuState NoBoard()
{
    // This is built from Connected, so configMenu stays 1. A slot 0 of -1 is also what
    // TrayMenuStateNow reports for a freed slot 0, as the FreedSlotZero test checks.
    TrayMenuState s = Connected();
    s.poolTotal = 0;
    s.boardTypes.clear();
    s.slot0BoardType = -1;
    return s;
}

// The state is a function, so each test run builds its own state. The name serves both as the
// test's name and as its printed form.
struct MenuCase {
    const char *name;
    std::function<TrayMenuState()> state;
    TrayMenuKind kind;
    const char *menu;
};

// gtest finds this PrintTo by argument-dependent lookup, so a failing case prints its name instead
// of the struct's raw bytes.
void PrintTo(const MenuCase &c, std::ostream *os)
{
    *os << c.name;
}

const TrayMenuKind kFull = TrayMenuKind::Full;
const TrayMenuKind kReduced = TrayMenuKind::Reduced;

// In these expected lines, a Reduced menu puts a separator where a Full menu has SetScreenDialog,
// and About and DealWithQuit always come last.
const MenuCase kMenuCases[] = {
    {"DefaultConnected", [] { return Connected(); }, kFull, "SetScreenDialog | SetConfigDialog | About DealWithQuit"},
    {"DualThreeCalibratesLeftAndRight",
     [] {
         auto s = Connected();
         // A dualMode of 3 replaces SetScreenDialog with the left and right calibration entries,
         // while 1 keeps it.
         s.dualMode = 3;
         return s;
     },
     kFull, "DealWithLeftCalibrate | DealWithRightCalibrate | SetConfigDialog | About DealWithQuit"},
    {"DualOneKeepsScreenEntry",
     [] {
         auto s = Connected();
         s.dualMode = 1;
         return s;
     },
     kFull, "SetScreenDialog | SetConfigDialog | About DealWithQuit"},
    {"BurningAndNoDriverAndTestPages",
     [] {
         auto s = Connected();
         s.writeFlash = 1;
         s.noDriverCalMenu = 1;
         s.hotkeyTestPage = 1;
         s.simulateHotkey = 1;
         s.linearTest = 1;
         s.lightTest = 1;
         return s;
     },
     kFull,
     "BurnBoardInfoDialog | SetScreenDialog DealWithNoDriverCalibrate | HotKeytest | SimulateHotkeyDialog | "
     "LinearTestDialog | LightTestDialog | SetConfigDialog | About DealWithQuit"},
    {"RemoteDiagnosisBeforeSettings",
     [] {
         auto s = Connected();
         s.remoteDiagnose = 1;
         return s;
     },
     kFull, "SetScreenDialog | RemoteDiagnoseDialog | SetConfigDialog | About DealWithQuit"},
    {"EditionSeventeenHidesDiagnosisAndSettings",
     [] {
         auto s = Connected();
         // An edition of 17 drops both RemoteDiagnoseDialog and SetConfigDialog even though
         // remoteDiagnose is set. An edition of 22 is expected to look like the default.
         s.manufacture = 17;
         s.remoteDiagnose = 1;
         return s;
     },
     kFull, "SetScreenDialog | About DealWithQuit"},
    {"EditionSeventeenReduced",
     [] {
         auto s = NoBoard();
         s.manufacture = 17;
         s.remoteDiagnose = 1;
         return s;
     },
     kReduced, "| About DealWithQuit"},
    {"EditionTwentyTwoLikeDefault",
     [] {
         auto s = Connected();
         s.manufacture = 22;
         s.remoteDiagnose = 1;
         return s;
     },
     kFull, "SetScreenDialog | RemoteDiagnoseDialog | SetConfigDialog | About DealWithQuit"},
    {"CapacitiveBoardInSlotZero",
     [] {
         auto s = Connected();
         s.boardTypes = {15};
         s.slot0BoardType = 15;
         s.capSensivity = 1;
         return s;
     },
     kFull, "SetScreenDialog | SetConfigDialog | DealWithCapSen | About DealWithQuit"},
    {"CapacitiveBoardInSlotOne",
     [] {
         auto s = Connected();
         // The capacitive type 15 sits in slot one here, and slot0BoardType is 0, so
         // DealWithCapSen is not offered: only slot 0's type counts.
         s.poolTotal = 2;
         s.boardTypes = {0, 15};
         s.slot0BoardType = 0;
         s.capSensivity = 1;
         return s;
     },
     kFull, "SetScreenDialog | SetConfigDialog | About DealWithQuit"},
    {"CapacitiveSlotZeroWithoutSensitivityKey",
     [] {
         // Type 15 in slot 0 without capSensivity gives no DealWithCapSen entry either. Both
         // conditions are needed.
         auto s = Connected();
         s.boardTypes = {15};
         s.slot0BoardType = 15;
         return s;
     },
     kFull, "SetScreenDialog | SetConfigDialog | About DealWithQuit"},
    {"CapacitiveSlotZeroReduced",
     [] {
         auto s = Connected();
         // Setting supportOtherBrd together with otherBrdType turns the menu Reduced even with a
         // board connected, while slot 0's type 15 still brings DealWithCapSen.
         s.supportOtherBrd = 1;
         s.otherBrdType = 1;
         s.slot0BoardType = 15;
         s.capSensivity = 1;
         return s;
     },
     kReduced, "| SetConfigDialog | DealWithCapSen | About DealWithQuit"},
    {"MultiIRTestWithoutMultiIRBoard",
     [] {
         auto s = Connected();
         s.multiIRTest = 1;
         return s;
     },
     kFull, "SetScreenDialog | SetConfigDialog | About DealWithQuit"},
    {"MultiIRTestWithMultiIRFrame",
     [] {
         auto s = Connected();
         s.poolTotal = 2;
         // A board type of 13 or 11 among the pool's types, together with multiIRTest, brings
         // MultiIRTestDialog. Type 8 without multiIRTest brings nothing.
         s.boardTypes = {0, 13};
         s.multiIRTest = 1;
         return s;
     },
     kFull, "SetScreenDialog | MultiIRTestDialog | SetConfigDialog | About DealWithQuit"},
    {"MultiIRTestWithCompositeBoard",
     [] {
         auto s = Connected();
         s.boardTypes = {11};
         s.multiIRTest = 1;
         return s;
     },
     kFull, "SetScreenDialog | MultiIRTestDialog | SetConfigDialog | About DealWithQuit"},
    {"MultiIRFrameWithoutTestMode",
     [] {
         auto s = Connected();
         s.boardTypes = {8};
         return s;
     },
     kFull, "SetScreenDialog | SetConfigDialog | About DealWithQuit"},
    {"MultiIRTestReducedWithoutBoard",
     [] {
         auto s = NoBoard();
         // With no board, the Reduced menu shows MultiIRTestDialog on multiIRTest alone.
         s.multiIRTest = 1;
         return s;
     },
     kReduced, "| MultiIRTestDialog | SetConfigDialog | About DealWithQuit"},
    {"AccessPointOne",
     [] {
         auto s = Connected();
         s.apShowMenu = 1;
         return s;
     },
     kFull, "SetScreenDialog | SetConfigDialog | DealWithSetAP | About DealWithQuit"},
    {"AccessPointTwoLikeOne",
     [] {
         auto s = Connected();
         s.apShowMenu = 2;
         return s;
     },
     kFull, "SetScreenDialog | SetConfigDialog | DealWithSetAP | About DealWithQuit"},
    {"AccessPointThreeIsOff",
     [] {
         auto s = Connected();
         // An apShowMenu of 1 or 2 shows DealWithSetAP, and 3 shows nothing.
         s.apShowMenu = 3;
         return s;
     },
     kFull, "SetScreenDialog | SetConfigDialog | About DealWithQuit"},
    {"AccessPointReduced",
     [] {
         auto s = NoBoard();
         s.apShowMenu = 2;
         return s;
     },
     kReduced, "| SetConfigDialog | DealWithSetAP | About DealWithQuit"},
    {"ProjectorNeedsNfcKindTwo",
     [] {
         auto s = Connected();
         s.projectorMenu = 1;
         // DealWithSetProjector appears only when projectorMenu is paired with nfcDevType 2, not
         // 1.
         s.nfcDevType = 2;
         return s;
     },
     kFull, "SetScreenDialog | SetConfigDialog | DealWithSetProjector | About DealWithQuit"},
    {"ProjectorWithNfcKindOne",
     [] {
         auto s = Connected();
         s.projectorMenu = 1;
         s.nfcDevType = 1;
         return s;
     },
     kFull, "SetScreenDialog | SetConfigDialog | About DealWithQuit"},
    {"DongleWithPacketLossTest",
     [] {
         auto s = Connected();
         // The dongle adds SetWirelessDialog, and with hotkeyTestPage also PktLossTestDialog.
         // HotKeytest appears only in the Full menu; the Reduced DongleReduced line has none.
         s.donglePresent = true;
         s.hotkeyTestPage = 1;
         return s;
     },
     kFull,
     "SetScreenDialog | HotKeytest | SetWirelessDialog | PktLossTestDialog | SetConfigDialog | About DealWithQuit"},
    {"DongleReduced",
     [] {
         auto s = NoBoard();
         s.donglePresent = true;
         s.hotkeyTestPage = 1;
         return s;
     },
     kReduced, "| SetWirelessDialog | PktLossTestDialog | SetConfigDialog | About DealWithQuit"},
    {"OtherVendorBoardReduced",
     [] {
         auto s = Connected();
         // The expected line keeps BurnBoardInfoDialog ahead of the opening separator and has two
         // separators in a row. The dualMode 3 calibration entries do not appear.
         s.supportOtherBrd = 1;
         s.otherBrdType = 1;
         s.writeFlash = 1;
         s.remoteDiagnose = 1;
         s.lightTest = 1;
         s.multiIRTest = 1;
         s.dualMode = 3;
         return s;
     },
     kReduced,
     "BurnBoardInfoDialog | | RemoteDiagnoseDialog | MultiIRTestDialog | LightTestDialog | SetConfigDialog | "
     "About DealWithQuit"},
    {"OtherVendorBoardNotSupported",
     [] {
         auto s = Connected();
         // otherBrdType without supportOtherBrd leaves the menu Full and unchanged.
         s.otherBrdType = 1;
         return s;
     },
     kFull, "SetScreenDialog | SetConfigDialog | About DealWithQuit"},
    {"TouchOffStillFull",
     [] {
         auto s = Connected();
         // Turning touch off changes the icon, not the menu.
         s.enableTouch = 0;
         return s;
     },
     kFull, "SetScreenDialog | SetConfigDialog | About DealWithQuit"},
};

class TrayMenuTable : public ::testing::TestWithParam<MenuCase> {};

TEST_P(TrayMenuTable, EntriesInOrder)
{
    const MenuCase &c = GetParam();
    // The case's state function runs here, so no case sees another's changes.
    const TrayMenu m = BuildTrayMenu(c.state());
    EXPECT_EQ(m.kind, c.kind);
    // Every table case expects an attachable menu; only an inconsistent pool clears attach.
    EXPECT_TRUE(m.attach);
    EXPECT_EQ(Line(m), c.menu);
}

// gtest needs test names that are unique and made of letters, digits and underscores, which the
// case names are.
INSTANTIATE_TEST_SUITE_P(Cases, TrayMenuTable, ::testing::ValuesIn(kMenuCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TrayMenu, InconsistentPoolLeavesMenuUnattachedAfterTheFixedEntries)
{
    TrayMenuState s = Connected();
    s.hotkeyTestPage = 1;
    // With the pool marked inconsistent, the full build stops after its fixed leading entries and
    // leaves attach false. So SetConfigDialog, About and DealWithQuit are missing.
    s.poolConsistent = false;
    const TrayMenu m = BuildFullTrayMenu(s);
    EXPECT_FALSE(m.attach);
    EXPECT_EQ(Line(m), "SetScreenDialog | HotKeytest");
    // The other vendor's board skips the walk, so nothing can fail there.
    s.supportOtherBrd = 1;
    s.otherBrdType = 1;
    EXPECT_TRUE(BuildFullTrayMenu(s).attach);
}

TEST(TrayMenu, ActionTableInCreationOrderWithDistinctTexts)
{
    const auto &t = TrayActionTable();
    // This checks that the table's index equals each entry's enum value, so TrayActionInfoOf can
    // index by action.
    for (int i = 0; i < TRAY_ACTION_NUM; ++i)
        EXPECT_EQ(static_cast<int>(t[i].action), i) << t[i].slot;
    EXPECT_STREQ(TrayActionInfoOf(TrayAction::SetConfigDialog).slot, "SetConfigDialog");
    // These text ids are pinned so that a reordered table cannot silently swap the texts.
    EXPECT_EQ(TrayActionInfoOf(TrayAction::SetConfigDialog).textId, 650);
    EXPECT_EQ(TrayActionInfoOf(TrayAction::DealWithQuit).textId, 10);
    EXPECT_EQ(TrayActionInfoOf(TrayAction::LightTestDialog).textId, 609);
    // The pairwise loop checks every pair of entries once, so no two actions share a text id.
    for (int i = 0; i < TRAY_ACTION_NUM; ++i)
        for (int j = i + 1; j < TRAY_ACTION_NUM; ++j)
            EXPECT_NE(t[i].textId, t[j].textId) << t[i].slot << " " << t[j].slot;
}

// The pool and the globals as a running program has them.
class TrayStateNow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The seven saved values follow this order, and TearDown restores them by the same
        // indices. g_com_nNFCDevType is saved but not set here, because one test changes it.
        saved = {g_nCapSensivity, g_nSupportOtherBrd, g_nOtherBrdType,  g_nEnableTouch,
                 g_nDualMode,     g_nManufacture,     g_com_nNFCDevType};
        // capSensivity is fixed at 1 so that only the pool decides whether DealWithCapSen appears.
        g_nCapSensivity = 1;
        g_nSupportOtherBrd = 0;
        g_nOtherBrdType = 0;
        g_nEnableTouch = 1;
        g_nDualMode = 0;
        g_nManufacture = 0;
    }
    void TearDown() override
    {
        g_nCapSensivity = saved[0];
        g_nSupportOtherBrd = saved[1];
        g_nOtherBrdType = saved[2];
        g_nEnableTouch = saved[3];
        g_nDualMode = saved[4];
        g_nManufacture = saved[5];
        g_com_nNFCDevType = saved[6];
    }
    // The board is added through the pool as a running program does, with connectType 2. The tests
    // assert that the result is 0.
    static int Add(int comNo, int boardType)
    {
        CONNECTINFO ci{};
        ci.comNo = comNo;
        ci.boardType = boardType;
        ci.connectType = 2;
        return g_cPool.AddToPool(ci, HOTKEYINFO{}, FREQINFO{});
    }
    // Only Action entries are checked, so a separator's action field never counts.
    static bool HasCapSen(const TrayMenu &m)
    {
        for (const TrayMenuEntry &e : m.entries)
            if (e.kind == TrayMenuEntry::Action && e.action == TrayAction::DealWithCapSen)
                return true;
        return false;
    }

    PipelineHarness h;
    std::array<int, 7> saved{};
};

TEST_F(TrayStateNow, ReadsPoolInSlotOrder)
{
    // The boards are added as 601 with type 0, then 602 with type 15. boardTypes follows slot
    // order, and slot 0 holds type 0, so capacitive sensitivity is not offered.
    ASSERT_EQ(Add(601, 0), 0);
    ASSERT_EQ(Add(602, 15), 0);
    TrayMenuState s = TrayMenuStateNow();
    EXPECT_EQ(s.poolTotal, 2);
    EXPECT_EQ(s.boardTypes, (std::vector<int>{0, 15}));
    EXPECT_TRUE(s.poolConsistent);
    EXPECT_EQ(s.slot0BoardType, 0);
    EXPECT_FALSE(HasCapSen(BuildTrayMenu(s)));
    EXPECT_EQ(TrayLookFor(s), TrayLook::TouchOn);

    // TrayMenuStateNow returns a copy, so the changed globals show only after it is called again.
    g_nEnableTouch = 0;
    g_com_nNFCDevType = 2;
    s = TrayMenuStateNow();
    EXPECT_EQ(TrayLookFor(s), TrayLook::TouchOff);
    EXPECT_EQ(s.nfcDevType, 2);
}

TEST_F(TrayStateNow, CapacitiveBoardInSlotZeroOffersSensitivity)
{
    ASSERT_EQ(Add(601, 15), 0);
    EXPECT_TRUE(HasCapSen(BuildTrayMenu(TrayMenuStateNow())));
}

TEST_F(TrayStateNow, FreedSlotZeroDoesNotKeepItsCapacitiveBoard)
{
    // The pool leaves a removed board's record in its slot; only a used slot
    // counts.
    ASSERT_EQ(Add(601, 15), 0);
    ASSERT_EQ(Add(602, 0), 0);
    // After 601's removal, boardTypes lists only used slots, {0}, and slot 0 reads -1 although its
    // old record with type 15 stays in the slot.
    ASSERT_EQ(g_cPool.RemoveFromPool(601), 0);
    const TrayMenuState s = TrayMenuStateNow();
    EXPECT_EQ(s.slot0BoardType, -1);
    EXPECT_EQ(s.boardTypes, (std::vector<int>{0}));
    EXPECT_FALSE(HasCapSen(BuildTrayMenu(s)));
}

TEST_F(TrayStateNow, EmptyPoolIsTheNoBoardLook)
{
    // Nothing is added, so poolTotal is 0. That gives both the NoBoard look and a Reduced menu.
    const TrayMenuState s = TrayMenuStateNow();
    EXPECT_EQ(s.poolTotal, 0);
    EXPECT_EQ(TrayLookFor(s), TrayLook::NoBoard);
    EXPECT_EQ(BuildTrayMenu(s).kind, TrayMenuKind::Reduced);
}

struct IconCase {
    int manufacture;
    int supportOtherBrd;
    int otherBrdType;
    int enableTouch;
    int poolTotal;
    const char *image;
    int toolTip;
};

// For example, {0,1,1,1,1} gives "Edition0SupportedOtherBoardTouchOnConnected". Every poolTotal
// above 0 names as Connected, and the table's names are unique.
std::string IconCaseName(const IconCase &c)
{
    std::string n = "Edition" + std::to_string(c.manufacture);
    if (c.supportOtherBrd)
        n += "Supported";
    if (c.otherBrdType)
        n += "OtherBoard";
    n += c.enableTouch ? "TouchOn" : "TouchOff";
    n += c.poolTotal > 0 ? "Connected" : "NoBoard";
    return n;
}

void PrintTo(const IconCase &c, std::ostream *os)
{
    *os << IconCaseName(c);
}

class TrayIconTable : public ::testing::TestWithParam<IconCase> {};

TEST_P(TrayIconTable, ImageAndToolTip)
{
    const IconCase &c = GetParam();
    TrayMenuState s;
    s.manufacture = c.manufacture;
    s.supportOtherBrd = c.supportOtherBrd;
    s.otherBrdType = c.otherBrdType;
    s.enableTouch = c.enableTouch;
    s.poolTotal = c.poolTotal;
    // Only the five fields that IconCase sets are given, and every other field keeps its default.
    const TrayIconChoice icon = TrayIconFor(s);
    EXPECT_STREQ(icon.image, c.image);
    EXPECT_EQ(icon.toolTipId, c.toolTip);
}

// In each row the tooltip is 139 with a board and 171 without. With no board the error image wins
// even with touch off, as {0,0,0,0,0} shows. Edition 17 keeps its own images even with another
// vendor's board.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrayIconTable,
    ::testing::Values(
        IconCase{0, 0, 0, 1, 1, ":/images/iconok.png", 139}, IconCase{0, 0, 0, 0, 1, ":/images/disable.png", 139},
        IconCase{0, 0, 0, 1, 0, ":/images/iconerror.png", 171}, IconCase{0, 0, 0, 0, 0, ":/images/iconerror.png", 171},
        IconCase{0, 1, 0, 1, 1, ":/images/iconok.png", 139}, IconCase{0, 0, 1, 1, 1, ":/images/iconok.png", 139},
        IconCase{0, 1, 1, 1, 1, ":/images/otherbrd.png", 139}, IconCase{0, 1, 1, 0, 1, ":/images/disable.png", 139},
        IconCase{0, 1, 1, 1, 0, ":/images/iconerror.png", 171}, IconCase{17, 0, 0, 1, 2, ":/images/QLT_OK.png", 139},
        IconCase{17, 1, 1, 1, 2, ":/images/QLT_OK.png", 139}, IconCase{17, 0, 0, 0, 2, ":/images/QLT_Disable.png", 139},
        IconCase{17, 0, 0, 1, 0, ":/images/QLT_Error.png", 171},
        IconCase{22, 0, 0, 1, 1, ":/images/VantrelBoard.png", 139},
        IconCase{22, 1, 1, 1, 1, ":/images/otherbrd.png", 139}, IconCase{22, 0, 0, 0, 1, ":/images/disable.png", 139},
        IconCase{22, 0, 0, 1, 0, ":/images/VantrelBoardDisconnect.png", 171},
        IconCase{23, 0, 0, 1, 1, ":/images/VantrelBoard_TepaCnt.png", 139},
        IconCase{23, 0, 0, 0, 1, ":/images/disable.png", 139},
        IconCase{23, 0, 0, 1, 0, ":/images/VantrelBoard_TepaDisCnt.png", 171}),
    [](const auto &info) { return IconCaseName(info.param); });

TEST(TrayIcon, ConnectedLookIgnoresThePoolCount)
{
    TrayMenuState s = NoBoard();
    // The pool total is 0 here, yet the connected look is TouchOn, and passing that look to
    // TrayIconFor overrides the pool-derived choice.
    EXPECT_EQ(TrayConnectedLook(s), TrayLook::TouchOn);
    EXPECT_STREQ(TrayIconFor(s, TrayConnectedLook(s)).image, ":/images/iconok.png");
    s.enableTouch = 0;
    EXPECT_STREQ(TrayIconFor(s, TrayConnectedLook(s)).image, ":/images/disable.png");
}

TEST(TrayWindow, TitleByEdition)
{
    TrayMenuState s;
    EXPECT_STREQ(TrayWindowTitle(s), "PZN-Framehost");
    s.manufacture = 10;
    EXPECT_STREQ(TrayWindowTitle(s), "PZN-Framehost");
    // oemSoftware changes the title under edition 10 but not under 17, which keeps the default
    // title.
    s.oemSoftware = 1;
    EXPECT_STREQ(TrayWindowTitle(s), "Slatehost");
    s.manufacture = 17;
    EXPECT_STREQ(TrayWindowTitle(s), "PZN-Framehost");
}

struct PopupCase {
    const char *name;
    QPoint topLeft;
    QRect screen;
    QPoint expected;
};

TEST(TrayMenuPopup, OpensAwayFromTheMainScreensEdges)
{
    // The popup goes 20 pixels right and down of topLeft. If the 200×300 menu would pass the
    // screen's right or bottom edge, it opens width+10 or height+10 back instead. For example,
    // 1800+20+200 = 2020 > 1920 gives 1800−210 = 1590, and 1000+20+300 = 1320 > 1080 gives
    // 1000−310 = 690.
    const QSize menu(200, 300);
    // The edges are the screen rectangle's x+width and y+height. So at x 1280 the right edge is
    // 3200: 3100+220 = 3320 passes it, which gives 3100−210 = 2890. An exact fit, 1720+200 = 1920,
    // still counts as inside.
    const PopupCase cases[] = {
        {"middle", {100, 100}, {0, 0, 1920, 1080}, {120, 120}},
        {"bottom right", {1800, 1000}, {0, 0, 1920, 1080}, {1590, 690}},
        {"right edge exactly", {1700, 760}, {0, 0, 1920, 1080}, {1720, 780}},
        {"past right edge by one", {1701, 761}, {0, 0, 1920, 1080}, {1491, 451}},
        // A primary monitor right of another one: its edges are not its size.
        {"primary at 1280, middle", {2000, 50}, {1280, 0, 1920, 1080}, {2020, 70}},
        {"primary at 1280, right edge", {3100, 1000}, {1280, 0, 1920, 1080}, {2890, 690}},
        {"primary below another", {100, 1500}, {0, 900, 1920, 1080}, {120, 1520}},
    };
    for (const PopupCase &c : cases)
        EXPECT_EQ(TrayMenuPopupPos(c.topLeft, menu, c.screen), c.expected) << c.name;
}

} // namespace
