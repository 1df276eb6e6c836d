// The one-tool-at-a-time rule of the tray's tool entries, and the board
// disconnect the tools ask for.
#include "app/tool_opener.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <vector>

#include "boardcomm/pool_slots.h"
#include "touch/connect_pool.h"

namespace {

using namespace tavimo;

struct ToolCase {
    const char *name;
    bool otherToolOpen; // the open flag is set by a tool other than the member
    int member;         // 0 none, 1 hidden (closed earlier), 2 on screen
    bool makeFails;
    bool expectMade;
    bool expectShownNew; // a new tool is on screen and in the member
    bool expectOldKept;  // the member's earlier tool is still the member
    int expectFlag;
};

const ToolCase kToolCases[] = {
    {"FirstOpen", false, 0, false, true, true, false, 1},
    {"OpenToolIsRaisedNotOpenedTwice", false, 2, false, false, false, true, 1},
    {"AnotherToolOpenShowsNothing", true, 0, false, false, false, false, 1},
    {"AnotherToolOpenKeepsClosedMember", true, 1, false, false, false, true, 1},
    {"ClosedToolIsReplaced", false, 1, false, true, true, false, 1},
    {"CreationFailureChangesNothing", false, 1, true, true, false, true, 0},
};

class ToolOpenerTable : public ::testing::TestWithParam<ToolCase> {
protected:
    void SetUp() override { g_gui_bToolDlgOpen = 0; }
    void TearDown() override
    {
        g_gui_bToolDlgOpen = 0;
        delete member.data();
        delete old.data();
    }
    QPointer<QWidget> member;
    QPointer<QWidget> old;
};

TEST_P(ToolOpenerTable, OneToolAtATime)
{
    const ToolCase &c = GetParam();
    if (c.member != 0) {
        old = new QWidget;
        member = old;
        if (c.member == 2) {
            old->show();
            g_gui_bToolDlgOpen = 1;
        }
    }
    if (c.otherToolOpen)
        g_gui_bToolDlgOpen = 1;

    int made = 0;
    std::vector<std::string> steps;
    QWidget *result = OpenTool(
        member, "Test::Open", "tool == NULL",
        [&]() -> QWidget * {
            ++made;
            return c.makeFails ? nullptr : new QWidget;
        },
        [&](QWidget *t) {
            // The flag is set before the tool shows, so a second entry chosen
            // meanwhile finds it.
            steps.push_back(std::string("before:") + (t->isVisible() ? "shown" : "hidden") + ":" +
                            std::to_string(g_gui_bToolDlgOpen.load()));
        },
        [&](QWidget *t) { steps.push_back(std::string("after:") + (t->isVisible() ? "shown" : "hidden")); });

    EXPECT_EQ(made, c.expectMade ? 1 : 0);
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), c.expectFlag);
    if (c.expectShownNew) {
        ASSERT_NE(result, nullptr);
        EXPECT_NE(result, old.data());
        EXPECT_EQ(member.data(), result);
        EXPECT_TRUE(result->isVisible());
        EXPECT_EQ(steps, (std::vector<std::string>{"before:hidden:1", "after:shown"}));
        // The closed one goes with the next event round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(old.isNull());
    } else {
        EXPECT_TRUE(steps.empty());
        if (c.expectOldKept)
            EXPECT_EQ(member.data(), old.data());
        else
            EXPECT_TRUE(member.isNull());
        EXPECT_EQ(result, c.member == 2 ? old.data() : nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolOpenerTable, ::testing::ValuesIn(kToolCases),
                         [](const ::testing::TestParamInfo<ToolCase> &i) { return std::string(i.param.name); });

TEST(DisconnectAllBoards, OnlyWithABoardInThePool)
{
    test::FreeAllPoolSlots();
    g_gui_nIsScanning = 1;
    DisconnectAllBrd();
    EXPECT_EQ(g_gui_nIsScanning.load(), 1) << "an empty pool keeps the scan running";

    CONNECTINFO ci{};
    ci.comNo = 601;
    test::PutInPool(2, ci);
    DisconnectAllBrd();
    EXPECT_EQ(g_gui_nIsScanning.load(), 0);
    test::FreeAllPoolSlots();
}

} // namespace
