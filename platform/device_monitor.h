// Device arrivals and removals of the nodes boards appear as (hidraw, serial
// ttys, USB devices) and of disk partitions, read from the kernel's device
// events. The owner watches fd() for readability and then drains next().
#pragma once

#include <string>

#include "platform/service_registry.h"

namespace tavimo::platform {

struct DeviceChangeEvent {
    enum Action { Added, Removed, Other };
    Action action = Other;
    bool volume = false;   // a disk partition rather than a board's node
    std::string subsystem; // "hidraw", "tty", "usb", "block"
    std::string devnode;   // "/dev/hidraw3"; may be empty (USB devices without a node)
};

class DeviceMonitor {
public:
    virtual ~DeviceMonitor() = default;
    // Starts listening; false when the event source cannot be opened.
    virtual bool open() = 0;
    // Descriptor that becomes readable when events wait; -1 when not open.
    virtual int fd() const = 0;
    // Takes one waiting event; false when none waits.
    virtual bool next(DeviceChangeEvent *event) = 0;
    virtual void close() = 0;
};

template <>
DeviceMonitor *linuxService<DeviceMonitor>();

inline DeviceMonitor &deviceMonitor()
{
    return service<DeviceMonitor>();
}

} // namespace tavimo::platform
