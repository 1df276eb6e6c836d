// The data-package test through the dongle's port: a pseudo-terminal dongle
// receives the request and the test sends the packages back.
#include <gtest/gtest.h>

#include <cstdio>

#include "boardcomm/serial_scan.h"
#include "boardcomm/wireless_packages.h"
#include "ir_board_fixture.h"
#include "support/fake_dongle.h"

using namespace tavimo::test;

namespace {

using Bytes = std::vector<uint8_t>;

// Each test points the dongle port name at the fake dongle's pseudo-terminal slave, so the package
// test opens the fake and the test can answer as the dongle.
class DonglePackages : public IrBoardTest {
protected:
    void SetUp() override
    {
        IrBoardTest::SetUp();
        std::snprintf(g_com_szDongleComName, sizeof g_com_szDongleComName, "%s", fake.slavePath().c_str());
    }
    void TearDown() override
    {
        // The tests treat a total of 0 as the test thread having ended, so stop, wait for it, and
        // only then clear the port name for the next test.
        DongleDataPkgTest_Stop();
        EXPECT_TRUE(WaitFor([] { return g_com_nPkgTestTotal.load() == 0; }));
        g_com_szDongleComName[0] = '\0';
        IrBoardTest::TearDown();
    }
    // Starts a test of count packages and waits for its request.
    void start(int count)
    {
        ASSERT_EQ(DongleDataPkgTest_Start(count), 0);
        // The request goes out from another thread, so wait until the fake has counted a 0x21
        // request before checking its bytes.
        ASSERT_TRUE(WaitFor([&] { return fake.count(0x21) > 0; }));
        // The count travels as one byte, so the tests keep it between 1 and 255.
        EXPECT_EQ(fake.requests().back(), (Bytes{0x7E, 0x04, 0x00, 0x21, static_cast<uint8_t>(count), 0xCE}));
    }
    static void status(int *received, int *needed) { EXPECT_EQ(DongleDataPkgTest_Status(received, needed), 0); }

    FakeDongle fake;
};

TEST_F(DonglePackages, DistinctNumbersAreCountedUpToTheLast)
{
    // Packages 0, 1, 1 and 3 give received 3 (the repeat counts once) and needed 4, one past the
    // highest number.
    start(10);
    for (int n : {0, 1, 1, 3})
        fake.send(FakeDongle::Package(n, 10));
    // One for another request and one broken: neither counts.
    fake.send(FakeDongle::Package(5, 11));
    Bytes broken = FakeDongle::Package(6, 10);
    // Changing byte 3 of an otherwise valid package spoils it.
    broken[3] = 0xFB;
    fake.send(broken);
    int received = -1, needed = -1;
    ASSERT_TRUE(WaitFor([&] {
        status(&received, &needed);
        return needed == 4;
    }));
    EXPECT_EQ(received, 3);
    // While the test runs, the total stays at the requested count.
    EXPECT_EQ(g_com_nPkgTestTotal.load(), 10) << "still running";
    // Package 9 is the last of 10, so received becomes 4 (0, 1, 3, 9) and needed becomes 10.
    fake.send(FakeDongle::Package(9, 10));
    ASSERT_TRUE(WaitFor([] { return g_com_nPkgTestTotal.load() == 0; })) << "the last package ends the test";
    status(&received, &needed);
    EXPECT_EQ(received, 4);
    EXPECT_EQ(needed, 10);
}

TEST_F(DonglePackages, AStopEndsATestThatHearsNothing)
{
    start(255);
    fake.send(FakeDongle::Package(0, 255));
    int received = -1, needed = -1;
    ASSERT_TRUE(WaitFor([&] {
        status(&received, &needed);
        return received == 1;
    }));
    DongleDataPkgTest_Stop();
    ASSERT_TRUE(WaitFor([] { return g_com_nPkgTestTotal.load() == 0; }));
    status(&received, &needed);
    EXPECT_EQ(received, 1);
    // A stop leaves needed at the requested count, not one past the last package heard.
    EXPECT_EQ(needed, 255) << "the requested number after a stop";
}

TEST_F(DonglePackages, NoCountOrNoPort)
{
    // A count of zero or less returns 1 and starts nothing.
    EXPECT_EQ(DongleDataPkgTest_Start(0), 1);
    EXPECT_EQ(DongleDataPkgTest_Start(-3), 1);
    std::snprintf(g_com_szDongleComName, sizeof g_com_szDongleComName, "%s", "/nonexistent/tty");
    // Start returns 0 once the thread runs, so a missing port shows only as the total going back
    // to 0 with no request at the fake.
    EXPECT_EQ(DongleDataPkgTest_Start(5), 0) << "the thread starts and finds no port";
    EXPECT_TRUE(WaitFor([] { return g_com_nPkgTestTotal.load() == 0; }));
    EXPECT_EQ(fake.count(0x21), 0);
}

} // namespace
