// USB devices read through bulk endpoints (libusb 0.1 on Linux): the list of
// attached devices in bus-walk order, opening one, and the USB device a
// hidraw node sits on, so that the bulk endpoint of a board is taken from the
// same USB device as its HID interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/service_registry.h"

namespace tavimo::platform {

// Bus number and device address of an attached USB device; both -1 when
// unknown.
struct UsbDeviceLocation {
    int bus = -1;
    int address = -1;
    bool valid() const { return bus >= 0 && address >= 0; }
    bool operator==(const UsbDeviceLocation &o) const { return bus == o.bus && address == o.address; }
};

struct UsbBulkDeviceInfo {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    UsbDeviceLocation location;
};

// One opened device. Results follow libusb: 0 or a byte count on success, a
// negative error code otherwise.
class UsbBulkHandle {
public:
    virtual ~UsbBulkHandle() = default;
    virtual int setConfiguration(int configuration) = 0;
    virtual int claimInterface(int interface) = 0;
    virtual int releaseInterface(int interface) = 0;
    virtual int bulkRead(int endpoint, uint8_t *buffer, int length, int timeoutMs) = 0;
    // Closes the device; later calls fail.
    virtual void close() = 0;
};

class UsbBulkService {
public:
    virtual ~UsbBulkService() = default;
    // Refreshes the bus and device lists; the attached devices in bus-walk order.
    virtual std::vector<UsbBulkDeviceInfo> devices() = 0;
    // Null when the device cannot be opened (lastError says why).
    virtual std::unique_ptr<UsbBulkHandle> open(const UsbBulkDeviceInfo &device) = 0;
    // Text of the last error of this service.
    virtual std::string lastError() = 0;
    // The USB device of a HID device path ("<node>#vid_..."); invalid when
    // the path names no USB device this service knows.
    virtual UsbDeviceLocation locationOfHidPath(const std::string &hidPath) = 0;
};

template <>
UsbBulkService *linuxService<UsbBulkService>();

inline UsbBulkService &usbBulk()
{
    return service<UsbBulkService>();
}

// The USB device above a hidraw node in a sysfs tree: sysRoot holds
// class/hidraw/<node>/device (normally "/sys"). Invalid when unknown.
UsbDeviceLocation UsbLocationOfHidNode(const std::string &sysRoot, const std::string &node);

// The node name ("hidraw3") of a HID device path, empty when there is none.
std::string HidNodeOfPath(const std::string &hidPath);

} // namespace tavimo::platform
