// The fake board's extension points, as the flash and reader-thread tests of
// later work use them.
#include "boardcomm/hid_commands.h"
#include "hid_test_fixture.h"

using namespace tavimo::test;

using FakeBoard = HidBoardTest;

TEST_F(FakeBoard, AHandlerOfYourOwnServesTheFlashImage)
{
    FakeHidBoard board(hid, boards::kIrFlash);
    board.setFlashBlock(0x20, {'P', 'Z', 'N', 'H', 'I', 'D'});
    // A block read: 02 F2 block 00 -> 02 F3 block 00 status data...
    board.on(0x02, 0xF2, [](FakeHidBoard &b, const FakeHidBoard::Report &q) {
        FakeHidBoard::Report r = {0x02, 0xF3, q[2], 0x00, 0x00};
        const auto data = b.flashBlock(q[2]);
        r.insert(r.end(), data.begin(), data.end());
        r.resize(static_cast<size_t>(b.reportLen()));
        b.send(r);
    });
    ASSERT_EQ(openInSlot(board.path()), 64);
    unsigned char req[64] = {0x02, 0xF2, 0x20, 0x00};
    ASSERT_EQ(dev.WriteHID(req, 64), 64);
    unsigned char in[64] = {};
    ASSERT_EQ(dev.ReadHID(in, 64), 64);
    EXPECT_EQ(in[1], 0xF3);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(in + 5), 6), "PZNHID");
    EXPECT_EQ(in[11], 0x00);
    EXPECT_EQ(board.flashBlock(0x21), std::vector<uint8_t>(60, 0xFF)); // erased flash
    EXPECT_EQ(board.flash().size(), 256u * 60);
}

TEST_F(FakeBoard, UnexpectedAndMalformedReportsReachTheProgram)
{
    FakeHidBoard board(hid, boards::kIrFlash);
    ASSERT_EQ(openInSlot(board.path()), 64);
    board.sendRaw({0x01});                      // one byte
    board.sendRaw(std::vector<uint8_t>(80, 7)); // longer than any report
    board.send({0x7E, 0x7E});                   // nobody's report
    unsigned char in[64];
    ASSERT_EQ(dev.ReadHID(in, 64), 64);
    EXPECT_EQ(in[0], 0x01);
    EXPECT_EQ(in[1], 0x00);
    ASSERT_EQ(dev.ReadHID(in, 64), 64);
    EXPECT_EQ(in[63], 7);
    ASSERT_EQ(dev.ReadHID(in, 64), 64);
    EXPECT_EQ(in[0], 0x7E);
}

TEST_F(FakeBoard, RemovedBoardIsNoLongerEnumerated)
{
    auto board = std::make_unique<FakeHidBoard>(hid, boards::kIrFlash);
    EXPECT_EQ(hid.enumerate().size(), 1u);
    board.reset();
    EXPECT_TRUE(hid.enumerate().empty());
}

// A board made from a catalogue model is that model to the program: its
// report length when opened, and its class, protocol, bulk flag, sub-type and
// tube counts when handshaken.
TEST_F(FakeBoard, AModelIsWhatTheHandshakeReads)
{
    BoardModel tubes = boards::kIrBootloader;
    tubes.subType = 0x3283;
    tubes.tubesX = 160;
    tubes.tubesY = 90;
    const BoardModel models[] = {boards::kIrFlash, tubes, boards::kMultiIrBulkFrame, boards::kTmccd32,
                                 boards::kCompositeEmHalf};
    int node = 0;
    for (const BoardModel &m : models) {
        FakeHidBoard board(hid, m, node++);
        ASSERT_EQ(openInSlot(board.path()), m.reportLen) << m.name;
        g_com_nIRXCount = g_com_nIRYCount = 0;
        CONNECTINFO conn{};
        unsigned char type = 0xEE;
        ASSERT_EQ(HID_WB_HandShake(&dev, &conn, &type, m.reportLen), 0) << m.name;
        EXPECT_EQ(conn.boardType, m.boardType) << m.name;
        EXPECT_EQ(conn.touchprotocol, m.touchProtocol) << m.name;
        EXPECT_EQ(conn.nBulkFlag, m.bulkFlag) << m.name;
        if (m.boardType == BOARD_TYPE_IR) {
            EXPECT_EQ(conn.subType, m.subType) << m.name;
            EXPECT_EQ(g_com_nIRXCount, m.tubesX) << m.name;
            EXPECT_EQ(g_com_nIRYCount, m.tubesY) << m.name;
        }
        dev.CloseHID();
    }
    g_com_nIRXCount = g_com_nIRYCount = 0;
}
