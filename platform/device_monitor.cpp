/*
 * Watches udev over netlink for hidraw, tty, whole USB device and partition events and turns each
 * into a DeviceChangeEvent. open sets up the udev context and filtered monitor once; fd gives the
 * descriptor to wait on, next reads one waiting event, and close, also run by the destructor,
 * releases both. Every method takes the one mutex, so no call uses the handles while another
 * releases them.
 */
#include "platform/device_monitor.h"

#include <cstring>
#include <libudev.h>
#include <mutex>

namespace tavimo::platform {
namespace {

class UdevMonitor final : public DeviceMonitor {
public:
    ~UdevMonitor() override { close(); }

    bool open() override
    {
        std::lock_guard<std::mutex> g(m_lock);
        // A repeated open returns true without making a second monitor.
        if (m_monitor)
            return true;
        m_udev = udev_new();
        if (!m_udev)
            return false;
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
        if (!m_monitor) {
            // Partial setup is released, so a later open starts again from nothing.
            releaseLocked();
            return false;
        }
        // Only whole USB devices, not each of their interfaces: one plug is
        // then one USB event beside the nodes it brings.
        const bool filtered = udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr) >= 0 &&
                              udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "tty", nullptr) >= 0 &&
                              udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "usb", "usb_device") >= 0 &&
                              udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "block", "partition") >= 0;
        // Receiving is enabled only after every filter is in place.
        if (!filtered || udev_monitor_enable_receiving(m_monitor) < 0) {
            releaseLocked();
            return false;
        }
        return true;
    }

    int fd() const override
    {
        std::lock_guard<std::mutex> g(m_lock);
        // -1 before open or after close.
        return m_monitor ? udev_monitor_get_fd(m_monitor) : -1;
    }

    bool next(DeviceChangeEvent *event) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_monitor || !event)
            return false;
        udev_device *dev = udev_monitor_receive_device(m_monitor);
        // False when no device could be read.
        if (!dev)
            return false;
        const char *action = udev_device_get_action(dev);
        const char *subsystem = udev_device_get_subsystem(dev);
        const char *node = udev_device_get_devnode(dev);
        // A missing action, or any other than "add" and "remove", becomes Other.
        event->action = !action                              ? DeviceChangeEvent::Other
                        : std::strcmp(action, "add") == 0    ? DeviceChangeEvent::Added
                        : std::strcmp(action, "remove") == 0 ? DeviceChangeEvent::Removed
                                                             : DeviceChangeEvent::Other;
        event->subsystem = subsystem ? subsystem : "";
        event->devnode = node ? node : "";
        // With the filter, block events are partitions, and these are marked as volumes.
        event->volume = event->subsystem == "block";
        // The strings are copied into event above before the device is released, since the
        // pointers belong to it.
        udev_device_unref(dev);
        return true;
    }

    void close() override
    {
        std::lock_guard<std::mutex> g(m_lock);
        releaseLocked();
    }

private:
    // Caller holds m_lock; the pointers are cleared, so a second close or the destructor after
    // close does nothing.
    void releaseLocked()
    {
        if (m_monitor)
            udev_monitor_unref(m_monitor);
        if (m_udev)
            udev_unref(m_udev);
        m_monitor = nullptr;
        m_udev = nullptr;
    }

    mutable std::mutex m_lock;
    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
};

} // namespace

template <>
DeviceMonitor *linuxService<DeviceMonitor>()
{
    static UdevMonitor m;
    return &m;
}

} // namespace tavimo::platform
