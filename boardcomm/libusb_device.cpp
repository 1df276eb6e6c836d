/*
 * Opens a USB device for bulk reads, choosing it by a fixed list of accepted vendor and product id
 * pairs and, when a HID path is given, by the USB location that path resolves to. Open closes any
 * earlier handle, then sets configuration 1 and claims interface 2. It keeps the handle only when
 * every step succeeds, so IsOpen means the interface is claimed. Read is a bulk read on endpoint
 * 0x83 with a 1000 ms time-out, and Close releases the interface before closing.
 */
#include "boardcomm/libusb_device.h"

#include <vector>

#include "foundation/debug_log.h"

using tavimo::platform::UsbBulkDeviceInfo;
using tavimo::platform::UsbDeviceLocation;

namespace {

struct AcceptedId {
    uint16_t vid;
    uint16_t pid;
};
// LIBUSB_IsAcceptedDevice accepts a device only when its pair matches one entry here exactly.
constexpr AcceptedId kAccepted[] = {{0x4623, 0x011A}, {0x2757, 0x0100}};

} // namespace

bool LIBUSB_IsAcceptedDevice(uint16_t vendorId, uint16_t productId)
{
    for (const AcceptedId &a : kAccepted) {
        if (a.vid == vendorId && a.pid == productId)
            return true;
    }
    return false;
}

int LIBUSBDevice::Open(const char *hidPath)
{
    auto &usb = tavimo::platform::usbBulk();
    Close();
    // The device list is taken once per Open, and `found` points into it, so it must outlive the
    // loop below.
    const std::vector<UsbBulkDeviceInfo> all = usb.devices();
    UsbDeviceLocation wanted;
    // With no path, `wanted` keeps its default value, and the location filter below applies only
    // when it is valid.
    if (hidPath && *hidPath)
        wanted = usb.locationOfHidPath(hidPath);

    const UsbBulkDeviceInfo *found = nullptr;
    for (const UsbBulkDeviceInfo &d : all) {
        if (!LIBUSB_IsAcceptedDevice(d.vendorId, d.productId))
            continue;
        // A board whose USB device is known reads only from that device; the
        // first accepted one could be another frame's.
        if (wanted.valid() && !(d.location == wanted))
            continue;
        found = &d;
        break;
    }
    if (!found) {
        WriteDebugLog(LOG_COM, "LIBUSBDevice::Open", LOG_LEVEL_NOTICE, "get usb busses failed");
        return LIBUSB_ERR_NO_DEVICE;
    }

    std::unique_ptr<tavimo::platform::UsbBulkHandle> h = usb.open(*found);
    if (!h) {
        WriteDebugLog(LOG_COM, "LIBUSBDevice::Open", LOG_LEVEL_NOTICE, "open usb failed(%s)", usb.lastError().c_str());
        return LIBUSB_ERR_OPEN;
    }
    if (h->setConfiguration(LIBUSB_CONFIGURATION) < 0) {
        WriteDebugLog(LOG_COM, "LIBUSBDevice::Open", LOG_LEVEL_NOTICE, "set usb config failed(%s)",
                      usb.lastError().c_str());
        // Each failure closes the new handle itself, because m_handle is still empty after the
        // Close at the top.
        h->close();
        return LIBUSB_ERR_CONFIG;
    }
    if (h->claimInterface(LIBUSB_INTERFACE) < 0) {
        h->close();
        WriteDebugLog(LOG_COM, "LIBUSBDevice::Open", LOG_LEVEL_NOTICE, "claim usb interface failed(%s)",
                      usb.lastError().c_str());
        return LIBUSB_ERR_CLAIM;
    }
    // Stored only after configuration and claim succeed.
    m_handle = std::move(h);
    WriteDebugLog(LOG_COM, "LIBUSBDevice::Open", LOG_LEVEL_DETAIL, "open usb success");
    return LIBUSB_OPEN_OK;
}

int LIBUSBDevice::Read(unsigned char *buffer, int length)
{
    if (!m_handle || !buffer || length <= 0)
        return -1;
    return m_handle->bulkRead(LIBUSB_BULK_IN_ENDPOINT, buffer, length, LIBUSB_READ_TIMEOUT_MS);
}

void LIBUSBDevice::Close()
{
    if (!m_handle)
        return;
    // The interface is released before the handle is closed.
    m_handle->releaseInterface(LIBUSB_INTERFACE);
    m_handle->close();
    // Cleared, so a second close (or the destructor) does nothing.
    m_handle.reset();
}
