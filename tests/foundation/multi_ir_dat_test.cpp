// multi_ir.dat: the frame models, their keys, and counts beyond the record.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <string>

#include "config_fixture.h"
#include "foundation/debug_log.h"
#include "foundation/model_tables.h"
#include "foundation/multi_ir_info.h"
#include "foundation/note_cfg.h"
#include "support/config_globals_guard.h"
#include "support/temp_folders.h"

using namespace tavimo::test;

namespace {

// Fixture that gives each test an empty model table and a temporary configuration folder, so
// ReadMultiIRDat sees only the multi_ir.dat the test writes.
class MultiIrDat : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear();
        folders.useConfigFolder();
    }
    void TearDown() override { clear(); }
    // Resets every slot of g_astMultiIRModel and the model count. It runs before and after each
    // test and before each case of the range test, so no field from an earlier read can pass for
    // one read now.
    static void clear()
    {
        for (MULTIIRINFO &m : g_astMultiIRModel)
            m = MULTIIRINFO{};
        g_nMultiIRModelNum = 0;
    }
    // Writes the text as cfg/multi_ir.dat in the temporary folder, replacing what an earlier call
    // wrote.
    void write(const std::string &text) { folders.write("cfg/multi_ir.dat", text); }

    // A model of 4 receivers (one a side), 10 senders a side, two PCBs a side.
    static std::string Model(int n, const std::string &subtype, const std::string &extra = "",
                             const std::string &receivers = "4")
    {
        // Side i (bottom, right, top, left) holds senders 10i..10i+9, split into PCBs 10i..10i+4
        // and 10i+5..10i+9. For example, right gets 10..19 with pcbstart2=15. Model n supports
        // "An" and "Bn".
        std::string s = "[" + std::to_string(n) + "]\nsubtype=" + subtype + "\nsupportlist=A" + std::to_string(n) +
                        " B" + std::to_string(n) + "\ntotalrecvnum=" + receivers + "\ntotalsendnum=40\n";
        const char *sides[4] = {"bottom", "right", "top", "left"};
        for (int i = 0; i < 4; ++i) {
            const std::string side = sides[i];
            s += side + "start=" + std::to_string(10 * i) + "\n" + side + "end=" + std::to_string(10 * i + 9) + "\n";
            s += side + "recvnum=1\n" + side + "pcbnum=2\n";
            s += side + "pcbstart1=" + std::to_string(10 * i) + "\n" + side + "pcbend1=" + std::to_string(10 * i + 4) +
                 "\n";
            s += side + "pcbstart2=" + std::to_string(10 * i + 5) + "\n" + side +
                 "pcbend2=" + std::to_string(10 * i + 9) + "\n";
        }
        // Receiver r covers 10*((r+1)%4) up to that plus 7. Receiver 1 gets 20..27, 2 gets 30..37,
        // 3 gets 0..7 and 4 gets 10..17, eight senders each.
        for (int r = 1; r <= 4; ++r)
            s += "startid" + std::to_string(r) + "=" + std::to_string(10 * ((r + 1) % 4)) + "\nendid" +
                 std::to_string(r) + "=" + std::to_string(10 * ((r + 1) % 4) + 7) + "\n";
        // Extra keys go at the end of this section, so they belong to model n.
        return s + extra;
    }
    TempFolders folders;
};

TEST_F(MultiIrDat, ModelsAreReadInFileOrderUntilTheFirstMissingOne)
{
    // Sections 1 to 3 are read. Section 4 is absent, so section 5 is never reached even though it
    // is complete.
    write(Model(1, "FRAME65", "mirroring=2\n") + Model(2, "FRAME84") + Model(3, "FRAME98") + Model(5, "LOST"));
    EXPECT_EQ(ReadMultiIRDat(), 0);
    ASSERT_EQ(g_nMultiIRModelNum, 3);
    const MULTIIRINFO &m = g_astMultiIRModel[0];
    EXPECT_STREQ(m.acSubType, "FRAME65");
    EXPECT_EQ(m.supportlist, (QStringList{"A1", "B1"}));
    EXPECT_EQ(m.nTotalRecvNum, 4);
    EXPECT_EQ(m.nTotalSendNum, 40);
    EXPECT_EQ(m.nMirroring, 2);
    // A model without a mirroring key reads 0 there.
    EXPECT_EQ(g_astMultiIRModel[1].nMirroring, 0);
    EXPECT_EQ(m.sideStart[MULTIIR_TOP], 20);
    EXPECT_EQ(m.sideEnd[MULTIIR_LEFT], 39);
    EXPECT_EQ(m.sideRecvNum[MULTIIR_RIGHT], 1);
    EXPECT_EQ(m.sidePcbNum[MULTIIR_BOTTOM], 2);
    EXPECT_EQ(m.pcbStart[MULTIIR_RIGHT][1], 15);
    EXPECT_EQ(m.pcbEnd[MULTIIR_LEFT][0], 34);
    EXPECT_EQ(m.startid[0], 20);
    EXPECT_EQ(m.endid[0], 27);
    // nSendNum is worked out, not read from the file: endid1 - startid1 + 1 = 27 - 20 + 1.
    EXPECT_EQ(m.nSendNum[0], 8);
    // The first two receivers see 16 beams: the signal image's width.
    EXPECT_EQ(m.nHalfRcvSndNum, 16);
    EXPECT_STREQ(g_astMultiIRModel[2].acSubType, "FRAME98");
    // The slot after the last model read keeps what clear() left in it.
    EXPECT_EQ(g_astMultiIRModel[3].acSubType[0], '\0');
}

TEST_F(MultiIrDat, KeysMissingOrEmptyAndSupportListsWithGaps)
{
    // One section with no receiver or side keys, a double blank in supportlist and an empty
    // totalsendnum.
    write("[1]\nsubtype=BARE\nsupportlist=X  Y\ntotalsendnum=\nstartid1=5\nendid1=12\n");
    ASSERT_EQ(ReadMultiIRDat(), 0);
    const MULTIIRINFO &m = g_astMultiIRModel[0];
    // The list is split at each single blank, so two blanks give an empty entry between X and Y.
    EXPECT_EQ(m.supportlist, (QStringList{"X", "", "Y"}));
    // An empty value is kept as the -99 sentinel rather than turned into 0.
    EXPECT_EQ(m.nTotalSendNum, -99);
    // Without totalrecvnum no receiver is read.
    EXPECT_EQ(m.nTotalRecvNum, 0);
    EXPECT_EQ(m.startid[0], 0);
    // Reading again gives the same lists, not longer ones.
    ASSERT_EQ(ReadMultiIRDat(), 0);
    EXPECT_EQ(g_astMultiIRModel[0].supportlist.size(), 3);
}

TEST_F(MultiIrDat, CountsBeyondTheRecordAreCutToIt)
{
    // A receiver count of 120 and a subtype longer than its field; below, 40 PCBs are put on the
    // bottom side.
    std::string many = Model(1, "A-VERY-LONG-SUBTYPE-NAME", "", "120");
    // 14 is the length of "bottompcbnum=2", so the whole key and its value are replaced.
    many.replace(many.find("bottompcbnum=2"), 14, "bottompcbnum=40");
    // Receivers 5 to 120 each cover senders 0..3, so each has 4 senders.
    for (int r = 5; r <= 120; ++r)
        many += "startid" + std::to_string(r) + "=0\nendid" + std::to_string(r) + "=3\n";
    write(many);
    ASSERT_EQ(ReadMultiIRDat(), 0);
    const MULTIIRINFO &m = g_astMultiIRModel[0];
    EXPECT_EQ(m.nTotalRecvNum, MULTIIR_MAX_RECV);
    // Only MULTIIR_MAX_RECV receivers are kept. The last one kept is one of the added ones
    // covering 0..3, hence 4 rather than the 8 of the first four.
    EXPECT_EQ(m.nSendNum[MULTIIR_MAX_RECV - 1], 4);
    EXPECT_EQ(m.sidePcbNum[MULTIIR_BOTTOM], MULTIIR_MAX_SIDE_PCB);
    // The subtype fills the field and is cut one byte short of its size, leaving room for the
    // terminating zero.
    EXPECT_EQ(std::string(m.acSubType).size(), sizeof m.acSubType - 1);
}

TEST_F(MultiIrDat, NumbersOutOfTheirRangeAreRefusedLikeMissingKeys)
{
    ConfigGlobalsGuard guard;
    ResetLogRun();
    // A debug level high enough that each refusal is written to debug_gui.txt, which every case
    // reads back.
    g_nDebugLevel = 6;
    // Each case puts one value into model 2. field picks what to check, read is what it holds
    // after the read, and range is the bound named in the refusal. range is nullptr when the value
    // is accepted and nothing is logged. A refused value reads as 0, while an empty one keeps
    // NOTE_CFG_EMPTY.
    const struct {
        const char *key;
        const char *value;
        int (*field)(const MULTIIRINFO &);
        int read; // what the field holds after the read
        const char *range;
    } cases[] = {
        {"startid1", "-2147483000", [](const MULTIIRINFO &m) { return m.startid[0]; }, 0, "0..999"},
        {"endid1", "2147483000", [](const MULTIIRINFO &m) { return m.endid[0]; }, 0, "0..999"},
        {"endid2", "999", [](const MULTIIRINFO &m) { return m.endid[1]; }, 999, nullptr},
        {"endid3", "", [](const MULTIIRINFO &m) { return m.endid[2]; }, NOTE_CFG_EMPTY, nullptr},
        {"bottomend", "2147483647", [](const MULTIIRINFO &m) { return m.sideEnd[MULTIIR_BOTTOM]; }, 0, "0..999"},
        {"leftstart", "-1", [](const MULTIIRINFO &m) { return m.sideStart[MULTIIR_LEFT]; }, 0, "0..999"},
        {"toppcbend2", "1000", [](const MULTIIRINFO &m) { return m.pcbEnd[MULTIIR_TOP][1]; }, 0, "0..999"},
        {"totalsendnum", "1001", [](const MULTIIRINFO &m) { return m.nTotalSendNum; }, 0, "0..1000"},
        {"totalsendnum", "1000", [](const MULTIIRINFO &m) { return m.nTotalSendNum; }, 1000, nullptr},
        {"rightrecvnum", "91", [](const MULTIIRINFO &m) { return m.sideRecvNum[MULTIIR_RIGHT]; }, 0, "0..90"},
        {"mirroring", "4", [](const MULTIIRINFO &m) { return m.nMirroring; }, 0, "0..3"},
        {"totalrecvnum", "-7", [](const MULTIIRINFO &m) { return m.nTotalRecvNum; }, 0, "0..2147483647"},
    };
    for (const auto &c : cases) {
        // Each case starts from an empty table and an empty log, so the refusals counted below are
        // this case's alone.
        clear();
        ResetLogRun();
        // Model 2 carries the value in place of its own line.
        std::string text = Model(2, "SECOND", "mirroring=1\n");
        // Anchored on the newline before it, the key only matches a line that begins with it.
        const std::string key = std::string("\n") + c.key + "=";
        const size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos) << c.key;
        // Replaces the line from the key up to just before its newline. For example, "endid2=37"
        // becomes "endid2=999", and every other line stays as it was.
        text.replace(at + 1, text.find('\n', at + 1) - at - 1, std::string(c.key) + "=" + c.value);
        // Model 1 comes first to show that a refused value does not end the table: two models must
        // still be read.
        write(Model(1, "FIRST") + text);
        ASSERT_EQ(ReadMultiIRDat(), 0) << c.key;
        ASSERT_EQ(g_nMultiIRModelNum, 2) << c.key;
        const MULTIIRINFO &m = g_astMultiIRModel[1];
        EXPECT_EQ(c.field(m), c.read) << c.key << "=" << c.value;
        // nSendNum follows the bounds as read: with startid1 refused to 0 and endid1 still 27,
        // receiver 1 gets 28 senders. A refused totalrecvnum leaves 0 receivers, so the loop
        // checks none.
        for (int r = 0; r < std::min(m.nTotalRecvNum, MULTIIR_MAX_RECV); ++r)
            EXPECT_EQ(m.nSendNum[r], m.endid[r] - m.startid[r] + 1) << c.key << " receiver " << r;
        // Closes the log so everything written is on disk before it is read back.
        CloseLogFiles();
        const std::vector<std::string> log = LogBodies(folders.userConfig() + "/debug_gui.txt", "ReadMultiIRDat");
        // The logged line names the model, its section/key, the value as written and the allowed
        // range.
        const std::string refusal =
            "model 2: 2/" + std::string(c.key) + "=" + c.value + " out of " + (c.range ? c.range : "") + ", refused";
        // An out-of-range value logs exactly one refusal line; an accepted or empty one logs none.
        EXPECT_EQ(std::count(log.begin(), log.end(), refusal), c.range ? 1 : 0) << c.key << "=" << c.value;
    }
    g_nDebugLevel = 0;
    CloseLogFiles();
    ResetLogRun();
}

TEST_F(MultiIrDat, AMissingFileLeavesTheTableAsItWas)
{
    g_nMultiIRModelNum = 2;
    // No file is written, so the read fails with -1 and keeps the count set before it.
    EXPECT_EQ(ReadMultiIRDat(), -1);
    EXPECT_EQ(g_nMultiIRModelNum, 2);
}

TEST_F(MultiIrDat, TheShippedFileHoldsUsableModels)
{
    folders.write("cfg/multi_ir.dat", "");
    // The copy in the source tree, whatever it holds, must pass the checks below.
    const std::string shipped = std::string(TAVIMO_SOURCE_DIR) + "/resources/Config/multi_ir.dat";
    QFile f(QString::fromStdString(shipped));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    write(f.readAll().toStdString());
    ASSERT_EQ(ReadMultiIRDat(), 0);
    ASSERT_GT(g_nMultiIRModelNum, 0);
    for (int n = 0; n < g_nMultiIRModelNum; ++n) {
        const MULTIIRINFO &m = g_astMultiIRModel[n];
        EXPECT_GT(m.nTotalRecvNum, 0) << m.acSubType;
        EXPECT_FALSE(m.supportlist.isEmpty()) << m.acSubType;
        EXPECT_FALSE(m.supportlist.contains(QStringLiteral("SIM-FRAME"))) << "a test-only sub-type is shipped";
        int receivers = 0;
        // The receivers counted side by side must add up to the model's total.
        for (int s = 0; s < 4; ++s)
            receivers += m.sideRecvNum[s];
        EXPECT_EQ(receivers, m.nTotalRecvNum) << m.acSubType;
        for (int r = 0; r < m.nTotalRecvNum; ++r) {
            EXPECT_GT(m.nSendNum[r], 0) << m.acSubType << " receiver " << r;
            EXPECT_GE(m.startid[r], 0);
            // Each receiver's senders must lie inside the model's sender range.
            EXPECT_LT(m.endid[r], m.nTotalSendNum);
        }
    }
}

} // namespace
