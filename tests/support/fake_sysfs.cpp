/*
 * Lays out a sysfs-like tree in a temporary folder. addHidraw builds a USB device, interface, HID
 * device and hidraw node with their attribute files, and links class/hidraw to the node. addTty
 * builds a tty under class/tty, linked to a USB or platform port folder that has a driver link.
 * linkDevice puts device nodes under dev. Each call only adds folders, files and links, and
 * nothing is removed until the temporary folder itself goes.
 */
#include "support/fake_sysfs.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstdio>

namespace tavimo::test {
namespace {

void WriteFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // A file that cannot be opened is skipped without notice.
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

} // namespace

FakeSysfs::FakeSysfs()
{
    QDir(m_dir.path()).mkpath("sys/class/hidraw");
}

std::string FakeSysfs::sysRoot() const
{
    return (m_dir.path() + "/sys").toStdString();
}

std::string FakeSysfs::devRoot() const
{
    return (m_dir.path() + "/dev").toStdString();
}

void FakeSysfs::addHidraw(int node, uint16_t vid, uint16_t pid, int iface, int numInterfaces,
                          const std::vector<uint8_t> &descriptor, int usbPort)
{
    const QString sys = m_dir.path() + "/sys";
    // Interfaces added with one usbPort share one USB device folder, so a second addHidraw on that
    // port rewrites its idVendor, idProduct and bNumInterfaces.
    const QString usb = sys + QString("/devices/pci0000:00/0000:00:14.0/usb1/1-%1").arg(usbPort);
    const QString ifc = usb + QString("/1-%1:1.%2").arg(usbPort).arg(iface);
    char hidName[32];
    // The HID device name takes node plus one as its sequence: node 0, vid 4623, pid 011A gives
    // 0003:4623:011A.0001.
    std::snprintf(hidName, sizeof hidName, "0003:%04X:%04X.%04X", vid, pid, node + 1);
    const QString hid = ifc + "/" + hidName;
    const QString nodeDir = hid + QString("/hidraw/hidraw%1").arg(node);
    QDir().mkpath(nodeDir);

    char text[128];
    std::snprintf(text, sizeof text, "%04x\n", vid);
    WriteFile(usb + "/idVendor", text);
    std::snprintf(text, sizeof text, "%04x\n", pid);
    WriteFile(usb + "/idProduct", text);
    // %2d pads to width two, so one interface is written as a space followed by 1.
    std::snprintf(text, sizeof text, "%2d\n", numInterfaces);
    WriteFile(usb + "/bNumInterfaces", text);
    std::snprintf(text, sizeof text, "%02x\n", iface);
    WriteFile(ifc + "/bInterfaceNumber", text);
    std::snprintf(text, sizeof text, "DRIVER=hid-generic\nHID_ID=0003:%08X:%08X\nHID_NAME=Board\n", vid, pid);
    WriteFile(hid + "/uevent", text);
    WriteFile(hid + "/report_descriptor",
              QByteArray(reinterpret_cast<const char *>(descriptor.data()), static_cast<int>(descriptor.size())));

    const QByteArray device = QString(nodeDir + "/device").toLocal8Bit();
    // Link results are not checked; a link whose name already exists stays as it was.
    [[maybe_unused]] int rc = ::symlink(hid.toLocal8Bit().constData(), device.constData());
    const QByteArray link = QString(sys + QString("/class/hidraw/hidraw%1").arg(node)).toLocal8Bit();
    rc = ::symlink(nodeDir.toLocal8Bit().constData(), link.constData());
}

void FakeSysfs::addTty(const std::string &name, const std::string &driver, uint16_t vid, uint16_t pid,
                       const std::string &product, int usbPort)
{
    const QString sys = m_dir.path() + "/sys";
    const QString tty = QString::fromStdString(name);
    QDir().mkpath(sys + "/class/tty/" + tty);
    QString portDir;
    QString driverDir;
    if (usbPort > 0) {
        const QString usb = sys + QString("/devices/pci0000:00/0000:00:14.0/usb2/2-%1").arg(usbPort);
        const QString ifc = usb + QString("/2-%1:1.0").arg(usbPort);
        char text[128];
        std::snprintf(text, sizeof text, "%04x\n", vid);
        QDir().mkpath(ifc);
        WriteFile(usb + "/idVendor", text);
        std::snprintf(text, sizeof text, "%04x\n", pid);
        WriteFile(usb + "/idProduct", text);
        if (!product.empty())
            WriteFile(usb + "/product", QByteArray::fromStdString(product + "\n"));
        // ttyACM sits on the interface itself; the USB serial drivers put a
        // port device between the interface and the tty.
        portDir = tty.startsWith("ttyACM") ? ifc : ifc + "/" + tty;
        // The driver folder sits under the USB drivers bus for ttyACM and under usb-serial for the
        // others, matching where the port folder was put.
        driverDir = sys + (tty.startsWith("ttyACM") ? "/bus/usb/drivers/" : "/bus/usb-serial/drivers/") +
                    QString::fromStdString(driver);
    } else {
        portDir = sys + "/devices/platform/serial8250/" + tty;
        driverDir = sys + "/bus/platform/drivers/" + QString::fromStdString(driver);
        // Only a platform port gets a type file under class/tty.
        WriteFile(sys + "/class/tty/" + tty + "/type", "4\n");
    }
    QDir().mkpath(portDir);
    QDir().mkpath(driverDir);
    [[maybe_unused]] int rc =
        ::symlink(driverDir.toLocal8Bit().constData(), QString(portDir + "/driver").toLocal8Bit().constData());
    rc = ::symlink(portDir.toLocal8Bit().constData(),
                   QString(sys + "/class/tty/" + tty + "/device").toLocal8Bit().constData());
}

void FakeSysfs::linkDevice(const std::string &name, const std::string &target)
{
    // dev is made on the first link, so devRoot() names no folder until then.
    QDir(m_dir.path()).mkpath("dev");
    [[maybe_unused]] int rc = ::symlink(target.c_str(), (devRoot() + "/" + name).c_str());
}

} // namespace tavimo::test
