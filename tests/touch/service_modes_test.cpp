// Service statuses, the end of a calibration with its learned threshold and
// the saving of a new calibration into the group and per-serial tables (and
// serverconfig.dat in a temp folder).
#include <gtest/gtest.h>

#include <QDir>
#include <cstring>
#include <string>

#include "foundation/config_globals.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "support/pipeline_harness.h"
#include "support/temp_folders.h"
#include "touch/connect_pool.h"
#include "touch/pipeline_state.h"
#include "touch/service_modes.h"

using tavimo::test::CalPoints;
using tavimo::test::PipelineHarness;
using tavimo::test::TempFolders;
using tavimo::test::TestBoard;

namespace {

// Passed to feed as the contact state of every point fed in these tests.
constexpr int CONTACT = 1;

// Maps a COM number to its pool slot with GetSeq and loads that slot's status flag, for comparison
// with the COM_STATUS_* values.
int Status(int comNo)
{
    return ConnFlagLoad(g_cPool.ConInfo[g_cPool.GetSeq(comNo)].comStatus);
}

// With 101 contacts alternating 500 and 300, that is 51 of 500 and 50 of 300, giving 40500 / 101 =
// 400 in integer division, so the threshold becomes 400. Exactly 100 contacts must leave the
// sentinel in place.
TEST(Calibration, ThresholdIsLearnedFromMoreThan100Contacts)
{
    for (int contacts : {100, 101}) {
        PipelineHarness h;
        // A sentinel, so that a threshold left unchanged can be told apart from a learned one.
        g_nThreshold = 777;
        TestBoard b;
        b.boardType = 2;
        ASSERT_EQ(h.connect(b), 0);
        ASSERT_EQ(Pub_StartCalibrate(601), 0);
        EXPECT_EQ(Status(601), COM_STATUS_CALIBRATING);
        for (int i = 0; i < contacts; ++i)
            h.feed(601, 1, CONTACT, 60000, 60000, i % 2 ? 300 : 500); // 400 on average
        Pub_EndCalibrate(601);
        EXPECT_EQ(Status(601), COM_STATUS_NORMAL);
        EXPECT_EQ(g_nThreshold, contacts == 101 ? 400 : 777) << contacts;
        EXPECT_TRUE(h.injector.events().empty()); // calibration points never reach the desktop
    }
}

// These globals outlive a single test, so they are reset here before points are fed.
TEST(Calibration, PointsAreIgnoredFor2000msAfterTheEnd)
{
    PipelineHarness h;
    g_nRightClick = 0;
    g_nRover = 0;
    ASSERT_EQ(h.connect(TestBoard{}), 0);
    Pub_StartCalibrate(601);
    Pub_EndCalibrate(601);
    // At 1999 ms the point is still dropped. One more millisecond reaches 2000, and the next point
    // is delivered, so the 2000 ms window ends at 2000 inclusive.
    h.advance(1999);
    h.feed(601, 1, CONTACT, 60000, 60000);
    EXPECT_TRUE(h.injector.events().empty());
    h.advance(1);
    h.feed(601, 1, CONTACT, 60000, 60000);
    EXPECT_FALSE(h.injector.events().empty());
}

// COM 999 is not in the pool, so a plain start returns 1. Once g_nDualMode is 3, the same call
// returns 0 and marks both boards, and the end call with 999 returns both to normal.
TEST(Calibration, DualMode3MarksEveryBoard)
{
    PipelineHarness h;
    ASSERT_EQ(h.connect(TestBoard{}), 0);
    TestBoard second;
    second.comNo = 602;
    ASSERT_EQ(h.connect(second), 0);
    EXPECT_EQ(Pub_StartCalibrate(999), 1); // not in the pool
    g_nDualMode = 3;
    EXPECT_EQ(Pub_StartCalibrate(999), 0);
    EXPECT_EQ(Status(601), COM_STATUS_CALIBRATING);
    EXPECT_EQ(Status(602), COM_STATUS_CALIBRATING);
    Pub_EndCalibrate(999);
    EXPECT_EQ(Status(601), COM_STATUS_NORMAL);
    EXPECT_EQ(Status(602), COM_STATUS_NORMAL);
}

// The first feed leaves pen 1 down, so ending the test page can be seen releasing it. A linear
// test on an unknown COM number returns 1 and leaves the status alone.
TEST(ServiceModes, TestPageLinearTestAndDisplayMode)
{
    PipelineHarness h;
    g_nRightClick = 0;
    ASSERT_EQ(h.connect(TestBoard{}), 0);
    h.feed(601, 1, CONTACT, 60000, 60000);
    Pub_StartTestMode();
    EXPECT_EQ(Status(601), COM_STATUS_TEST_PAGE);
    Pub_EndTestMode();
    EXPECT_EQ(Status(601), COM_STATUS_NORMAL);
    EXPECT_EQ(g_nPenReleased[g_cPool.GetSeq(601)][1], 1); // the pen was lifted with the page
    EXPECT_EQ(Pub_StartLinearTest(601), 0);
    EXPECT_EQ(Status(601), COM_STATUS_LINEAR_TEST);
    EXPECT_EQ(Pub_StartLinearTest(999), 1);
    Pub_EndLinearTest(601);
    EXPECT_EQ(Status(601), COM_STATUS_NORMAL);
    Pub_SetIRDisplayMode(2);
    EXPECT_EQ(g_nIRDisplayMode, 2);
    Pub_ClearIRDisplayMode();
    EXPECT_EQ(g_nIRDisplayMode, 0);
}

// Boards without calibration in flash keep theirs in serverconfig.dat by
// serial number.
class SaveCalibration : public ::testing::Test {
protected:
    // Each test gets a fresh harness and a config folder inside its temp tree. serverconfig.dat is
    // seeded with a COMMON section that saving must keep.
    void SetUp() override
    {
        h = std::make_unique<PipelineHarness>();
        const std::string dir = folders.root() + "/cfg";
        QDir().mkpath(QString::fromStdString(dir));
        std::snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s", dir.c_str());
        file = folders.write("cfg/serverconfig.dat", "[COMMON]\nversion=1\n");
        // memset leaves every seqNo at 0. The loop then sets each to -1, the value an entry holds
        // until connect binds it to a pool slot.
        std::memset(g_stAutoCalInfo, 0, sizeof g_stAutoCalInfo);
        for (CLASSCALINFO &e : g_stAutoCalInfo)
            e.seqNo = -1;
    }
    void TearDown() override { h.reset(); }

    // Marks an entry as holding calibration for a serial, with its first point at (mark, mark), so
    // a test can see whether that entry was overwritten.
    static void Fill(int entry, const char *sn, int mark)
    {
        CLASSCALINFO &e = g_stAutoCalInfo[entry];
        std::snprintf(e.SN, sizeof e.SN, "%s", sn);
        e.hasCalInfo = 1;
        e.points[0] = {mark, mark};
    }

    // A flashUsedTimes of -1 makes the board one without calibration in flash, so its calibration
    // goes to the serial table.
    int connect(int comNo, const char *sn)
    {
        TestBoard b;
        b.comNo = comNo;
        b.sn = sn;
        b.flashUsedTimes = -1;
        return h->connect(b, false);
    }

    // Shifts every nonzero x of the grid, so each test saves points that differ from the defaults.
    // Points with x of 0 keep it.
    static CalPoints Points(int shift)
    {
        CalPoints p = PipelineHarness::GridPoints();
        for (CALPOINT &q : p)
            if (q.x != 0)
                q.x += shift;
        return p;
    }

    // Keys are written "Section/name", as in "Auto6/px0".
    std::string ini(const char *key) const { return IniFile(QString::fromStdString(file)).value(key).toStdString(); }

    TempFolders folders;
    std::string file;
    std::unique_ptr<PipelineHarness> h;
};

TEST_F(SaveCalibration, KnownSerialUpdatesItsOwnEntryOnly)
{
    Fill(2, "SERIAL-OTHER-0002", 2);
    Fill(5, "SERIAL-BOARD-0005", 5);
    ASSERT_EQ(connect(601, "SERIAL-BOARD-0005"), 0);
    const int seq = g_cPool.GetSeq(601);
    EXPECT_EQ(g_stAutoCalInfo[5].seqNo, seq);
    const CalPoints p = Points(10);
    // 17 points is the count that is accepted. TooFewPointsChangeNothing shows that 16 is refused.
    Pub_SaveCalibrateParm(601, 17, p.data(), 0);
    EXPECT_EQ(g_stAutoCalInfo[5].points[0].x, p[0].x);
    EXPECT_EQ(g_stAutoCalInfo[2].points[0].x, 2);
    EXPECT_EQ(g_pCalibratePoints[0][1].x, p[1].x); // the board kind's group too
    EXPECT_EQ(g_cPool.CalInfo[seq].IsCalibrateOK, 1);
    EXPECT_EQ(g_cPool.ConInfo[seq].nCalChanged, 1);
    // Table entry 5 is stored as section Auto6, because the sections are numbered from 1.
    EXPECT_EQ(ini("Auto6/px0"), std::to_string(p[0].x));
    EXPECT_EQ(ini("Auto6/name"), "SERIAL-BOARD-0005");
    EXPECT_EQ(ini("COMMON/version"), "1");
}

// Entry 0 already holds another serial, so the new one takes entry 1, which is written as Auto2.
TEST_F(SaveCalibration, NewSerialTakesTheFirstFreeEntry)
{
    Fill(0, "SERIAL-OTHER-0000", 1);
    ASSERT_EQ(connect(601, "SERIAL-BOARD-NEW1"), 0);
    const CalPoints p = Points(20);
    Pub_SaveCalibrateParm(601, 17, p.data(), 0);
    EXPECT_STREQ(g_stAutoCalInfo[1].SN, "SERIAL-BOARD-NEW1");
    EXPECT_EQ(g_stAutoCalInfo[1].seqNo, g_cPool.GetSeq(601));
    EXPECT_EQ(ini("Auto2/name"), "SERIAL-BOARD-NEW1");
}

// All 8 entries hold serials, and entries 0 and 1 are bound to connected boards. Entry 2 is the
// first one free to give up. Entries 3 to 7 must keep their marks, 103 to 107.
TEST_F(SaveCalibration, FullTableGivesUpAnEntryNoConnectedBoardUses)
{
    char sn[32];
    for (int i = 0; i < 8; ++i) {
        std::snprintf(sn, sizeof sn, "SERIAL-OTHER-000%d", i);
        Fill(i, sn, 100 + i);
    }
    // Boards of entries 0 and 1 are connected.
    ASSERT_EQ(connect(601, "SERIAL-OTHER-0000"), 0);
    ASSERT_EQ(connect(602, "SERIAL-OTHER-0001"), 0);
    ASSERT_EQ(connect(603, "SERIAL-BOARD-NINE"), 0);
    const CalPoints p = Points(30);
    Pub_SaveCalibrateParm(603, 17, p.data(), 0);
    EXPECT_STREQ(g_stAutoCalInfo[0].SN, "SERIAL-OTHER-0000");
    EXPECT_STREQ(g_stAutoCalInfo[1].SN, "SERIAL-OTHER-0001");
    EXPECT_STREQ(g_stAutoCalInfo[2].SN, "SERIAL-BOARD-NINE");
    EXPECT_EQ(g_stAutoCalInfo[2].points[0].x, p[0].x);
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(g_stAutoCalInfo[i].points[0].x, 100 + i);
    EXPECT_EQ(ini("Auto3/name"), "SERIAL-BOARD-NINE");
}

// 16 points, and a null pointer with 17, must each leave the groups, the flags, the table and the
// file as they were.
TEST_F(SaveCalibration, TooFewPointsChangeNothing)
{
    ASSERT_EQ(connect(601, "SERIAL-BOARD-NEW1"), 0);
    // A byte copy of every group, compared whole after both calls.
    CALPOINT groups[CAL_GROUP_NUM][CAL_POINT_NUM];
    std::memcpy(groups, g_pCalibratePoints, sizeof groups);
    const CalPoints p = Points(40);
    Pub_SaveCalibrateParm(601, 16, p.data(), 0);
    Pub_SaveCalibrateParm(601, 17, nullptr, 0);
    EXPECT_EQ(std::memcmp(groups, g_pCalibratePoints, sizeof groups), 0);
    const int seq = g_cPool.GetSeq(601);
    EXPECT_EQ(g_cPool.ConInfo[seq].nCalChanged, 0);
    EXPECT_EQ(g_cPool.CalInfo[seq].IsCalibrateOK, 0);
    EXPECT_EQ(g_stAutoCalInfo[0].hasCalInfo, 0);
    EXPECT_EQ(ini("Auto1/name"), "");
}

TEST_F(SaveCalibration, BoardsWithFlashKeepTheSerialTableUntouched)
{
    TestBoard b;
    b.flashUsedTimes = 3;
    ASSERT_EQ(h->connect(b, false), 0);
    const CalPoints p = Points(50);
    Pub_SaveCalibrateParm(601, 17, p.data(), 0);
    EXPECT_EQ(g_stAutoCalInfo[0].hasCalInfo, 0);
    EXPECT_EQ(g_cPool.ConInfo[g_cPool.GetSeq(601)].nCalChanged, 1); // written into the board instead
}

} // namespace
