// Common PCBs: the computed length, group size and positions, and the rules
// of the catalogue's names.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "touch/irengine/common_pcb.h"

namespace {

// Sets the global g_nPcbMode for one test and puts the saved value back when the guard leaves
// scope, so a mode chosen here does not carry into later tests.
struct ModeGuard {
    explicit ModeGuard(int mode) : saved(g_nPcbMode) { g_nPcbMode = mode; }
    ~ModeGuard() { g_nPcbMode = saved; }
    int saved;
};

// Builds a PCBINFO with only the pitch and the two counts set and every other field zeroed; the
// receiver pitch is 5.0, the value SetPcb is expected to store.
PCBINFO Pcb(double interval, int rcvnum, int sndnum)
{
    PCBINFO p{};
    p.interval = interval;
    p.rcvnum = rcvnum;
    p.sndnum = sndnum;
    p.rcvPitch = 5.0;
    return p;
}

// One mode with the receiver and sender positions it must produce for a PCB of pitch 8 with 2
// receivers and 6 senders.
struct CalcCase {
    int mode;
    std::vector<double> rcvPos;
    std::vector<double> sndPos;
};

class CalcPcbWorked : public ::testing::TestWithParam<CalcCase> {};

TEST_P(CalcPcbWorked, LengthGroupAndPositions)
{
    const CalcCase &c = GetParam();
    // The mode reaches the computation only through the global, so the guard must be in place
    // before SetCurPcb runs.
    ModeGuard mode(c.mode);
    auto cat = std::make_unique<CCommonPcb>();
    ASSERT_EQ(cat->SetCurPcb(Pcb(8.0, 2, 6)), 1);
    PCBINFO out{};
    ASSERT_EQ(cat->GetCurPcb(&out), 1);
    // 6 senders on 2 receivers make groups of 3. In mode 0 a group opens with its receiver: 2.5,
    // then senders at 7.5, 15.5, 23.5 spaced 8, and the next receiver 5 past them at 28.5. In mode
    // 1 a group opens with a sender: 2.5, receiver 7.5, senders 12.5 and 20.5, receiver 25.5.
    EXPECT_EQ(out.sub, 3);
    EXPECT_DOUBLE_EQ(out.len, 52.0);
    for (size_t i = 0; i < c.rcvPos.size(); ++i)
        EXPECT_DOUBLE_EQ(out.rcvPos[i], c.rcvPos[i]) << "receiver " << i;
    for (size_t i = 0; i < c.sndPos.size(); ++i)
        EXPECT_DOUBLE_EQ(out.sndPos[i], c.sndPos[i]) << "sender " << i;
}

INSTANTIATE_TEST_SUITE_P(Modes, CalcPcbWorked,
                         ::testing::Values(CalcCase{0, {2.5, 28.5}, {7.5, 15.5, 23.5, 33.5, 41.5, 49.5}},
                                           CalcCase{1, {7.5, 25.5}, {2.5, 12.5, 20.5, 30.5, 38.5, 46.5}}));

// With one receiver and 4 senders of pitch 10 the single group holds all 4, and rcvPos[1] is still
// filled: 2.5 + 3*10 + 10 = 42.5.
TEST(CalcPcb, OneReceiverStillWritesTheSecondReceiverPosition)
{
    ModeGuard mode(0);
    CCommonPcb cat;
    ASSERT_EQ(cat.SetCurPcb(Pcb(10.0, 1, 4)), 1);
    PCBINFO out{};
    ASSERT_EQ(cat.GetCurPcb(&out), 1);
    EXPECT_EQ(out.sub, 4);
    EXPECT_DOUBLE_EQ(out.rcvPos[1], 2.5 + 3 * 10.0 + 10.0);
}

TEST(CalcPcb, RefusesCountsThatMakeNoPcb)
{
    struct Bad {
        double interval;
        int rcvnum, sndnum;
    };
    // Each row breaks one rule; the last three sit just past the table limits, which the closing
    // check puts at 10 receivers and 100 senders.
    const Bad cases[] = {
        {8.0, 2, 7}, // senders not a multiple of receivers
        {0.0, 2, 6}, // no pitch
        {-8.0, 2, 6},  {8.0, 0, 6},   {8.0, 2, 0},
        {8.0, -2, -6}, {8.0, 11, 22}, // more receivers than the position table holds
        {8.0, 1, 101},                // more senders than the position table holds
    };
    for (const Bad &b : cases) {
        // A fresh catalogue per case, so a refused SetCurPcb leaves no computed record behind and
        // GetCurPcb must also return 0.
        CCommonPcb cat;
        EXPECT_EQ(cat.SetCurPcb(Pcb(b.interval, b.rcvnum, b.sndnum)), 0)
            << b.interval << " " << b.rcvnum << " " << b.sndnum;
        PCBINFO out{};
        EXPECT_EQ(cat.GetCurPcb(&out), 0);
    }
    CCommonPcb cat;
    EXPECT_EQ(cat.SetCurPcb(Pcb(8.0, 10, 100)), 1) << "the largest PCB that fits";
}

TEST(CommonPcbCatalogue, SetPcbStoresWithTheFixedReceiverPitch)
{
    CCommonPcb cat;
    // Filed under a name only, apart from the current record that SetCurPcb fills.
    cat.SetPcb("P8", 8.0, 2, 6);
    PCBINFO out{};
    ASSERT_EQ(cat.GetPcb("P8", &out), 1);
    EXPECT_DOUBLE_EQ(out.interval, 8.0);
    EXPECT_EQ(out.rcvnum, 2);
    EXPECT_EQ(out.sndnum, 6);
    EXPECT_DOUBLE_EQ(out.rcvPitch, 5.0);
    EXPECT_EQ(out.sub, 0) << "SetPcb computes nothing";
    EXPECT_EQ(cat.GetCurPcb(&out), 0) << "nor marks the current record computed";
}

TEST(CommonPcbCatalogue, NameRules)
{
    const std::string n19(19, 'a');
    const std::string n20(20, 'b');
    CCommonPcb cat;
    cat.SetPcb(n19.c_str(), 8.0, 2, 6);
    cat.SetPcb(n20.c_str(), 8.0, 2, 6);
    cat.SetPcb("", 8.0, 2, 6);
    cat.SetPcb(nullptr, 8.0, 2, 6);
    cat.SetPcb("Edge", 8.0, 2, 6);
    cat.SetPcb("edge", 9.0, 2, 6);
    cat.SetPcb(" Edge", 10.0, 2, 6);
    // Of the seven calls only the 19-character name, "Edge", "edge" and " Edge" are stored; the
    // 20-character name, the empty string and null are dropped, giving the count of 4.
    EXPECT_EQ(cat.count(), 4);

    PCBINFO out{};
    EXPECT_EQ(cat.GetPcb(n19.c_str(), &out), 1);
    EXPECT_EQ(cat.GetPcb(n20.c_str(), &out), 0);
    EXPECT_EQ(cat.GetPcb(n20.substr(0, 19).c_str(), &out), 0) << "a long name is not cut to fit";
    EXPECT_EQ(cat.GetPcb("", &out), 0);
    ASSERT_EQ(cat.GetPcb("edge", &out), 1);
    EXPECT_DOUBLE_EQ(out.interval, 9.0) << "names are case-sensitive";
    ASSERT_EQ(cat.GetPcb(" Edge", &out), 1);
    EXPECT_DOUBLE_EQ(out.interval, 10.0) << "names are not trimmed";
    EXPECT_EQ(cat.GetPcb("Edg", &out), 0) << "a prefix is not a match";
}

TEST(CommonPcbCatalogue, ARepeatedNameOverwritesAndTheTwentyFirstIsDropped)
{
    CCommonPcb cat;
    cat.SetPcb("same", 8.0, 2, 6);
    cat.SetPcb("same", 12.0, 3, 9);
    EXPECT_EQ(cat.count(), 1);
    PCBINFO out{};
    ASSERT_EQ(cat.GetPcb("same", &out), 1);
    EXPECT_DOUBLE_EQ(out.interval, 12.0);
    EXPECT_EQ(out.sndnum, 9);

    // "same" already holds one slot, so pcb1 to pcb19 bring the count to 20 and pcb20, the
    // twenty-first name, is dropped.
    for (int i = 1; i < 21; ++i)
        cat.SetPcb(("pcb" + std::to_string(i)).c_str(), 8.0 + i, 2, 6);
    EXPECT_EQ(cat.count(), 20);
    EXPECT_EQ(cat.GetPcb("pcb19", &out), 1);
    EXPECT_EQ(cat.GetPcb("pcb20", &out), 0);
    // A full catalogue still overwrites an entry it holds.
    cat.SetPcb("pcb3", 30.0, 2, 6);
    ASSERT_EQ(cat.GetPcb("pcb3", &out), 1);
    EXPECT_DOUBLE_EQ(out.interval, 30.0);
}

} // namespace
