// The hooks through which the pointer pipeline reaches board communication:
// what the pipeline asks and tells through them, and how it behaves while
// none is installed (the pipeline on its own).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/pipeline_harness.h"
#include "touch/app_link.h"
#include "touch/app_messages.h"
#include "touch/board_hooks.h"
#include "touch/connect_pool.h"
#include "touch/pub_board.h"

using tavimo::test::PipelineHarness;
using tavimo::test::TestBoard;

namespace {

// What the recording hooks saw; plain functions, as the hooks are pointers.
struct Seen {
    // The value RecordedVariant reports, set by each test before asking.
    int variant = -1;
    // Each pen status passed to switchIRPenStatus, in order.
    std::vector<int> penStatus;
    std::vector<int> left;
    // Whether each reported port was still in the pool when the hook ran.
    std::vector<bool> leftStillPooled;
};
// File-level, so the hook functions, plain pointers with no captures, can reach it.
Seen seen;

int RecordedVariant()
{
    return seen.variant;
}
void RecordPenStatus(int status)
{
    seen.penStatus.push_back(status);
}
void RecordBoardLeft(int comNo)
{
    seen.left.push_back(comNo);
    // Checked at call time, to show whether the board had already left the pool when boardLeft
    // ran.
    seen.leftStillPooled.push_back(g_cPool.GetSeq(comNo) >= 0);
}

// A hook set with all three members recording into seen.
BoardHooks Recording()
{
    BoardHooks h;
    h.emirBoardVariant = RecordedVariant;
    h.switchIRPenStatus = RecordPenStatus;
    h.boardLeft = RecordBoardLeft;
    return h;
}

class BoardHooksTest : public ::testing::Test {
protected:
    // Saves the installed hooks and pen mode, clears seen and builds a fresh harness for each
    // test.
    void SetUp() override
    {
        m_installed = Pub_InstalledBoardHooks();
        m_penMode = g_gui_nPenMode.load();
        seen = Seen{};
        h = std::make_unique<PipelineHarness>();
    }
    // The harness is destroyed while the test's hooks are still in place; the saved pen mode and
    // hooks are restored after it.
    void TearDown() override
    {
        h.reset();
        g_gui_nPenMode = m_penMode;
        Pub_InstallBoardHooks(m_installed);
    }

    void connect(int boardType, int comNo = 601)
    {
        TestBoard b;
        b.comNo = comNo;
        b.boardType = boardType;
        // The serial is SN followed by the port number, e.g. SN601.
        b.sn = "SN" + std::to_string(comNo);
        ASSERT_EQ(h->connect(b), 0);
    }

    // Reads the slot's board description and returns its code field as a string; this relies on
    // GetBoardDesc terminating it.
    std::string boardCode(int comNo)
    {
        char ver[BOARD_DESC_VER_LEN], fw[BOARD_DESC_FW_LEN], code[BOARD_DESC_CODE_LEN], sn[BOARD_DESC_SERIAL_LEN];
        EXPECT_EQ(g_cPool.GetBoardDesc(g_cPool.GetSeq(comNo), ver, fw, code, sn), 0);
        return code;
    }

    std::unique_ptr<PipelineHarness> h;

private:
    BoardHooks m_installed;
    int m_penMode = 1;
};

TEST_F(BoardHooksTest, CompositeBoardNamesTheHalfTheHookReports)
{
    // Variant 0 names the IR half and 1 the EM half. -1, an unknown 5, or no hooks at all give
    // both halves.
    struct Row {
        bool hooked;
        int variant;
        const char *prefix;
    } rows[] = {
        {true, 0, "(EM)IR-"}, {true, 1, "EM(IR)-"}, {true, -1, "EMIR-"},
        {true, 5, "EMIR-"},   {false, 0, "EMIR-"}, // without board communication: both halves
    };
    // Both composite types must be named the same way for each row.
    for (int type : {BOARD_TYPE_EMIR, BOARD_TYPE_EMIR_IR}) {
        connect(type);
        for (const Row &r : rows) {
            Pub_InstallBoardHooks(r.hooked ? Recording() : BoardHooks{});
            seen.variant = r.variant;
            const std::string code = boardCode(601);
            EXPECT_EQ(code.compare(0, std::strlen(r.prefix), r.prefix), 0)
                << "type " << type << " variant " << r.variant << " hooked " << r.hooked << ": " << code;
        }
        h->disconnect(601);
    }
}

TEST_F(BoardHooksTest, PenModeCommandAsksTheBoardsForThePenState)
{
    Pub_InstallBoardHooks(Recording());
    struct Row {
        int value;
        std::vector<int> asked;
        int penMode;
    } rows[] = {
        {1, {0}, 1},
        {2, {1}, 2},
        {3, {}, 7}, // refused: nothing asked, the mode stays
        {0, {}, 7},
    };
    for (const Row &r : rows) {
        seen.penStatus.clear();
        g_gui_nPenMode = 7;
        // Message 234 sets the pen mode. Values 1 and 2 ask the boards for pen status 0 and 1; 0
        // and 3 are refused.
        WinAPP_ProcessWinMsg(234, r.value);
        EXPECT_EQ(seen.penStatus, r.asked) << r.value;
        EXPECT_EQ(g_gui_nPenMode.load(), r.penMode) << r.value;
    }

    // Unhooked, the command still sets the mode.
    Pub_InstallBoardHooks(BoardHooks{});
    seen.penStatus.clear();
    WinAPP_ProcessWinMsg(234, 2);
    EXPECT_TRUE(seen.penStatus.empty());
    EXPECT_EQ(g_gui_nPenMode.load(), 2);
}

TEST_F(BoardHooksTest, BoardLeavingThePoolIsReportedAfterItIsGone)
{
    Pub_InstallBoardHooks(Recording());
    connect(BOARD_TYPE_IR, 34);
    connect(BOARD_TYPE_EM, 601);
    // The first disconnect of port 34 succeeds. A second one, and one for a port never connected,
    // fail without calling boardLeft.
    EXPECT_EQ(Pub_BoardDisconnected(34), 0);
    EXPECT_EQ(Pub_BoardDisconnected(34), -1) << "no longer pooled";
    EXPECT_EQ(Pub_BoardDisconnected(99), -1) << "never pooled";
    EXPECT_EQ(seen.left, std::vector<int>{34}) << "only a board that was pooled is reported";
    EXPECT_EQ(seen.leftStillPooled, std::vector<bool>{false});
    EXPECT_GE(g_cPool.GetSeq(601), 0);

    // With no hooks installed, a board still leaves and nothing more is recorded.
    Pub_InstallBoardHooks(BoardHooks{});
    EXPECT_EQ(Pub_BoardDisconnected(601), 0) << "unhooked, a board still leaves";
    EXPECT_EQ(seen.left.size(), 1u);
}

TEST(BoardHooksUnhooked, AnswerAsWithoutBoards)
{
    // Saved so the hooks in place before the test are put back at the end.
    const BoardHooks installed = Pub_InstalledBoardHooks();
    Pub_InstallBoardHooks(BoardHooks{});
    const BoardHooks none = Pub_InstalledBoardHooks();
    EXPECT_EQ(none.emirBoardVariant, nullptr);
    EXPECT_EQ(none.switchIRPenStatus, nullptr);
    EXPECT_EQ(none.boardLeft, nullptr);
    // Without hooks the variant reads -1, and the other two calls do nothing.
    EXPECT_EQ(Pub_EMIRBoardVariant(), -1);
    Pub_SwitchIRPenStatus(1);
    Pub_BoardLeft(34);

    // One member left null goes back to its default alone.
    BoardHooks partial;
    // Only emirBoardVariant is set; each null member falls back to its own default.
    partial.emirBoardVariant = RecordedVariant;
    Pub_InstallBoardHooks(partial);
    seen = Seen{};
    seen.variant = 1;
    EXPECT_EQ(Pub_EMIRBoardVariant(), 1);
    Pub_SwitchIRPenStatus(0);
    EXPECT_TRUE(seen.penStatus.empty());
    // Restores the hooks saved at the start.
    Pub_InstallBoardHooks(installed);
}

} // namespace
