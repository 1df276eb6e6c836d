/*
 * Exercises the request entry points that store a request's values and status in globals and in
 * pool records, using a fake clock to measure their waits. The fixture frees every pool slot and
 * resets the request globals before and after each test, so each test starts with an empty pool
 * and a threshold of 400. A request raised for a slot is aimed at that slot's board by comNo: only
 * that board may take it and end it with Done, and the request fails if the board leaves first.
 * Parameterised tests run this rule over four request kinds.
 */
#include <gtest/gtest.h>

#include <functional>

#include "boardcomm/device_requests.h"
#include "foundation/board_records.h"
#include "foundation/config_globals.h"
#include "foundation/ms_clock.h"
#include "pool_slots.h"
#include "support/fake_clock.h"

namespace {

CONNECTINFO Board(int comNo, int boardType = BOARD_TYPE_MULTI_IR, int connectType = CONNECT_TYPE_HID)
{
    CONNECTINFO c = {};
    c.comNo = comNo;
    c.boardType = boardType;
    c.connectType = connectType;
    return c;
}

class DeviceRequests : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    void Reset()
    {
        tavimo::test::FreeAllPoolSlots();
        g_com_nSetAutoCaliStatus = 0;
        g_com_nSetSleepStatus = 0;
        g_com_nSetIncrStatus = 0;
        g_com_nCapSetLMDStatus = 0;
        g_com_nCapSetLMDValue = -1;
        g_com_nIRResponseRate = -1;
        g_com_nIREquableRate = -1;
        g_com_nPSThreshold = 400;
        g_com_nPSThresholdRequest = 0;
    }
    tavimo::test::FakeClock clock;
};

// These cases accept cmd 1..3 with lmd 0..255. An lmd of 256, cmd 4, cmd 0 and an lmd of -1 are
// refused with -1, leaving the status at 0 and the value at -1. On success the status reads back
// the cmd itself.
TEST_F(DeviceRequests, CapLmdArgumentTable)
{
    tavimo::test::PutInPool(0, Board(601, BOARD_TYPE_CAPACITIVE));
    struct Case {
        int cmd, lmd, result;
    } cases[] = {
        {2, 256, -1}, {4, 10, -1}, {0, 10, -1}, {1, -1, -1}, {1, 0, 0}, {3, 255, 0},
    };
    for (const Case &c : cases) {
        // Reset per case so that a refusal cannot pass on an earlier case's values.
        g_com_nCapSetLMDStatus = 0;
        g_com_nCapSetLMDValue = -1;
        EXPECT_EQ(CAPHIDAdjustLMD_Start(c.cmd, c.lmd, 0), c.result) << c.cmd << "," << c.lmd;
        if (c.result == 0) {
            EXPECT_EQ(CAPHIDAdjustLMD_Status(), c.cmd);
            EXPECT_EQ(g_com_nCapSetLMDValue, c.lmd);
        } else {
            EXPECT_EQ(CAPHIDAdjustLMD_Status(), 0);
            EXPECT_EQ(g_com_nCapSetLMDValue, -1);
        }
    }
}

// The response rate runs 0..254 and the equable rate 0..100. Out of range gives 1, not -1, and
// both globals stay at -1; no board is needed.
TEST_F(DeviceRequests, IRParamRateArgumentTable)
{
    struct Case {
        int response, equable, result;
    } cases[] = {{254, 100, 0}, {255, 0, 1}, {0, 101, 1}, {-1, 0, 1}, {0, 0, 0}};
    for (const Case &c : cases) {
        g_com_nIRResponseRate = -1;
        g_com_nIREquableRate = -1;
        EXPECT_EQ(SetIRParamRate_Start(c.response, c.equable), c.result);
        EXPECT_EQ(g_com_nIRResponseRate, c.result == 0 ? c.response : -1);
        EXPECT_EQ(g_com_nIREquableRate, c.result == 0 ? c.equable : -1);
    }
}

TEST_F(DeviceRequests, PSThresholdRefusesOutOfRangeAndReturnsAtOnceForTheSameValue)
{
    // The pool is empty here: 299 and 3001 are out of range, and 400 is already in force, so the
    // call returns at once.
    const int64_t t0 = GetTickMs();
    EXPECT_EQ(SetPSThreshold_Start(299, 1), -1);
    EXPECT_EQ(SetPSThreshold_Start(3001, 1), -1);
    EXPECT_EQ(SetPSThreshold_Start(400, 1), 0);
    EXPECT_EQ(GetTickMs(), t0) << "no wait for a threshold already in force";
    EXPECT_EQ(g_com_nPSThreshold, 400);
}

TEST_F(DeviceRequests, PSThresholdRaisesTheRequestOnlyForPressureBoards)
{
    tavimo::test::PutInPool(0, Board(601, BOARD_TYPE_MULTI_IR));
    int64_t t0 = GetTickMs();
    EXPECT_EQ(SetPSThreshold_Start(500, 1), 0);
    // A changed threshold waits exactly 1000 ms on the test clock. With only a multi IR board, the
    // value is stored but no request is raised.
    EXPECT_EQ(GetTickMs() - t0, 1000);
    EXPECT_EQ(g_com_nPSThreshold, 500);
    EXPECT_EQ(g_com_nPSThresholdRequest, 0);

    // A serial BOARD_TYPE_EM_PRESSURE board in slot 3 makes the next change raise the request.
    tavimo::test::PutInPool(3, Board(2, BOARD_TYPE_EM_PRESSURE, CONNECT_TYPE_SERIAL));
    EXPECT_EQ(SetPSThreshold_Start(600, 1), 0);
    EXPECT_EQ(g_com_nPSThresholdRequest, 1);

    g_com_nPSThresholdRequest = 0;
    EXPECT_EQ(SetPSThreshold_Start(700, 0), 0);
    EXPECT_EQ(g_com_nPSThresholdRequest, 0) << "apply 0 only stores the value";
    EXPECT_EQ(g_com_nPSThreshold, 700);
}

TEST_F(DeviceRequests, WriteBackStatusOfBadAndSerialSlots)
{
    // Slots 8 and -1 are refused by both calls, and a serial board's slot reports 0.
    EXPECT_EQ(SaveHIDCalibrateInfoToFlash_Status(8), -1);
    EXPECT_EQ(SaveHIDCalibrateInfoToFlash_Status(-1), -1);
    EXPECT_EQ(SaveHIDCalibrateInfoToFlash_Start(8), -1);
    EXPECT_EQ(SaveHIDCalibrateInfoToFlash_Start(-1), -1);
    tavimo::test::PutInPool(2, Board(3, BOARD_TYPE_IR, CONNECT_TYPE_SERIAL));
    EXPECT_EQ(SaveHIDCalibrateInfoToFlash_Status(2), 0);
}

TEST_F(DeviceRequests, WriteBackFlashCountBoundary)
{
    struct Case {
        int used;
        int calChanged;
        bool raised;
        int usedAfter;
    } cases[] = {
        {79, 1, true, 80},                      // one more write allowed
        {80, 1, false, 80},                     // worn out: the calibration stays on the PC
        {-1, 1, false, -1},                     // no calibration kept in flash
        {0, 1, true, 1},    {10, 0, false, 10}, // calibration unchanged
    };
    for (const Case &c : cases) {
        CONNECTINFO b = Board(601);
        b.FlashUsedTimes = c.used;
        b.nCalChanged = c.calChanged;
        // nFlashSaveRequest starts at 7 so an unraised case can be told from a raised one. Raising
        // sets it to 1, counts one more flash write and clears nCalChanged.
        b.nFlashSaveRequest = 7; // last outcome marker
        tavimo::test::PutInPool(0, b);
        EXPECT_EQ(SaveHIDCalibrateInfoToFlash_Start(0), 0);
        const CONNECTINFO *rec = &g_cPool.ConInfo[0];
        EXPECT_EQ(rec->FlashUsedTimes, c.usedAfter) << c.used;
        EXPECT_EQ(rec->nFlashSaveRequest, c.raised ? 1 : 7) << c.used;
        EXPECT_EQ(rec->nCalChanged, c.raised ? 0 : c.calChanged) << c.used;
        // Freed so the next case can reuse slot 0.
        tavimo::test::FreePoolSlot(0);
    }
}

TEST_F(DeviceRequests, WriteBackIsServedOnlyByItsBoardAndFailsWhenTheBoardLeaves)
{
    CONNECTINFO a = Board(601), b = Board(602);
    a.nCalChanged = b.nCalChanged = 1;
    tavimo::test::PutInPool(0, a);
    tavimo::test::PutInPool(1, b);
    ASSERT_EQ(SaveHIDCalibrateInfoToFlash_Start(1), 0);
    // IsMine needs both the slot and the comNo: 601 is not served from slot 1, and slot 0 holds no
    // request.
    EXPECT_FALSE(SaveHIDCalibrateInfoToFlash_IsMine(1, 601));
    EXPECT_FALSE(SaveHIDCalibrateInfoToFlash_IsMine(0, 601));
    EXPECT_TRUE(SaveHIDCalibrateInfoToFlash_IsMine(1, 602));
    EXPECT_EQ(SaveHIDCalibrateInfoToFlash_Status(1), 1);

    // Done with outcome 0 from the target board ends the request, and the slot keeps 0 after the
    // board is freed.
    SaveHIDCalibrateInfoToFlash_Done(1, 602, 0);
    EXPECT_EQ(SaveHIDCalibrateInfoToFlash_Status(1), 0);
    tavimo::test::FreePoolSlot(1);
    EXPECT_EQ(SaveHIDCalibrateInfoToFlash_Status(1), 0) << "a finished write stays done after the board left";

    // Raised, then the board goes before its reader served it.
    tavimo::test::PutInPool(1, b);
    ASSERT_EQ(SaveHIDCalibrateInfoToFlash_Start(1), 0);
    tavimo::test::FreePoolSlot(1);
    // Freed before Done, the request reports -1.
    EXPECT_EQ(SaveHIDCalibrateInfoToFlash_Status(1), -1);
    // Another board taking the slot does not turn it into "done".
    tavimo::test::PutInPool(1, Board(603));
    EXPECT_EQ(SaveHIDCalibrateInfoToFlash_Status(1), -1);
}

struct DirectedCase {
    const char *name;
    DevRequestKind kind;
    std::function<int(int seq)> raise; // the start result (0 for those that give none)
    std::function<int()> status;
    // The status value while the request waits: 1 for most kinds, but CapLMD's status reads back
    // its cmd, 2.
    int pending;
};

class DirectedRequests : public DeviceRequests, public ::testing::WithParamInterface<DirectedCase> {};

TEST_P(DirectedRequests, OnlyTheNamedBoardTakesTheRequest)
{
    const DirectedCase &c = GetParam();
    tavimo::test::PutInPool(0, Board(601));
    tavimo::test::PutInPool(1, Board(602));
    EXPECT_EQ(c.raise(1), 0);
    EXPECT_EQ(c.status(), c.pending);
    // The target is the comNo of the board in the slot raised, 602 in slot 1.
    EXPECT_EQ(DevReq_Target(c.kind), 602);
    EXPECT_FALSE(DevReq_IsMine(c.kind, 601)) << "the other board must not write these values";
    EXPECT_TRUE(DevReq_IsMine(c.kind, 602));
    DevReq_Done(c.kind, 601, 0);
    EXPECT_EQ(c.status(), c.pending) << "another board's outcome does not end the request";
    DevReq_Done(c.kind, 602, 0);
    EXPECT_EQ(c.status(), 0);
    EXPECT_FALSE(DevReq_IsMine(c.kind, 602));
}

TEST_P(DirectedRequests, PendingRequestFailsWhenItsBoardLeaves)
{
    const DirectedCase &c = GetParam();
    tavimo::test::PutInPool(0, Board(601));
    tavimo::test::PutInPool(1, Board(602));
    c.raise(1);
    tavimo::test::FreePoolSlot(1);
    // Freeing slot 1 fails the request with -1, and no board owns it afterwards.
    EXPECT_EQ(c.status(), -1);
    EXPECT_FALSE(DevReq_IsMine(c.kind, 601));
    EXPECT_FALSE(DevReq_IsMine(c.kind, 602));
}

TEST_P(DirectedRequests, RequestForAnEmptySlotFailsAtOnce)
{
    const DirectedCase &c = GetParam();
    tavimo::test::PutInPool(0, Board(601));
    c.raise(5);
    EXPECT_EQ(c.status(), -1);
    EXPECT_FALSE(DevReq_IsMine(c.kind, 601));
}

// Seventeen points with only the first eight set. The odd entries are the corners of a square from
// (100, 100) to (900, 900), and the even ones are zero.
CALPOINT g_points[17] = {{0, 0}, {100, 100}, {0, 0}, {900, 100}, {0, 0}, {900, 900}, {0, 0}, {100, 900}};

// Test names come from param.name.
INSTANTIATE_TEST_SUITE_P(Kinds, DirectedRequests,
                         ::testing::Values(DirectedCase{"AutoCali", DEVREQ_AUTOCALI,
                                                        [](int seq) {
                                                            AUTOCALIPARAM out = {};
                                                            SetAutoCalibrateInfo_Start(g_points, &out, seq);
                                                            return 0;
                                                        },
                                                        [] { return SetAutoCalibrateInfo_Status(); }, 1},
                                           DirectedCase{"Sleep", DEVREQ_SLEEP,
                                                        [](int seq) {
                                                            SLEEPINTERVAL s = {{1, 2, 3}};
                                                            SetSleepInterval_Start(&s, seq);
                                                            return 0;
                                                        },
                                                        [] { return SetSleepInterval_Status(); }, 1},
                                           DirectedCase{"Incr", DEVREQ_INCR,
                                                        [](int seq) {
                                                            INCRINFO inc = {{1, 2, 3, 4}, {5, 6, 7, 8}};
                                                            return SetIncrInfo_Start(&inc, seq);
                                                        },
                                                        [] { return SetIncrInfo_Status(); }, 1},
                                           DirectedCase{"CapLMD", DEVREQ_CAPLMD,
                                                        [](int seq) { return CAPHIDAdjustLMD_Start(2, 77, seq); },
                                                        [] { return CAPHIDAdjustLMD_Status(); }, 2}),
                         [](const ::testing::TestParamInfo<DirectedCase> &i) { return std::string(i.param.name); });

TEST_F(DeviceRequests, AutoCalibrateWithoutPointsChangesNothing)
{
    tavimo::test::PutInPool(0, Board(601));
    // The status is preset to -1 and out to 5s; a null point array leaves both untouched.
    g_com_nSetAutoCaliStatus = -1;
    AUTOCALIPARAM out = {5, 5, 5, 5};
    SetAutoCalibrateInfo_Start(nullptr, &out, 0);
    EXPECT_EQ(SetAutoCalibrateInfo_Status(), -1);
    EXPECT_EQ(out.kx, 5);
}

TEST_F(DeviceRequests, AutoCalibrateHandsBackTheComputedRecord)
{
    tavimo::test::PutInPool(0, Board(601));
    AUTOCALIPARAM out = {};
    SetAutoCalibrateInfo_Start(g_points, &out, 0);
    // The returned record matches g_com_stAutoCaliParam, with kx positive for the square in
    // g_points, and the request is left pending at 1.
    EXPECT_EQ(out.kx, g_com_stAutoCaliParam.kx);
    EXPECT_GT(out.kx, 0);
    EXPECT_EQ(SetAutoCalibrateInfo_Status(), 1);
}

} // namespace
