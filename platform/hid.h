// HID devices: enumeration of the present HID interfaces and report I/O on
// one of them.
//
// Each top-level collection of an interface is presented as a device of its
// own, with a path that carries the ids the protocol code matches on:
// "<node>#vid_xxxx&pid_xxxx[&mi_nn][&colnn]", all lower case ("&mi_nn" only
// for interfaces of a composite USB device, "&colnn" only when the interface
// has more than one top-level collection). Byte 0 of every report read or
// written is the report id (0 for a collection without numbered reports);
// a collection's reads see only its own reports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/service_registry.h"

namespace tavimo::platform {

struct HidInterfaceInfo {
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    int interfaceNumber = -1; // USB interface, -1 when unknown
    int collection = 0;       // 1-based top-level collection, 0 when the only one
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    int inputReportBytes = 0;  // longest input report including the id byte
    int outputReportBytes = 0; // longest output report including the id byte
};

// One open device. read may run on one thread while write and cancel run on
// another.
class HidConnection {
public:
    enum : int { Timeout = 0, Failed = -1, Cancelled = -2 };

    virtual ~HidConnection() = default;
    // Waits at most timeoutMs (real time) for the next input report of this
    // collection and copies up to cap bytes of it. Returns the bytes copied,
    // Timeout, Failed (device gone or an I/O error) or Cancelled.
    virtual int read(uint8_t *buf, int cap, int timeoutMs) = 0;
    // Sends one output report; byte 0 is the report id. Returns the bytes
    // sent or Failed.
    virtual int write(const uint8_t *buf, int len) = 0;
    // Wakes a blocked read at once; this and every later read return Cancelled.
    virtual void cancel() = 0;
};

class HidService {
public:
    enum Access { ForReading, ForWriting };

    virtual ~HidService() = default;
    // The present HID collections, in no particular order.
    virtual std::vector<HidInterfaceInfo> enumerate() = 0;
    // Opens a path that enumerate gave; null when it cannot be opened.
    virtual std::unique_ptr<HidConnection> open(const std::string &path, Access access) = 0;
};

template <>
HidService *linuxService<HidService>();

inline HidService &hid()
{
    return service<HidService>();
}

// Builds the path of one collection: node, ids and the optional parts.
std::string MakeHidPath(const std::string &node, uint16_t vendorId, uint16_t productId, int interfaceNumber,
                        int collection);

// Splits a path into its node and collection (0 when the path names none).
// false when the path has no "#vid_" part.
bool SplitHidPath(const std::string &path, std::string *node, int *collection);

} // namespace tavimo::platform
