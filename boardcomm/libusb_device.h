// The bulk endpoint of a multi-point IR frame in bulk mode: configuration 1,
// interface 2, IN endpoint 0x83.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/usb_bulk.h"

enum : int {
    LIBUSB_OPEN_OK = 1,
    LIBUSB_ERR_OPEN = -3,
    LIBUSB_ERR_CONFIG = -4,
    LIBUSB_ERR_CLAIM = -5,
    LIBUSB_ERR_NO_DEVICE = -6,
};

constexpr int LIBUSB_CONFIGURATION = 1;
constexpr int LIBUSB_INTERFACE = 2;
constexpr int LIBUSB_BULK_IN_ENDPOINT = 0x83;
constexpr int LIBUSB_READ_TIMEOUT_MS = 1000;

class LIBUSBDevice {
public:
    LIBUSBDevice() = default;
    ~LIBUSBDevice() { Close(); }
    LIBUSBDevice(const LIBUSBDevice &) = delete;
    LIBUSBDevice &operator=(const LIBUSBDevice &) = delete;

    // Opens the accepted device. With hidPath (the board's HID device path),
    // the device is the one the HID interface belongs to, so that with two
    // frames attached each board reads its own rounds; without it, or when
    // the path's USB device is unknown, the first accepted device of the bus
    // walk. 1, or -3 cannot open, -4 cannot set the configuration, -5 cannot
    // claim the interface, -6 no accepted device.
    int Open(const char *hidPath = nullptr);
    // The bulk read result (bytes, 0, or a negative libusb error); -1 when
    // the device is not open or the arguments are bad.
    int Read(unsigned char *buffer, int length);
    // Releases the interface and closes the device; harmless when closed.
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }

private:
    std::unique_ptr<tavimo::platform::UsbBulkHandle> m_handle;
};

// Vendor and product id of a device the bulk transport accepts.
bool LIBUSB_IsAcceptedDevice(uint16_t vendorId, uint16_t productId);
