// An in-process serial service for tests and fuzzing: ports by path whose
// received bytes the caller queues and whose written bytes it can read back.
// Reads never wait: what is queued is what there is.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace tavimo::platform {

class ScriptedSerialPorts : public SerialPortService {
public:
    // Adds a port at path (COM number from the name's last component).
    void addPort(const std::string &path);
    // Bytes the port will hand to reads.
    void feed(const std::string &path, const std::vector<uint8_t> &bytes);
    std::vector<uint8_t> written(const std::string &path) const;

    std::vector<SerialPortInfo> ports() override;
    std::string devicePath(const std::string &name) override { return "/scripted/" + name; }
    std::unique_ptr<SerialPort> open(const std::string &path, int *error) override;

    struct Line {
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
        bool open = false;
    };

private:
    mutable std::mutex m_lock;
    std::map<std::string, std::shared_ptr<Line>> m_lines;
    friend class ScriptedSerialPort;
};

} // namespace tavimo::platform
