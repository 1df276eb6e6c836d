/*
 * Checks LIBUSBDevice against a fake bulk-USB service, so opening, claiming, reading and closing
 * are counted on fake devices instead of real hardware. Each test adds devices by vendor and
 * product id from the board catalogue, may tie them to HID paths and feed them bytes, and then
 * checks the device's result codes and the fake's per-device counters such as opens, closes, reads
 * and the claimed interface.
 */
#include <gtest/gtest.h>

#include "boardcomm/libusb_device.h"
#include "platform/usb_bulk_double.h"
#include "support/board_catalogue.h"

namespace {

namespace boards = tavimo::test::boards;
using tavimo::test::BoardModel;

using tavimo::platform::FakeUsbBulk;
using tavimo::platform::ScopedService;
using tavimo::platform::UsbBulkService;

// A USB device of this model at bus/address.
int Add(FakeUsbBulk &usb, const BoardModel &model, int bus, int address)
{
    // Returns the index the fake gives the device, which later goes to device(), feed(),
    // attachHidPath() and the set* calls.
    return usb.addDevice(model.vendorId, model.productId, bus, address);
}

class LibusbDeviceTest : public ::testing::Test {
protected:
    FakeUsbBulk usb;
    // Declared after usb, so it is built after the fake and destroyed before it, while the fake it
    // points to is still alive.
    ScopedService<UsbBulkService> installed{&usb};
};

TEST_F(LibusbDeviceTest, OpenResultCodes)
{
    struct Case {
        const char *name;
        bool failOpen;
        int configResult;
        int claimResult;
        int expected;
    } cases[] = {
        {"opened", false, 0, 0, LIBUSB_OPEN_OK},
        {"cannot open", true, 0, 0, LIBUSB_ERR_OPEN},
        {"cannot set configuration", false, -5, 0, LIBUSB_ERR_CONFIG},
        {"interface claimed elsewhere", false, 0, -16, LIBUSB_ERR_CLAIM},
    };
    for (const Case &c : cases) {
        // Each case gets its own fake and guard, so the device index and every counter start fresh
        // for that case.
        FakeUsbBulk local;
        ScopedService<UsbBulkService> guard(&local);
        const int idx = Add(local, boards::kMultiIrBulkFrame, 1, 4);
        local.setFailOpen(idx, c.failOpen);
        local.setConfigResult(idx, c.configResult);
        local.setClaimResult(idx, c.claimResult);
        LIBUSBDevice dev;
        EXPECT_EQ(dev.Open(), c.expected) << c.name;
        const FakeUsbBulk::Device d = local.device(idx);
        if (c.expected == LIBUSB_OPEN_OK) {
            EXPECT_TRUE(dev.IsOpen());
            EXPECT_EQ(d.configuration, LIBUSB_CONFIGURATION);
            EXPECT_EQ(d.claimedInterface, LIBUSB_INTERFACE);
            dev.Close();
        } else {
            EXPECT_FALSE(dev.IsOpen()) << c.name;
            // On a failed open at any step, the claim and the open must both be undone, so opens
            // equals closes.
            EXPECT_EQ(d.claimedInterface, -1) << c.name << ": a failed open leaves nothing claimed";
            EXPECT_EQ(d.opens, d.closes) << c.name << ": a failed open leaves the device closed";
        }
    }
}

TEST_F(LibusbDeviceTest, NoAcceptedDevice)
{
    // Neither this HID-only model nor the unknown vendor id below is accepted, and summing opens
    // shows neither was even tried.
    Add(usb, boards::kCompositeIrHalf, 1, 2); // the HID-only sibling is not a bulk device
    usb.addDevice(0x1234, 0x011A, 1, 3);
    LIBUSBDevice dev;
    EXPECT_EQ(dev.Open(), LIBUSB_ERR_NO_DEVICE);
    EXPECT_EQ(usb.device(0).opens + usb.device(1).opens, 0);
}

TEST_F(LibusbDeviceTest, TwoFramesEachBoardOpensTheDeviceOfItsHidNode)
{
    const int first = Add(usb, boards::kSecondVendorBulkFrame, 1, 5);
    const int second = Add(usb, boards::kMultiIrBulkFrame, 2, 7);
    const std::string hidA = boards::kSecondVendorBulkFrame.path(0);
    const std::string hidB = boards::kMultiIrBulkFrame.path(3);
    usb.attachHidPath(first, hidA);
    usb.attachHidPath(second, hidB);
    usb.feed(first, {0xA1});
    usb.feed(second, {0xB2});

    LIBUSBDevice a, b, any;
    // b is opened before a, so it is the HID path and not the order of opening that picks each
    // device.
    ASSERT_EQ(b.Open(hidB.c_str()), LIBUSB_OPEN_OK);
    ASSERT_EQ(a.Open(hidA.c_str()), LIBUSB_OPEN_OK);
    unsigned char buf[64];
    ASSERT_EQ(b.Read(buf, sizeof buf), 1);
    EXPECT_EQ(buf[0], 0xB2);
    ASSERT_EQ(a.Read(buf, sizeof buf), 1);
    EXPECT_EQ(buf[0], 0xA1);

    // Without a path (or with one whose USB device is unknown) the first of
    // the bus walk is taken.
    ASSERT_EQ(any.Open(boards::kMultiIrBulkFrame.path(9).c_str()), LIBUSB_OPEN_OK);
    EXPECT_EQ(usb.device(first).opens, 2);
    EXPECT_EQ(usb.device(second).opens, 1);
}

TEST_F(LibusbDeviceTest, KnownHidNodeOnAnUnacceptedDeviceFindsNothing)
{
    const int bulk = Add(usb, boards::kMultiIrBulkFrame, 1, 5);
    const int other = Add(usb, boards::kCompositeIrHalf, 1, 6);
    const std::string sibling = boards::kCompositeIrHalf.path(2);
    usb.attachHidPath(other, sibling);
    LIBUSBDevice dev;
    // The path is known but leads to an unaccepted device; falling back to the bus walk here would
    // wrongly take bulk.
    EXPECT_EQ(dev.Open(sibling.c_str()), LIBUSB_ERR_NO_DEVICE) << "another frame's bulk device must not be taken";
    EXPECT_EQ(usb.device(bulk).opens, 0);
}

TEST_F(LibusbDeviceTest, ReadUsesTheBulkEndpointAndPassesLibusbResults)
{
    const int idx = Add(usb, boards::kMultiIrBulkFrame, 1, 4);
    std::vector<uint8_t> round(128);
    for (size_t i = 0; i < round.size(); ++i)
        round[i] = static_cast<uint8_t>(i);
    usb.feed(idx, round);
    LIBUSBDevice dev;
    ASSERT_EQ(dev.Open(), LIBUSB_OPEN_OK);
    unsigned char buf[256] = {};
    EXPECT_EQ(dev.Read(buf, sizeof buf), 128);
    EXPECT_EQ(buf[127], 127);
    // Endpoint 0x83, and a second for each transfer: libusb itself waits,
    // so the figure it is handed is the time-out.
    EXPECT_EQ(usb.device(idx).lastEndpoint, 0x83);
    EXPECT_EQ(usb.device(idx).lastTimeoutMs, 1000);
    // The first read used up all 128 fed bytes, so this read gets the fake's time-out code back
    // unchanged.
    EXPECT_EQ(dev.Read(buf, sizeof buf), FakeUsbBulk::kTimeout) << "libusb's error comes back as it is";
    EXPECT_EQ(dev.Read(buf, 0), -1);
    EXPECT_EQ(dev.Read(nullptr, 10), -1);
    // Only two reads are counted, because the zero-length and null-buffer calls are refused before
    // the fake is reached.
    EXPECT_EQ(usb.device(idx).reads, 2);
}

TEST_F(LibusbDeviceTest, ReadOnAClosedDeviceNeverReachesLibusb)
{
    const int idx = Add(usb, boards::kMultiIrBulkFrame, 1, 4);
    usb.feed(idx, {1, 2, 3});
    unsigned char buf[64];
    LIBUSBDevice never;
    EXPECT_EQ(never.Read(buf, sizeof buf), -1);
    LIBUSBDevice dev;
    ASSERT_EQ(dev.Open(), LIBUSB_OPEN_OK);
    dev.Close();
    EXPECT_EQ(dev.Read(buf, sizeof buf), -1);
    // A read count of 0 shows that neither refused call reached the fake.
    EXPECT_EQ(usb.device(idx).reads, 0);
}

TEST_F(LibusbDeviceTest, SecondCloseIsHarmless)
{
    const int idx = Add(usb, boards::kMultiIrBulkFrame, 1, 4);
    {
        LIBUSBDevice dev;
        ASSERT_EQ(dev.Open(), LIBUSB_OPEN_OK);
        dev.Close();
        dev.Close();
    } // and the destructor
    const FakeUsbBulk::Device d = usb.device(idx);
    // Two Close calls and the destructor still release the interface and close the device once
    // each.
    EXPECT_EQ(d.releases, 1);
    EXPECT_EQ(d.closes, 1);
    EXPECT_EQ(d.claimedInterface, -1);
}

} // namespace
