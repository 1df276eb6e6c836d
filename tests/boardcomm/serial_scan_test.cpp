// Serial discovery and the serial scans of a pass, and the whole road of a
// touch from an IR board on a serial port (a pseudo-terminal behind a fake
// sysfs tree) and on the USB interrupt library (the stub) through the real
// scan pass and pointer pipeline to the injector.
#include <gtest/gtest.h>

#include <cstring>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/ir_board.h"
#include "boardcomm/serial_scan.h"
#include "ir_board_fixture.h"
#include "reader_clock_bound.h"
#include "support/irusb_stub.h"

using namespace tavimo::test;

namespace {

TEST(SerialBridgeNames, OnlyTheBoardsBridgeChips)
{
    struct Case {
        const char *name;
        int manufacture;
        int port; // 0 refused
    } cases[] = {
        {"Silicon Labs CP210x USB to UART Bridge (COM12)", 1, 12},
        {"Prolific USB-to-Serial Comm Port (COM7)", 1, 7},
        {"USB-SERIAL CH341 (COM3)", 1, 3},
        {"USB-SERIAL CH340 (COM3)", 1, 0},
        {"USB Serial Port (COM4)", 1, 0},
        {"USB Serial Port (COM4)", 10, 4},
        {"Communications Port (COM1)", 10, 0},
        {"Silicon Labs CP210x USB to UART Bridge", 1, 0},
        {"CP210x bridge (COMx)", 1, 0},
        {"CP210x (COM99999)", 1, 0},
    };
    const int saved = g_nManufacture;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " / " << c.manufacture);
        g_nManufacture = c.manufacture;
        int port = 0;
        EXPECT_EQ(COM_IsBoardBridgeName(c.name, &port), c.port != 0);
        if (c.port) {
            EXPECT_EQ(port, c.port);
        }
    }
    g_nManufacture = saved;
}

class SerialScan : public IrBoardTest {
protected:
    // Runs the scan pass until connection comNo is in the pool, at most three
    // passes; the last pass's result. The board answers each request from
    // its own thread in real time, and the port's read waits only a moment
    // for it: on a busy machine an answer may miss it, and a later pass
    // finds the board, as the scan thread would.
    int scanUntilConnected(int (*pass)(), int comNo)
    {
        int result = pass();
        for (int i = 1; i < 3 && g_cPool.GetSeq(comNo) < 0; ++i)
            result = pass();
        return result;
    }
};

TEST_F(SerialScan, DiscoveryKeepsTheBridgesAndAtMostEight)
{
    sys.addTty("ttyS0", "serial8250");
    sys.addTty("ttyACM0", "cdc_acm", 0x2341, 0x0043, "Uno", 20);
    sys.addTty("ttyUSB9", "ftdi_sio", 0x0403, 0x6001, "FT232R", 21);
    const char *drivers[] = {"cp210x", "pl2303", "ch341"};
    for (int i = 0; i < 9; ++i)
        sys.addTty("ttyUSB1" + std::to_string(i), drivers[i % 3], 0x10c4, 0xea60, "bridge", i + 1);
    EXPECT_EQ(COM_GetValidWBCom(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(g_com_anValidWBCom[i], 43 + i) << i; // ttyUSB10.. are COM 43..
    g_nManufacture = 10;
    EXPECT_EQ(COM_GetValidWBCom(), 8);
    EXPECT_EQ(g_com_anValidWBCom[0], 42) << "the FTDI port counts in that edition";
}

TEST_F(SerialScan, NoPortsNoBridgesNothingToScan)
{
    sys.addTty("ttyS0", "serial8250");
    EXPECT_EQ(COM_GetValidWBCom(), 0);
    EXPECT_EQ(g_com_anValidWBCom[0], -1);
    EXPECT_EQ(COMDEV_Scan(), -1);
}

TEST_F(SerialScan, WhileTtyEventsAreFollowedPortsAreEnumeratedAgainOnlyAfterOne)
{
    struct Following {
        Following() { COM_FollowPortChanges(true); }
        ~Following() { COM_FollowPortChanges(false); }
    };
    sys.addTty("ttyUSB10", "cp210x", 0x10c4, 0xea60, "bridge", 1);
    {
        Following following;
        EXPECT_EQ(COM_GetValidWBCom(), 1);
        sys.addTty("ttyUSB11", "cp210x", 0x10c4, 0xea60, "bridge", 2);
        EXPECT_EQ(COM_GetValidWBCom(), 1) << "no tty event yet: the last list holds";
        COM_PortsChanged();
        EXPECT_EQ(COM_GetValidWBCom(), 2);
        EXPECT_EQ(g_com_anValidWBCom[1], 44);
    }
    sys.addTty("ttyUSB12", "cp210x", 0x10c4, 0xea60, "bridge", 3);
    EXPECT_EQ(COM_GetValidWBCom(), 3) << "not followed: every pass enumerates";
}

TEST_F(SerialScan, ComPortBoardConnectsAsPortPlusOne)
{
    // The silent port comes first: the EM probe of a silent port takes
    // seconds, which a connected IR board's reader would take for silence.
    IrSerialBoard::Config mute;
    mute.answer = false;
    IrSerialBoard silent(mute);
    plugSerial(silent, "ttyUSB0"); // COM 33: tried, answers nothing
    IrSerialBoard board;
    plugSerial(board, "ttyUSB1", "pl2303", 2); // COM 34
    g_nTotalConnectNum = 2;
    EXPECT_EQ(COMDEV_Scan(), 0);
    EXPECT_EQ(silent.count(0x15), 2) << "the other port was tried: stop and its retry";
    const int seq = g_cPool.GetSeq(35);
    ASSERT_GE(seq, 0);
    EXPECT_EQ(g_cPool.ConInfo[seq].baudrate, 57600);
    EXPECT_EQ(g_cPool.ConInfo[seq].connectType, 0);
    EXPECT_STREQ(g_cPool.ConInfo[seq].SN, "MVI-C4567-V5xx");
    EXPECT_EQ(g_stLastConnInfo.port, 34);
    EXPECT_EQ(g_stLastConnInfo.baud, 57600);
    EXPECT_EQ(g_stLastConnInfo.boardType, 0);
    EXPECT_EQ(g_stLastConnInfo.connType, 0);
    EXPECT_TRUE(WaitFor([&] { return readerRunning(35); }));
    // With the pool full a second pass touches no port.
    g_nTotalConnectNum = 1;
    const size_t before = silent.commands().size();
    EXPECT_EQ(COMDEV_Scan(), -1);
    EXPECT_EQ(silent.commands().size(), before);
}

TEST_F(SerialScan, NamedAndSpecialPortsUseTheirOwnNumbers)
{
    IrSerialBoard board;
    sys.linkDevice("ttyS3", board.slavePath());
    EXPECT_EQ(scanUntilConnected(&TTYSDEV_Scan, 205), 0);
    EXPECT_GE(g_cPool.GetSeq(205), 0) << "/dev/ttyS3 is connection 3 + 202";
    EXPECT_EQ(g_stLastConnInfo.connType, 5);
    EXPECT_EQ(g_stLastConnInfo.port, 3);
    stopReaders();

    IrSerialBoard special;
    sys.linkDevice("ttyUSB4", special.slavePath()); // COM 37
    g_nSpecialCom = 37;
    EXPECT_EQ(scanUntilConnected(&SpecialCOMDEV_Scan, 243), 0);
    EXPECT_GE(g_cPool.GetSeq(243), 0) << "special port 37 is connection 37 + 206";
    EXPECT_EQ(g_stLastConnInfo.port, 37);
    g_nSpecialCom = 500;
    EXPECT_EQ(SpecialCOMDEV_Scan(), 1) << "no device has that number";
}

TEST_F(SerialScan, AScanThatIsStoppingTouchesNoPort)
{
    IrSerialBoard board;
    plugSerial(board, "ttyUSB0");
    g_com_nDeviceScanState.store(2);
    EXPECT_EQ(COMDEV_Scan(), -1);
    EXPECT_EQ(TTYSDEV_Scan(), -1);
    EXPECT_EQ(USBDEV_Scan(), -1);
    g_com_nDeviceScanState.store(0);
    EXPECT_TRUE(board.commands().empty());
}

// Pixel of an absolute position on the harness's 1920 x 1080 screen.
int Px(int abs)
{
    return static_cast<int>(1920 * (abs / 65535.0));
}

bool HasUp(const RecordingInjector &injector)
{
    for (const InjectedEvent &e : injector.events())
        if (e.kind == InjectedEvent::ButtonUp)
            return true;
    return false;
}

// The stroke the injector saw: a press at the mapped point and a release.
void ExpectStrokeAt(const RecordingInjector &injector, int comNo, int rawX, int rawY)
{
    const CALPOINT abs = PipelineHarness::Map(comNo, rawX, rawY);
    bool down = false;
    bool near = false;
    for (const InjectedEvent &e : injector.events()) {
        down = down || e.kind == InjectedEvent::ButtonDown;
        if (e.kind == InjectedEvent::Move && std::abs(e.a - Px(abs.x)) <= 2)
            near = true;
    }
    EXPECT_TRUE(down) << ToString(injector.events());
    EXPECT_TRUE(near) << "expected x near " << Px(abs.x) << ": " << ToString(injector.events());
}

TEST_F(SerialScan, ATouchOnASerialBoardReachesTheInjector)
{
    IrSerialBoard board;
    plugSerial(board, "ttyUSB0");
    g_nScanCom = 1;
    ASSERT_EQ(DeviceScan_Start(), 1);
    ASSERT_TRUE(WaitFor([] { return g_cPool.GetSeq(34) >= 0; })) << "the scan did not connect the board";
    DeviceScan_Stop();
    h.calibrate(34);
    ASSERT_TRUE(WaitFor([&] { return readerRunning(34); }));
    h.injector.clear();
    // Raw units are the record's position times 100.
    board.send(IrSerialBoard::Record16(0x7F, 660, 540));
    board.send(IrSerialBoard::Record16(0x7F, 670, 540));
    ASSERT_TRUE(WaitFor([&] { return HasUp(h.injector); })) << "the pen was not lifted after the board fell silent";
    ExpectStrokeAt(h.injector, 34, 66000, 54000);
}

TEST_F(SerialScan, ATouchOnAUsbInterruptBoardReachesTheInjector)
{
    IrUsbStub stub(0x4210);
    ASSERT_TRUE(stub.ok());
    g_nScanUsb = 1;
    // The board's reader gives it up after 6 s of silence on the auto clock.
    const auto bound = BoundFromReaderStart(h.clock);
    ASSERT_EQ(DeviceScan_Start(), 1);
    ASSERT_TRUE(WaitFor([] { return g_cPool.GetSeq(301) >= 0; })) << "the scan did not connect the board";
    DeviceScan_Stop();
    // The pass notes the connection after the reader has started; the stop
    // gives up after 8 s on the clock, which its own polls can spend before
    // the starved scan thread gets there.
    ASSERT_TRUE(WaitFor([] { return g_com_nDeviceScanState.load() == 0; })) << "the scan did not end";
    EXPECT_EQ(g_stLastConnInfo.connType, 1);
    EXPECT_EQ(g_stLastConnInfo.baud, -1);
    h.calibrate(301);
    ASSERT_TRUE(WaitFor([&] { return readerRunning(301); }));
    h.injector.clear();
    // (X, Y) = (0x60 + 128 * 2, 0x40 + 128 * 1): raw (35200, 19200) after the factor 100.
    stub.feed(IrSerialBoard::Record8(0x09, 0x60, 0, 0, 0x40, 0, 0));
    stub.feed(IrSerialBoard::Record8(0x09, 0x80, 0, 0, 0x80, 0, 0)); // lift mark
    ASSERT_TRUE(WaitFor([&] { return HasUp(h.injector); }));
    ExpectStrokeAt(h.injector, 301, 35200, 19200);
}

} // namespace
