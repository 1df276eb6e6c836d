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
    const QString usb = sys + QString("/devices/pci0000:00/0000:00:14.0/usb1/1-%1").arg(usbPort);
    const QString ifc = usb + QString("/1-%1:1.%2").arg(usbPort).arg(iface);
    char hidName[32];
    std::snprintf(hidName, sizeof hidName, "0003:%04X:%04X.%04X", vid, pid, node + 1);
    const QString hid = ifc + "/" + hidName;
    const QString nodeDir = hid + QString("/hidraw/hidraw%1").arg(node);
    QDir().mkpath(nodeDir);

    char text[128];
    std::snprintf(text, sizeof text, "%04x\n", vid);
    WriteFile(usb + "/idVendor", text);
    std::snprintf(text, sizeof text, "%04x\n", pid);
    WriteFile(usb + "/idProduct", text);
    std::snprintf(text, sizeof text, "%2d\n", numInterfaces);
    WriteFile(usb + "/bNumInterfaces", text);
    std::snprintf(text, sizeof text, "%02x\n", iface);
    WriteFile(ifc + "/bInterfaceNumber", text);
    std::snprintf(text, sizeof text, "DRIVER=hid-generic\nHID_ID=0003:%08X:%08X\nHID_NAME=Board\n", vid, pid);
    WriteFile(hid + "/uevent", text);
    WriteFile(hid + "/report_descriptor",
              QByteArray(reinterpret_cast<const char *>(descriptor.data()), static_cast<int>(descriptor.size())));

    const QByteArray device = QString(nodeDir + "/device").toLocal8Bit();
    [[maybe_unused]] int rc = ::symlink(hid.toLocal8Bit().constData(), device.constData());
    const QByteArray link = QString(sys + QString("/class/hidraw/hidraw%1").arg(node)).toLocal8Bit();
    rc = ::symlink(nodeDir.toLocal8Bit().constData(), link.constData());
}

} // namespace tavimo::test
