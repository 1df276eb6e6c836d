/*
 * Tests the Linux hidraw layer: building and splitting device paths that carry vendor, product,
 * interface and collection, enumerating a fake sysfs and device folder into one entry per
 * top-level collection, and refusing paths outside the device folder. Connections are built over
 * datagram socket pairs standing in for hidraw nodes, with parsed descriptor collections, so each
 * connection keeps only its own collection's reports. The remaining tests cover read time-outs,
 * cancel and a device that has gone.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/hid_linux.h"
#include "support/fake_sysfs.h"
#include "support/hid_descriptors.h"

using namespace tavimo::platform;
using tavimo::test::FakeSysfs;

namespace {

// Sorted, so the comparison does not depend on enumeration order.
std::vector<std::string> Paths(const std::vector<HidInterfaceInfo> &infos)
{
    std::vector<std::string> p;
    for (const auto &i : infos)
        p.push_back(i.path);
    std::sort(p.begin(), p.end());
    return p;
}

// A socket pair of datagram kind gives one report per read, as a hidraw node.
struct NodePair {
    // Reports are written at board; host is the end handed to the connection under test.
    int board = -1;
    int host = -1;
    NodePair()
    {
        int sv[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
        board = sv[0];
        host = sv[1];
    }
    // Only the board end is closed here; a test may close it early and set it to -1 to simulate a
    // device that has gone.
    ~NodePair()
    {
        if (board >= 0)
            close(board);
    }
    void send(std::vector<uint8_t> r) { ASSERT_EQ(::write(board, r.data(), r.size()), ssize_t(r.size())); }
};

std::vector<HidTopCollection> Collections(const std::vector<uint8_t> &d)
{
    std::vector<HidTopCollection> cols;
    EXPECT_TRUE(ParseHidDescriptor(d.data(), d.size(), &cols));
    return cols;
}

} // namespace

TEST(HidLinux, PathsCarryIdsInterfaceAndCollection)
{
    // Ids are written as four lower-case hex digits; interface -1 leaves out "&mi_" and collection
    // 0 leaves out "&col".
    EXPECT_EQ(MakeHidPath("/dev/hidraw3", 0x2757, 0x0101, 1, 1), "/dev/hidraw3#vid_2757&pid_0101&mi_01&col01");
    EXPECT_EQ(MakeHidPath("/dev/hidraw0", 0x4623, 0x011A, 1, 0), "/dev/hidraw0#vid_4623&pid_011a&mi_01");
    EXPECT_EQ(MakeHidPath("/dev/hidraw9", 0x1CBE, 0x0114, -1, 0), "/dev/hidraw9#vid_1cbe&pid_0114");

    std::string node;
    int col = -1;
    // The collection number is read from "&colNN"; a path without it gives 0, and a path without
    // "#" is refused.
    ASSERT_TRUE(SplitHidPath("/dev/hidraw3#vid_2757&pid_0101&mi_01&col02", &node, &col));
    EXPECT_EQ(node, "/dev/hidraw3");
    EXPECT_EQ(col, 2);
    ASSERT_TRUE(SplitHidPath("/dev/hidraw3#vid_2757&pid_0100&mi_01", &node, &col));
    EXPECT_EQ(col, 0);
    EXPECT_FALSE(SplitHidPath("/dev/hidraw3", &node, &col));
}

TEST(HidLinux, EnumerationWalksSysfsAndSplitsCollections)
{
    FakeSysfs sys;
    sys.addHidraw(0, 0x2757, 0x0101, 1, 2, tavimo::test::TouchBoardTwoCollectionDescriptor(), 1);
    sys.addHidraw(1, 0x4623, 0x011A, 1, 2, tavimo::test::TouchBoardTwoCollectionDescriptor(), 2);
    sys.addHidraw(2, 0x046D, 0xC077, 0, 1, tavimo::test::KeyboardConsumerDescriptor(), 3);
    LinuxHidService hid(sys.sysRoot(), sys.devRoot());

    const auto infos = hid.enumerate();
    const std::string dev = sys.devRoot();
    // Each device yields two collection entries, numbered from 1.
    EXPECT_EQ(Paths(infos), (std::vector<std::string>{
                                dev + "/hidraw0#vid_2757&pid_0101&mi_01&col01",
                                dev + "/hidraw0#vid_2757&pid_0101&mi_01&col02",
                                dev + "/hidraw1#vid_4623&pid_011a&mi_01&col01",
                                dev + "/hidraw1#vid_4623&pid_011a&mi_01&col02",
                                // a single-interface device carries no "&mi_"
                                dev + "/hidraw2#vid_046d&pid_c077&col01",
                                dev + "/hidraw2#vid_046d&pid_c077&col02",
                            }));
    for (const auto &i : infos) {
        if (i.path.find("hidraw0") != std::string::npos && i.collection == 1) {
            EXPECT_EQ(i.inputReportBytes, 64);
            EXPECT_EQ(i.interfaceNumber, 1);
            EXPECT_EQ(i.usagePage, 0xFF00);
        }
    }
}

TEST(HidLinux, OpenRefusesPathsOutsideTheDeviceFolder)
{
    FakeSysfs sys;
    LinuxHidService hid(sys.sysRoot(), sys.devRoot());
    // Refused in turn: a path outside the device folder, one that climbs out with "..", and a node
    // path with no "#" suffix.
    EXPECT_EQ(hid.open("/etc/passwd#vid_2757&pid_0101&mi_01", HidService::ForReading), nullptr);
    EXPECT_EQ(hid.open(sys.devRoot() + "/../hidraw0#vid_2757&pid_0101", HidService::ForReading), nullptr);
    EXPECT_EQ(hid.open(sys.devRoot() + "/hidraw0", HidService::ForReading), nullptr);
    // Well formed, but no such node.
    EXPECT_EQ(hid.open(sys.devRoot() + "/hidraw0#vid_2757&pid_0101&mi_01", HidService::ForReading), nullptr);
}

TEST(HidLinux, ReadsSeeOnlyTheirCollectionsReports)
{
    const auto cols = Collections(tavimo::test::TouchBoardTwoCollectionDescriptor());
    NodePair vendor, digitizer;
    auto col1 = MakeHidrawConnection(vendor.host, cols, 1);
    auto col2 = MakeHidrawConnection(digitizer.host, cols, 2);
    // Both openers of one node see every report; each keeps its own.
    for (NodePair *p : {&vendor, &digitizer}) {
        p->send({0x0A, 0x01, 0x10, 0x00, 0x20, 0x00});
        p->send({0x01, 0x07, 0x00});
    }
    uint8_t buf[64];
    // col1 (collection 1) keeps the 3-byte report with id 1 and drops the 0x0A one, so its next
    // read times out after 20 ms.
    ASSERT_EQ(col1->read(buf, 64, 1000), 3);
    EXPECT_EQ(buf[0], 0x01);
    EXPECT_EQ(col1->read(buf, 64, 20), HidConnection::Timeout);
    // col2 keeps only the 6-byte digitizer report with id 0x0A.
    ASSERT_EQ(col2->read(buf, 64, 1000), 6);
    EXPECT_EQ(buf[0], 0x0A);
    EXPECT_EQ(col2->read(buf, 64, 20), HidConnection::Timeout);
}

TEST(HidLinux, UnnumberedReportsGetIdZeroInFront)
{
    // A mouse without report ids.
    const std::vector<uint8_t> mouse = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x03, 0x81, 0x02, 0xC0};
    NodePair node;
    auto c = MakeHidrawConnection(node.host, Collections(mouse), 0);
    node.send({0x01, 0x05, 0xFB});
    uint8_t buf[8] = {};
    // The 3-byte report arrives as 4 bytes with id 0 in front, so a caller always finds an id in
    // the first byte.
    ASSERT_EQ(c->read(buf, 8, 1000), 4);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>{0x00, 0x01, 0x05, 0xFB}));
}

TEST(HidLinux, CancelWakesABlockedReadAtOnce)
{
    NodePair node;
    // No collections are needed, because no report ever arrives in this test.
    auto c = MakeHidrawConnection(node.host, {}, 0);
    int result = 1;
    const auto t0 = std::chrono::steady_clock::now();
    std::thread reader([&] {
        uint8_t buf[64];
        result = c->read(buf, 64, 5000);
    });
    // The pause gives the reader time to block in read before cancel is called.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c->cancel();
    reader.join();
    EXPECT_EQ(result, HidConnection::Cancelled);
    // It returns long before the 5000 ms time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2000));
    uint8_t buf[4];
    // A cancelled connection stays cancelled: later reads return Cancelled at once.
    EXPECT_EQ(c->read(buf, 4, 1000), HidConnection::Cancelled);
}

TEST(HidLinux, AGoneDeviceFailsReads)
{
    NodePair node;
    auto c = MakeHidrawConnection(node.host, {}, 0);
    // Once the board end is closed, the host end sees end of stream, so reads and writes both
    // fail.
    close(node.board);
    node.board = -1;
    uint8_t buf[4];
    EXPECT_EQ(c->read(buf, 4, 1000), HidConnection::Failed);
    EXPECT_EQ(c->write(buf, 4), HidConnection::Failed);
}
