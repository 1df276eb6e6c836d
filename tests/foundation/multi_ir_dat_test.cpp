// multi_ir.dat: the frame models, their keys, and counts beyond the record.
#include <gtest/gtest.h>

#include <QFile>
#include <string>

#include "foundation/model_tables.h"
#include "foundation/multi_ir_info.h"
#include "support/temp_folders.h"

using namespace tavimo::test;

namespace {

class MultiIrDat : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear();
        folders.useConfigFolder();
    }
    void TearDown() override { clear(); }
    static void clear()
    {
        for (MULTIIRINFO &m : g_astMultiIRModel)
            m = MULTIIRINFO{};
        g_nMultiIRModelNum = 0;
    }
    void write(const std::string &text) { folders.write("cfg/multi_ir.dat", text); }

    // A model of 4 receivers (one a side), 10 senders a side, two PCBs a side.
    static std::string Model(int n, const std::string &subtype, const std::string &extra = "",
                             const std::string &receivers = "4")
    {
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
        for (int r = 1; r <= 4; ++r)
            s += "startid" + std::to_string(r) + "=" + std::to_string(10 * ((r + 1) % 4)) + "\nendid" +
                 std::to_string(r) + "=" + std::to_string(10 * ((r + 1) % 4) + 7) + "\n";
        return s + extra;
    }
    TempFolders folders;
};

TEST_F(MultiIrDat, ModelsAreReadInFileOrderUntilTheFirstMissingOne)
{
    write(Model(1, "FRAME65", "mirroring=2\n") + Model(2, "FRAME84") + Model(3, "FRAME98") + Model(5, "LOST"));
    EXPECT_EQ(ReadMultiIRDat(), 0);
    ASSERT_EQ(g_nMultiIRModelNum, 3);
    const MULTIIRINFO &m = g_astMultiIRModel[0];
    EXPECT_STREQ(m.acSubType, "FRAME65");
    EXPECT_EQ(m.supportlist, (QStringList{"A1", "B1"}));
    EXPECT_EQ(m.nTotalRecvNum, 4);
    EXPECT_EQ(m.nTotalSendNum, 40);
    EXPECT_EQ(m.nMirroring, 2);
    EXPECT_EQ(g_astMultiIRModel[1].nMirroring, 0);
    EXPECT_EQ(m.sideStart[MULTIIR_TOP], 20);
    EXPECT_EQ(m.sideEnd[MULTIIR_LEFT], 39);
    EXPECT_EQ(m.sideRecvNum[MULTIIR_RIGHT], 1);
    EXPECT_EQ(m.sidePcbNum[MULTIIR_BOTTOM], 2);
    EXPECT_EQ(m.pcbStart[MULTIIR_RIGHT][1], 15);
    EXPECT_EQ(m.pcbEnd[MULTIIR_LEFT][0], 34);
    EXPECT_EQ(m.startid[0], 20);
    EXPECT_EQ(m.endid[0], 27);
    EXPECT_EQ(m.nSendNum[0], 8);
    // The first two receivers see 16 beams: the signal image's width.
    EXPECT_EQ(m.nHalfRcvSndNum, 16);
    EXPECT_STREQ(g_astMultiIRModel[2].acSubType, "FRAME98");
    EXPECT_EQ(g_astMultiIRModel[3].acSubType[0], '\0');
}

TEST_F(MultiIrDat, KeysMissingOrEmptyAndSupportListsWithGaps)
{
    write("[1]\nsubtype=BARE\nsupportlist=X  Y\ntotalsendnum=\nstartid1=5\nendid1=12\n");
    ASSERT_EQ(ReadMultiIRDat(), 0);
    const MULTIIRINFO &m = g_astMultiIRModel[0];
    EXPECT_EQ(m.supportlist, (QStringList{"X", "", "Y"}));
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
    std::string many = Model(1, "A-VERY-LONG-SUBTYPE-NAME", "", "120");
    many.replace(many.find("bottompcbnum=2"), 14, "bottompcbnum=40");
    for (int r = 5; r <= 120; ++r)
        many += "startid" + std::to_string(r) + "=0\nendid" + std::to_string(r) + "=3\n";
    write(many);
    ASSERT_EQ(ReadMultiIRDat(), 0);
    const MULTIIRINFO &m = g_astMultiIRModel[0];
    EXPECT_EQ(m.nTotalRecvNum, MULTIIR_MAX_RECV);
    EXPECT_EQ(m.nSendNum[MULTIIR_MAX_RECV - 1], 4);
    EXPECT_EQ(m.sidePcbNum[MULTIIR_BOTTOM], MULTIIR_MAX_SIDE_PCB);
    EXPECT_EQ(std::string(m.acSubType).size(), sizeof m.acSubType - 1);
}

TEST_F(MultiIrDat, AMissingFileLeavesTheTableAsItWas)
{
    g_nMultiIRModelNum = 2;
    EXPECT_EQ(ReadMultiIRDat(), -1);
    EXPECT_EQ(g_nMultiIRModelNum, 2);
}

TEST_F(MultiIrDat, TheShippedFileHoldsUsableModels)
{
    folders.write("cfg/multi_ir.dat", "");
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
        int receivers = 0;
        for (int s = 0; s < 4; ++s)
            receivers += m.sideRecvNum[s];
        EXPECT_EQ(receivers, m.nTotalRecvNum) << m.acSubType;
        for (int r = 0; r < m.nTotalRecvNum; ++r) {
            EXPECT_GT(m.nSendNum[r], 0) << m.acSubType << " receiver " << r;
            EXPECT_GE(m.startid[r], 0);
            EXPECT_LT(m.endid[r], m.nTotalSendNum);
        }
    }
}

} // namespace
