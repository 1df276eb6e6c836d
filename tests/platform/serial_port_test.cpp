// The Linux serial ports: COM numbers by the fixed rule, discovery over a
// fake sysfs tree, and real pseudo-terminals as the ports.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "platform/serial_port.h"
#include "support/fake_sysfs.h"

using namespace tavimo::platform;
using tavimo::test::FakeSysfs;

namespace {

// The rule, as the table shows: ttyS0–31 map to COM1–32, ttyUSB0–63 to COM33–96, and ttyACM0–63 to
// COM97–160. For example, ttyUSB63 gives 33 + 63 = 96. Every other name gives 0, including names
// with leading zeros such as ttyS0001, so each number maps back to exactly one name.
TEST(SerialComNumbers, FollowTheKernelNameBothWays)
{
    struct Case {
        const char *name;
        int com;
    } cases[] = {
        {"ttyS0", 1},      {"ttyS31", 32}, {"ttyUSB0", 33}, {"ttyUSB63", 96}, {"ttyACM0", 97},
        {"ttyACM63", 160}, {"ttyS32", 0},  {"ttyUSB64", 0}, {"tty0", 0},      {"ttyUSB", 0},
        {"ttyUSBx", 0},    {"ttyAMA0", 0}, {"ttyS0001", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComNumberOfDeviceName(c.name), c.com);
        // The reverse mapping is only checked for names that have a number.
        if (c.com > 0) {
            EXPECT_EQ(DeviceNameOfComNumber(c.com), c.name);
        }
    }
    // Numbers outside 1–160 give an empty name.
    EXPECT_EQ(DeviceNameOfComNumber(0), "");
    EXPECT_EQ(DeviceNameOfComNumber(161), "");
    EXPECT_EQ(DeviceNameOfComNumber(-3), "");
}

TEST(SerialDiscovery, ListsPortsOnHardwareWithFriendlyNames)
{
    FakeSysfs sys;
    // The devices are added out of order. The list comes back sorted by COM number, so ttyS0
    // (COM1) comes first and ttyACM0 (COM97) last.
    sys.addTty("ttyUSB1", "pl2303", 0x067b, 0x2303, "USB-Serial Controller", 3);
    sys.addTty("ttyUSB0", "cp210x", 0x10c4, 0xea60, "CP2102 USB to UART Bridge Controller", 2);
    sys.addTty("ttyACM0", "cdc_acm", 0x2341, 0x0043, "Uno", 4);
    sys.addTty("ttyUSB2", "ftdi_sio", 0x0403, 0x6001, "FT232R USB UART", 5);
    sys.addTty("ttyS0", "serial8250");
    LinuxSerialPorts ports(sys.sysRoot(), sys.devRoot());
    const std::vector<SerialPortInfo> list = ports.ports();
    ASSERT_EQ(list.size(), 5u);
    struct Expect {
        const char *name;
        int com;
        const char *friendly;
    } expected[] = {
        {"ttyS0", 1, "Communications Port (COM1)"},
        {"ttyUSB0", 33, "Silicon Labs CP210x USB to UART Bridge (COM33)"},
        {"ttyUSB1", 34, "Prolific USB-to-Serial Comm Port (COM34)"},
        {"ttyUSB2", 35, "USB Serial Port (COM35)"},
        {"ttyACM0", 97, "Uno (COM97)"},
    };
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(list[i].name, expected[i].name);
        EXPECT_EQ(list[i].comNumber, expected[i].com);
        EXPECT_EQ(list[i].friendlyName, expected[i].friendly);
        EXPECT_EQ(list[i].path, sys.devRoot() + "/" + expected[i].name);
    }
    // The same tree scanned again gives the same numbers.
    EXPECT_EQ(ports.ports()[1].comNumber, 33);
}

TEST(SerialDiscovery, NoTreeNoPorts)
{
    // A sysfs root that does not exist gives an empty list, not an error.
    LinuxSerialPorts ports("/nonexistent/sys", "/dev");
    EXPECT_TRUE(ports.ports().empty());
}

class PtyPort : public ::testing::Test {
protected:
    // openpty with raw termios gives a terminal pair. The slave's path is the port under test, and
    // the master end plays the device on the other side of the line.
    void SetUp() override
    {
        termios raw{};
        cfmakeraw(&raw);
        char name[128] = {};
        ASSERT_EQ(openpty(&master, &slave, name, &raw, nullptr), 0);
        path = name;
    }
    void TearDown() override
    {
        ::close(master);
        ::close(slave);
    }
    int master = -1;
    int slave = -1;
    std::string path;
    LinuxSerialPorts ports;
};

TEST_F(PtyPort, ReadsWaitWithATimeOutAndCountWaitingBytes)
{
    int error = 0;
    auto port = ports.open(path, &error);
    ASSERT_TRUE(port) << error;
    uint8_t buf[16] = {};
    // A read with a 20 ms time-out returns 0 when no bytes arrive.
    EXPECT_EQ(port->read(buf, sizeof buf, 20), 0) << "nothing within the time-out";
    ASSERT_EQ(::write(master, "\x7E\x03\x10\x20\xCE", 5), 5);
    // The bytes written to the master end take a moment to reach the slave, so this polls for up
    // to about 100 ms.
    for (int i = 0; i < 100 && port->bytesWaiting() < 5; ++i)
        usleep(1000);
    EXPECT_EQ(port->bytesWaiting(), 5);
    // Reading 3 of the 5 waiting bytes leaves 2. The next read returns only those 2, even though
    // it asks for 16, so buf[1] is the fifth byte written.
    EXPECT_EQ(port->read(buf, 3, 100), 3);
    EXPECT_EQ(port->bytesWaiting(), 2);
    EXPECT_EQ(port->read(buf, sizeof buf, 100), 2);
    EXPECT_EQ(buf[1], 0xCE);
    // Bytes written to the port come out at the master end.
    EXPECT_EQ(port->write(reinterpret_cast<const uint8_t *>("\x15"), 1), 1);
    char in = 0;
    EXPECT_EQ(::read(master, &in, 1), 1);
    EXPECT_EQ(in, '\x15');
    EXPECT_TRUE(port->purge());
}

TEST_F(PtyPort, LineSettingsAreAppliedOrRefused)
{
    auto port = ports.open(path, nullptr);
    ASSERT_TRUE(port);
    SerialLineSettings s;
    s.baudRate = 115200;
    s.parity = 'E';
    s.parityCheck = true;
    ASSERT_TRUE(port->configure(s));
    termios t{};
    // The line is read back through the slave descriptor, so the check sees the terminal's real
    // state and not the port object's copy of it.
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
    // A pseudo-terminal keeps no parity bit of its own (the kernel clears
    // it); the input check is kept.
    EXPECT_TRUE(t.c_iflag & INPCK);
    EXPECT_EQ(port->settings().parity, 'E');
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // 12345 is not one of the termios speeds, so configure refuses it and the previous settings
    // stay in place.
    s.baudRate = 12345;
    EXPECT_FALSE(port->configure(s)) << "no such speed";
    EXPECT_EQ(port->settings().baudRate, 115200) << "a refused setting changes nothing";
}

TEST_F(PtyPort, OpenIsExclusiveAndRefusesWhatIsNoTerminal)
{
    auto first = ports.open(path, nullptr);
    ASSERT_TRUE(first);
    if (geteuid() != 0) { // the kernel lets root past an exclusive line
        int error = 0;
        EXPECT_FALSE(ports.open(path, &error));
        EXPECT_EQ(error, EBUSY);
    }
    first.reset();
    // After the first port is closed, the exclusive hold is gone and the port opens again.
    EXPECT_TRUE(ports.open(path, nullptr)) << "closing gives the port back";

    QTemporaryDir dir;
    const std::string plain = dir.filePath("notatty").toStdString();
    std::ofstream(plain) << "x";
    int error = 0;
    // A regular file is refused because it is no terminal, with a nonzero error; a missing path
    // gives ENOENT.
    EXPECT_FALSE(ports.open(plain, &error));
    EXPECT_NE(error, 0);
    EXPECT_FALSE(ports.open(dir.filePath("missing").toStdString(), &error));
    EXPECT_EQ(error, ENOENT);
}

} // namespace
