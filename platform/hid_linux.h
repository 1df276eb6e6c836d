// The hidraw implementation of the HID service, exposed so tests can point it
// at a fake sysfs tree and drive a connection over a socket pair.
#pragma once

#include <string>

#include "platform/hid.h"
#include "platform/hid_descriptor.h"

namespace tavimo::platform {

class LinuxHidService final : public HidService {
public:
    // sysRoot holds class/hidraw/<node>/device (normally "/sys"); devRoot
    // holds the device nodes (normally "/dev").
    explicit LinuxHidService(std::string sysRoot = "/sys", std::string devRoot = "/dev");

    std::vector<HidInterfaceInfo> enumerate() override;
    std::unique_ptr<HidConnection> open(const std::string &path, Access access) override;

private:
    bool readDescriptor(const std::string &node, std::vector<uint8_t> *bytes) const;

    std::string m_sysRoot;
    std::string m_devRoot;
};

// A connection on an open hidraw-like descriptor (one read gives one report;
// a socket pair of SOCK_SEQPACKET behaves the same). The connection owns fd.
// collections/collection say which reports belong to it; an empty list means
// "one collection, every report".
std::unique_ptr<HidConnection> MakeHidrawConnection(int fd, const std::vector<HidTopCollection> &collections,
                                                    int collection);

} // namespace tavimo::platform
