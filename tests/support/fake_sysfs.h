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

    // Adds tty<name> ("ttyUSB0", "ttyACM1", "ttyS0") under class/tty. A USB
    // port (usbPort > 0) sits on an interface of a USB device with vid, pid
    // and product string; driver names the serial driver ("cp210x",
    // "pl2303", "ch341", "ftdi_sio", "cdc_acm", "serial8250").
    void addTty(const std::string &name, const std::string &driver, uint16_t vid = 0, uint16_t pid = 0,
                const std::string &product = {}, int usbPort = 0);
    // Puts the device node of name in devRoot() as a link to target (a
    // pseudo-terminal's slave, say).
    void linkDevice(const std::string &name, const std::string &target);

private:
    QTemporaryDir m_dir;
};

} // namespace tavimo::test
