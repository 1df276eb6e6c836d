// The libusb 0.1 implementation of the bulk USB service.
#include "platform/usb_bulk.h"

#include <usb.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

namespace tavimo::platform {

namespace {

// libusb 0.1 keeps its bus list and error text in globals.
std::mutex &LibusbLock()
{
    static std::mutex lock;
    return lock;
}

// Reads the first whitespace-separated number of a file such as a sysfs busnum; a missing file,
// text that is not a number, or a value outside 0..INT_MAX gives -1.
int ReadDecimalFile(const std::string &path)
{
    std::ifstream f(path);
    long v = -1;
    if (!(f >> v) || v < 0 || v > INT_MAX)
        return -1;
    return static_cast<int>(v);
}

// Parses the whole string as a non-negative decimal int, so "003" gives 3 while "3a", an empty
// string or null gives -1.
int DecimalName(const char *text)
{
    if (!text || !*text)
        return -1;
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return end && *end == '\0' && v >= 0 && v <= INT_MAX ? static_cast<int>(v) : -1;
}

// Directory above path: "/a/b" gives "/a", while "/a" or a name without a slash gives "/", which
// ends the upward walk in UsbLocationOfHidNode.
std::string Parent(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Accepts "hidraw" followed by one to six digits: "hidraw3" passes, while "hidraw", "hidrawX" and
// names over twelve characters fail.
bool ValidNodeName(const std::string &name)
{
    if (name.rfind("hidraw", 0) != 0 || name.size() == 6 || name.size() > 12)
        return false;
    for (size_t i = 6; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
    }
    return true;
}

class LibusbHandle final : public UsbBulkHandle {
public:
    explicit LibusbHandle(usb_dev_handle *h) : m_handle(h) {}
    // close() clears the pointer, so a handle closed early is not closed again here, and later
    // calls return -ENODEV.
    ~LibusbHandle() override { close(); }

    int setConfiguration(int configuration) override
    {
        return m_handle ? usb_set_configuration(m_handle, configuration) : -ENODEV;
    }
    int claimInterface(int interface) override { return m_handle ? usb_claim_interface(m_handle, interface) : -ENODEV; }
    int releaseInterface(int interface) override
    {
        return m_handle ? usb_release_interface(m_handle, interface) : -ENODEV;
    }
    int bulkRead(int endpoint, uint8_t *buffer, int length, int timeoutMs) override
    {
        if (!m_handle)
            return -ENODEV;
        return usb_bulk_read(m_handle, endpoint, reinterpret_cast<char *>(buffer), length, timeoutMs);
    }
    void close() override
    {
        if (m_handle) {
            usb_close(m_handle);
            m_handle = nullptr;
        }
    }

private:
    usb_dev_handle *m_handle;
};

class LibusbService final : public UsbBulkService {
public:
    std::vector<UsbBulkDeviceInfo> devices() override
    {
        std::lock_guard<std::mutex> g(LibusbLock());
        std::vector<UsbBulkDeviceInfo> result;
        // The bus and device lists are rescanned on every call, so devices plugged in since the
        // last call appear.
        usb_init();
        usb_find_busses();
        usb_find_devices();
        for (usb_bus *bus = usb_get_busses(); bus; bus = bus->next) {
            for (struct usb_device *dev = bus->devices; dev; dev = dev->next) {
                UsbBulkDeviceInfo info;
                info.vendorId = dev->descriptor.idVendor;
                info.productId = dev->descriptor.idProduct;
                // Bus and address come from the numeric directory and file names; a bus name that
                // is not numeric stays -1, while the address falls back to the device number.
                info.location.bus = DecimalName(bus->dirname);
                info.location.address = DecimalName(dev->filename);
                if (info.location.address < 0)
                    info.location.address = dev->devnum;
                result.push_back(info);
            }
        }
        return result;
    }

    std::unique_ptr<UsbBulkHandle> open(const UsbBulkDeviceInfo &want) override
    {
        // No rescan here: open searches the list the last devices() call left, working out bus and
        // address exactly as devices() does, so an entry taken from devices() matches its device.
        std::lock_guard<std::mutex> g(LibusbLock());
        for (usb_bus *bus = usb_get_busses(); bus; bus = bus->next) {
            for (struct usb_device *dev = bus->devices; dev; dev = dev->next) {
                int address = DecimalName(dev->filename);
                if (address < 0)
                    address = dev->devnum;
                if (dev->descriptor.idVendor != want.vendorId || dev->descriptor.idProduct != want.productId ||
                    DecimalName(bus->dirname) != want.location.bus || address != want.location.address)
                    continue;
                usb_dev_handle *h = usb_open(dev);
                // Only the first match is tried; if usb_open fails, null is returned without
                // looking further.
                return h ? std::make_unique<LibusbHandle>(h) : nullptr;
            }
        }
        return nullptr;
    }

    std::string lastError() override
    {
        std::lock_guard<std::mutex> g(LibusbLock());
        // The text is copied into the returned string before the lock is released.
        const char *text = usb_strerror();
        return text ? text : "";
    }

    UsbDeviceLocation locationOfHidPath(const std::string &hidPath) override
    {
        return UsbLocationOfHidNode("/sys", HidNodeOfPath(hidPath));
    }
};

} // namespace

// Cuts the path at the first '#' and keeps its last component: "/dev/hidraw3#1" gives "hidraw3"; a
// component that is not a hidraw node name gives an empty string.
std::string HidNodeOfPath(const std::string &hidPath)
{
    const std::string device = hidPath.substr(0, hidPath.find('#'));
    const size_t slash = device.find_last_of('/');
    const std::string node = slash == std::string::npos ? device : device.substr(slash + 1);
    return ValidNodeName(node) ? node : std::string();
}

UsbDeviceLocation UsbLocationOfHidNode(const std::string &sysRoot, const std::string &node)
{
    UsbDeviceLocation loc;
    if (!ValidNodeName(node))
        return loc;
    char resolved[PATH_MAX];
    // The device link of a hidraw node resolves to its HID device folder; a node that does not
    // resolve leaves the location default-built.
    if (!::realpath((sysRoot + "/class/hidraw/" + node + "/device").c_str(), resolved))
        return loc;
    // hid device -> USB interface -> USB device; the USB device is the first
    // folder above that carries a bus number and an address.
    std::string dir = resolved;
    // Walks up at most four folders, stopping at the root, and takes the first one where both
    // busnum and devnum read as numbers.
    for (int up = 0; up < 4 && dir.size() > 1; ++up) {
        const int bus = ReadDecimalFile(dir + "/busnum");
        const int address = ReadDecimalFile(dir + "/devnum");
        if (bus >= 0 && address >= 0) {
            loc.bus = bus;
            loc.address = address;
            return loc;
        }
        dir = Parent(dir);
    }
    return loc;
}

template <>
UsbBulkService *linuxService<UsbBulkService>()
{
    // One service object for the whole process, built on the first call.
    static LibusbService instance;
    return &instance;
}

} // namespace tavimo::platform
