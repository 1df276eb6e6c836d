/*
 * Checks two helpers against a fake sysfs tree built in a temporary folder and against a table of
 * device paths. UsbLocationOfHidNode follows a hidraw node's device link up through its HID folder
 * to a USB device folder and reads its busnum and devnum. HidNodeOfPath takes the hidraw node name
 * out of a path of the form "/dev/hidrawN#…". The fixture builds a fresh tree for each test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include "platform/usb_bulk.h"

namespace {

using tavimo::platform::HidNodeOfPath;
using tavimo::platform::UsbLocationOfHidNode;

void WriteText(const QString &path, const QByteArray &text)
{
    // The parent folders are made first. Because the function returns void, a failing ASSERT only
    // returns from it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A sysfs tree with two frames on two USB devices, hidraw nodes linked to
// their HID devices as the kernel does.
class UsbSysfs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        addFrame("hidraw0", "usb1/1-2", 1, 5, "1-2:1.1");
        addFrame("hidraw3", "usb2/2-1.4", 2, 9, "2-1.4:1.1");
        // A HID device that is not on USB (no bus numbers above it).
        const QString virt = root + "/devices/virtual/misc/uhid/0003:1234:5678.0009";
        QDir().mkpath(virt);
        QDir().mkpath(root + "/class/hidraw");
        // Here the class entry is itself a link into a virtual folder that has no busnum or devnum
        // above it.
        ASSERT_EQ(::symlink(virt.toUtf8().constData(), (root + "/class/hidraw/hidraw7").toUtf8().constData()), 0);
    }

    void addFrame(const QString &node, const QString &usbDev, int bus, int dev, const QString &iface)
    {
        // The USB device folder holds busnum and devnum, and the HID folder sits below its
        // interface folder. class/hidraw/<node>/device is a link to that HID folder. The bus
        // number in the HID folder's name keeps the two frames apart.
        const QString usbDir = root + "/devices/pci0000:00/" + usbDev;
        WriteText(usbDir + "/busnum", QByteArray::number(bus) + "\n");
        WriteText(usbDir + "/devnum", QByteArray::number(dev) + "\n");
        const QString hidDir = usbDir + "/" + iface + "/0003:2757:0100.000" + QString::number(bus);
        QDir().mkpath(hidDir + "/hidraw/" + node);
        QDir().mkpath(root + "/class/hidraw/" + node);
        ASSERT_EQ(
            ::symlink(hidDir.toUtf8().constData(), (root + "/class/hidraw/" + node + "/device").toUtf8().constData()),
            0);
    }

    QTemporaryDir dir;
    QString root;
};

TEST_F(UsbSysfs, HidNodeLeadsToItsUsbDevice)
{
    const std::string sys = root.toStdString();
    auto a = UsbLocationOfHidNode(sys, "hidraw0");
    EXPECT_EQ(a.bus, 1);
    EXPECT_EQ(a.address, 5);
    auto b = UsbLocationOfHidNode(sys, "hidraw3");
    EXPECT_EQ(b.bus, 2);
    EXPECT_EQ(b.address, 9);
    EXPECT_FALSE(UsbLocationOfHidNode(sys, "hidraw7").valid()) << "not on USB";
    EXPECT_FALSE(UsbLocationOfHidNode(sys, "hidraw5").valid()) << "no such node";
    // A name that steps out of the class folder is refused.
    EXPECT_FALSE(UsbLocationOfHidNode(sys, "../hidraw0").valid());
}

TEST(UsbBulkPaths, NodeOfHidPath)
{
    struct Case {
        const char *path;
        const char *node;
    } cases[] = {
        {"/dev/hidraw3#vid_2757&pid_0100&mi_01", "hidraw3"},
        {"/dev/hidraw12#vid_2757&pid_0101&mi_01&col01", "hidraw12"},
        {"/dev/hidraw#vid_2757&pid_0100", ""},
        {"/dev/../etc/passwd#vid_2757", ""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HidNodeOfPath(c.path), c.node) << c.path;
}

} // namespace
