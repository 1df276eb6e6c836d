// A sysfs tree in a temporary folder with hidraw nodes, for the hidraw
// enumeration: class/hidraw/hidrawN -> the node's folder under its HID
// device, whose parent is the USB interface (bInterfaceNumber) and whose
// grandparent the USB device (idVendor, idProduct, bNumInterfaces).
#pragma once

#include <QTemporaryDir>
#include <cstdint>
#include <string>
#include <vector>

namespace tavimo::test {

class FakeSysfs {
public:
    FakeSysfs();

    std::string sysRoot() const;
    // Where the enumeration says the nodes are (no files there).
    std::string devRoot() const;

    // Adds hidraw<node> for interface iface of a USB device with
    // numInterfaces interfaces; usbPort tells USB devices apart.
    void addHidraw(int node, uint16_t vid, uint16_t pid, int iface, int numInterfaces,
                   const std::vector<uint8_t> &descriptor, int usbPort);

private:
    QTemporaryDir m_dir;
};

} // namespace tavimo::test
