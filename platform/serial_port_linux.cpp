/*
 * Implements the serial service on Linux: ports are found by scanning the tty class in sysfs, and
 * each open port is a TtySerialPort that owns a non-blocking tty descriptor. COM numbers come from
 * kNameRules, tried in order against the device name, so ComNumberOfDeviceName and
 * DeviceNameOfComNumber map the same ranges in both directions. open takes the descriptor
 * exclusively, checks that it is a terminal, applies the default line settings through configure
 * and raises DTR and RTS. Reads wait with poll and then take whatever is there; writes loop until
 * every byte is out.
 */
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/clock.h"
#include "platform/serial_port.h"

namespace tavimo::platform {

namespace {

// One range of COM numbers: unit u of prefix gets first + u, for u below units.
struct NameRule {
    const char *prefix;
    int first; // COM number of unit 0
    int units;
};
const NameRule kNameRules[] = {{"ttyS", 1, 32}, {"ttyUSB", 33, 64}, {"ttyACM", 97, 64}};

// The unit number after prefix, -1 when the rest is not all digits.
int UnitOf(const std::string &name, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    // The name must be longer than the prefix and carry at most three characters after it, so
    // "ttyUSB" and "ttyUSB1234" give -1 while "ttyUSB2" gives 2.
    if (name.size() <= n || name.size() > n + 3 || name.compare(0, n, prefix) != 0)
        return -1;
    int unit = 0;
    for (size_t i = n; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        unit = unit * 10 + (name[i] - '0');
    }
    return unit;
}

std::string ReadLine(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    // Sysfs attributes end in a newline; a file that cannot be opened leaves the line empty.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

std::string BaseName(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RealPath(const std::string &path)
{
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

std::string LinkTarget(const std::string &path)
{
    char buf[PATH_MAX];
    // readlink writes no terminator, so one byte of the buffer is kept for it.
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    buf[n] = '\0';
    return buf;
}

// The kind of port as the user knows it: the bridge chip for the USB serial
// drivers of the chips the boards use, else what the device calls itself.
std::string PortKind(const std::string &name, const std::string &driver, const std::string &product)
{
    struct Kind {
        const char *driver;
        const char *text;
    };
    static const Kind kKinds[] = {
        {"cp210x", "Silicon Labs CP210x USB to UART Bridge"},
        {"pl2303", "Prolific USB-to-Serial Comm Port"},
        {"ch341", "USB-SERIAL CH341"},
        {"ch341-uart", "USB-SERIAL CH341"},
        {"ftdi_sio", "USB Serial Port"},
    };
    // A known driver wins over the product string, so every board on that chip gets the same name.
    for (const Kind &k : kKinds)
        if (driver == k.driver)
            return k.text;
    if (!product.empty())
        return product;
    if (name.compare(0, 4, "ttyS") == 0)
        return "Communications Port";
    return "USB Serial Device";
}

speed_t SpeedOf(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    // 0 marks a rate with no termios constant; configure then refuses the settings.
    default: return 0;
    }
}

class TtySerialPort final : public SerialPort {
public:
    explicit TtySerialPort(int fd) : m_fd(fd) {}
    ~TtySerialPort() override
    {
        if (m_fd >= 0) {
            // Releases the exclusive hold taken in open before the descriptor closes.
            ioctl(m_fd, TIOCNXCL);
            ::close(m_fd);
        }
    }

    bool configure(const SerialLineSettings &s) override
    {
        const speed_t speed = SpeedOf(s.baudRate);
        termios t{};
        // Checked before indexing kSizes, whose entries cover only 5 to 8 data bits.
        if (speed == 0 || s.dataBits < 5 || s.dataBits > 8 || tcgetattr(m_fd, &t) != 0)
            return false;
        // Raw mode: no line editing, echo or character translation. CLOCAL ignores the modem
        // status lines, CREAD enables the receiver, and hardware flow control is cleared.
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
        static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
        // dataBits 7 picks index 2, CS7.
        t.c_cflag |= kSizes[s.dataBits - 5];
        if (s.stopBits == '2')
            t.c_cflag |= CSTOPB;
        // Any parity character other than E or O leaves parity off.
        if (s.parity == 'E' || s.parity == 'O') {
            t.c_cflag |= PARENB;
            if (s.parity == 'O')
                t.c_cflag |= PARODD;
        }
        t.c_iflag &= ~(INPCK | IGNPAR | PARMRK);
        // The check applies only with parity on; IGNPAR then drops the bytes that fail it.
        if (s.parityCheck && (t.c_cflag & PARENB))
            t.c_iflag |= INPCK | IGNPAR;
        // With both at zero a read returns at once with what is there; the waiting happens in poll
        // inside read.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0 || tcsetattr(m_fd, TCSANOW, &t) != 0)
            return false;
        // Stored only after tcsetattr succeeded, so settings() reports the last settings the port
        // accepted.
        m_settings = s;
        return true;
    }

    SerialLineSettings settings() const override { return m_settings; }

    bool setModemLines(bool dtr, bool rts) override
    {
        // Each line goes into either the set or the clear mask, so one call can raise one line and
        // drop the other.
        int set = 0;
        int clear = 0;
        (dtr ? set : clear) |= TIOCM_DTR;
        (rts ? set : clear) |= TIOCM_RTS;
        bool ok = true;
        // Both ioctls are tried even when the first fails; the result is false if either failed.
        if (set)
            ok = ioctl(m_fd, TIOCMBIS, &set) == 0 && ok;
        if (clear)
            ok = ioctl(m_fd, TIOCMBIC, &clear) == 0 && ok;
        return ok;
    }

    bool purge() override { return tcflush(m_fd, TCIOFLUSH) == 0; }

    int bytesWaiting() override
    {
        int n = 0;
        return ioctl(m_fd, FIONREAD, &n) == 0 ? n : -1;
    }

    int read(uint8_t *buffer, int length, int timeoutMs) override
    {
        if (!buffer || length <= 0)
            return 0;
        pollfd p{m_fd, POLLIN, 0};
        // A negative time-out means no wait at all rather than waiting forever.
        const int r = clock().pollMs(p, timeoutMs < 0 ? 0 : timeoutMs);
        if (r < 0)
            return errno == EINTR ? 0 : -1;
        if (r == 0)
            return 0;
        if (!(p.revents & POLLIN))
            return (p.revents & (POLLERR | POLLNVAL)) ? -1 : 0; // a hang-up with nothing left to read
        const ssize_t n = ::read(m_fd, buffer, static_cast<size_t>(length));
        if (n < 0)
            return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
        return static_cast<int>(n);
    }

    int write(const uint8_t *bytes, int length) override
    {
        if (!bytes || length <= 0)
            return 0;
        int done = 0;
        // Each pass continues after the bytes already written; on failure the count already
        // written is not reported.
        while (done < length) {
            const ssize_t n = ::write(m_fd, bytes + done, static_cast<size_t>(length - done));
            if (n > 0) {
                done += static_cast<int>(n);
                continue;
            }
            // A write that returns zero falls through to the wait, as a full queue does.
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return -1;
            // The output queue is full: a port that drains nothing within a
            // second is stuck.
            pollfd p{m_fd, POLLOUT, 0};
            if (poll(&p, 1, 1000) <= 0)
                return -1;
        }
        return done;
    }

private:
    int m_fd;
    SerialLineSettings m_settings;
};

} // namespace

int ComNumberOfDeviceName(const std::string &name)
{
    for (const NameRule &r : kNameRules) {
        const int unit = UnitOf(name, r.prefix);
        if (unit >= 0)
            return unit < r.units ? r.first + unit : 0;
    }
    return 0;
}

std::string DeviceNameOfComNumber(int com)
{
    for (const NameRule &r : kNameRules)
        if (com >= r.first && com < r.first + r.units)
            return r.prefix + std::to_string(com - r.first);
    return {};
}

std::unique_ptr<SerialPort> MakeTtySerialPort(int fd)
{
    return std::make_unique<TtySerialPort>(fd);
}

LinuxSerialPorts::LinuxSerialPorts(std::string sysRoot, std::string devRoot)
    : m_sysRoot(std::move(sysRoot)), m_devRoot(std::move(devRoot))
{
}

std::vector<SerialPortInfo> LinuxSerialPorts::ports()
{
    std::vector<SerialPortInfo> out;
    const std::string classDir = m_sysRoot + "/class/tty";
    DIR *dir = opendir(classDir.c_str());
    if (!dir)
        return out;
    // readdir also returns "." and "..", which have no COM number and are skipped below.
    while (dirent *e = readdir(dir)) {
        const std::string name = e->d_name;
        const int com = ComNumberOfDeviceName(name);
        if (com <= 0)
            continue;
        // Only ports that sit on hardware: the kernel lists every possible
        // ttyS unit, with a device link only where a UART was found.
        const std::string device = RealPath(classDir + "/" + name + "/device");
        if (device.empty())
            continue;
        const std::string type = ReadLine(classDir + "/" + name + "/type");
        // A ttyS entry whose type reads "0" is skipped; ttyUSB and ttyACM ports are kept whatever
        // their type says.
        if (name.compare(0, 6, "ttyUSB") != 0 && name.compare(0, 6, "ttyACM") != 0 && type == "0")
            continue;
        // The driver link may sit on the tty's device or on a parent. Up to four levels are
        // searched, stopping at the first with an idVendor attribute, whose product string then
        // names the port.
        std::string driver = BaseName(LinkTarget(device + "/driver"));
        std::string product;
        std::string up = device;
        for (int level = 0; level < 4 && !up.empty(); ++level) {
            if (driver.empty())
                driver = BaseName(LinkTarget(up + "/driver"));
            if (!ReadLine(up + "/idVendor").empty()) {
                product = ReadLine(up + "/product");
                break;
            }
            // Moves to the parent folder; a path with no slash stays as it is, and the level limit
            // still ends the loop.
            up = up.substr(0, up.find_last_of('/'));
        }
        SerialPortInfo info;
        info.name = name;
        info.path = devicePath(name);
        info.comNumber = com;
        info.friendlyName = PortKind(name, driver, product) + " (COM" + std::to_string(com) + ")";
        out.push_back(std::move(info));
    }
    closedir(dir);
    // Sorted by COM number, so callers get the same order whatever order readdir returned.
    std::sort(out.begin(), out.end(),
              [](const SerialPortInfo &a, const SerialPortInfo &b) { return a.comNumber < b.comNumber; });
    return out;
}

std::string LinuxSerialPorts::devicePath(const std::string &name)
{
    return m_devRoot + "/" + name;
}

std::unique_ptr<SerialPort> LinuxSerialPorts::open(const std::string &path, int *error)
{
    // O_NONBLOCK keeps the open from waiting on the carrier line and makes later reads and writes
    // non-blocking; O_NOCTTY stops the port becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errno;
        return nullptr;
    }
    // Not a terminal (a plain file, a folder link): not a port. A port in
    // exclusive use by another program answers EBUSY at the open above.
    termios t{};
    if (!isatty(fd) || tcgetattr(fd, &t) != 0 || ioctl(fd, TIOCEXCL) != 0) {
        // ENOTTY covers a check that failed without setting errno.
        const int e = errno ? errno : ENOTTY;
        ::close(fd);
        if (error)
            *error = e;
        return nullptr;
    }
    auto port = MakeTtySerialPort(fd);
    // On failure the port goes out of scope here, and its destructor closes the descriptor.
    if (!port->configure(SerialLineSettings{})) {
        if (error)
            *error = errno ? errno : EINVAL;
        return nullptr;
    }
    port->setModemLines(true, true); // a pseudo-terminal has none
    return port;
}

template <>
SerialPortService *linuxService<SerialPortService>()
{
    // Constructed on first use and shared by every caller for the life of the process.
    static LinuxSerialPorts service;
    return &service;
}

} // namespace tavimo::platform
