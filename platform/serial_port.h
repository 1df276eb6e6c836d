// Serial ports: the ports present with their COM numbers and friendly names,
// and one open port with its line settings, modem lines, purge and reads that
// wait with a time-out.
//
// COM numbers follow one fixed rule on the kernel's device name, so a port
// keeps its number across scans for as long as it keeps its name:
//   ttyS<n>   (n 0..31) -> COM n + 1
//   ttyUSB<n> (n 0..63) -> COM n + 33
//   ttyACM<n> (n 0..63) -> COM n + 97
// Other devices get no COM number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/service_registry.h"

namespace tavimo::platform {

// The COM number of a device name ("ttyUSB2" -> 35), 0 when it has none.
int ComNumberOfDeviceName(const std::string &name);
// The device name of a COM number (35 -> "ttyUSB2"), empty when none.
std::string DeviceNameOfComNumber(int com);

struct SerialPortInfo {
    std::string name;         // kernel device name, "ttyUSB0"
    std::string path;         // device node
    std::string friendlyName; // "<bridge or port kind> (COMn)"
    int comNumber = 0;
};

struct SerialLineSettings {
    int baudRate = 57600;
    int dataBits = 8;
    char stopBits = '1';      // '1' or '2'
    char parity = 'N';        // 'N', 'E', 'O'
    bool parityCheck = false; // check (and drop) bytes with a parity error
};

class SerialPort {
public:
    virtual ~SerialPort() = default;
    // false when the port refuses a setting (an unknown baud rate too).
    virtual bool configure(const SerialLineSettings &settings) = 0;
    virtual SerialLineSettings settings() const = 0;
    // Asserts or drops DTR and RTS; false when the port has no modem lines.
    virtual bool setModemLines(bool dtr, bool rts) = 0;
    // Drops what waits in both directions.
    virtual bool purge() = 0;
    // Bytes received and not yet read; -1 on error.
    virtual int bytesWaiting() = 0;
    // Waits up to timeoutMs for data, then reads at most length bytes: the
    // count, 0 when nothing came, -1 when the port is gone.
    virtual int read(uint8_t *buffer, int length, int timeoutMs) = 0;
    // Writes all bytes (waiting while the port's queue is full): the count
    // written, -1 on error.
    virtual int write(const uint8_t *bytes, int length) = 0;
};

class SerialPortService {
public:
    virtual ~SerialPortService() = default;
    // The ports present, by COM number.
    virtual std::vector<SerialPortInfo> ports() = 0;
    // The device node of a kernel device name ("ttyS1" -> "/dev/ttyS1").
    virtual std::string devicePath(const std::string &name) = 0;
    // Opens a port for exclusive use (a second open fails while it is held),
    // 57600 8N1, DTR and RTS asserted. Null on failure, with errno's number
    // in *error when given.
    virtual std::unique_ptr<SerialPort> open(const std::string &path, int *error) = 0;
};

template <>
SerialPortService *linuxService<SerialPortService>();

inline SerialPortService &serialPorts()
{
    return service<SerialPortService>();
}

// termios on tty nodes, ports listed from sysfs. Tests point it at a fake
// sysfs tree and a folder of links to pseudo-terminals.
class LinuxSerialPorts final : public SerialPortService {
public:
    explicit LinuxSerialPorts(std::string sysRoot = "/sys", std::string devRoot = "/dev");
    std::vector<SerialPortInfo> ports() override;
    std::string devicePath(const std::string &name) override;
    std::unique_ptr<SerialPort> open(const std::string &path, int *error) override;

private:
    std::string m_sysRoot;
    std::string m_devRoot;
};

// A port on an open tty descriptor (the port owns fd).
std::unique_ptr<SerialPort> MakeTtySerialPort(int fd);

} // namespace tavimo::platform
