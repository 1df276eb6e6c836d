// IR boards of the older generation connected by the real connection code
// to the real pool and pointer pipeline: serial ports from a fake sysfs tree
// whose device nodes are pseudo-terminals, the USB interrupt library from
// the stub. No HID devices, no TUIO.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "boardcomm/device_scan.h"
#include "boardcomm/hid_reader_threads.h"
#include "foundation/config_globals.h"
#include "foundation/folders.h"
#include "hid_test_fixture.h"
#include "platform/hid_double.h"
#include "platform/serial_port.h"
#include "pool_slots.h"
#include "support/config_globals_guard.h"
#include "support/fake_sysfs.h"
#include "support/ir_serial_board.h"
#include "support/pipeline_harness.h"
#include "touch/connect_pool.h"

namespace tavimo::test {

class IrBoardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedLast = g_stLastConnInfo;
        m_savedPortable = g_nPortable;
        g_nPortable = 0;
        g_nTotalConnectNum = 1;
        g_nEnableTUIO = 0;
        g_nSupportOtherBrd = 0;
        g_nRover = 0;
        g_nRightClick = 0;
        g_nScanCom = g_nScanUsb = g_nScanHID = 0;
        g_nSpecialCom = -1;
        g_nCom12 = 0;
        g_nSupportOEMBoard = 0;
        g_nSupportUvra = 0;
        g_nScanWireless = 0;
        g_nIRShowSetMenu = 0;
        g_stLanParam.enableLan = 0;
    }
    void TearDown() override
    {
        DeviceScan_Stop();
        stopReaders();
        g_stLastConnInfo = m_savedLast;
        g_nPortable = m_savedPortable;
    }

    // A serial port of kernel name `name` on a bridge of this driver whose
    // node is the board's line.
    void plugSerial(const IrSerialBoard &board, const std::string &name = "ttyUSB0",
                    const std::string &driver = "cp210x", int usbPort = 1)
    {
        sys.addTty(name, driver, 0x10c4, 0xea60, "bridge", usbPort);
        sys.linkDevice(name, board.slavePath());
    }

    bool readerRunning(int comNo) const { return ReaderRunning(comNo); }
    static bool readersEnded()
    {
        for (const auto &id : g_com_anReaderThreadId)
            if (id.load() != 0)
                return false;
        return true;
    }
    void stopReaders()
    {
        h.clock.setMode(FakeClock::Mode::Auto);
        for (int s = 0; s < POOL_SLOT_NUM; ++s)
            ConnFlagStore(g_cPool.ConInfo[s].nStopFlag, 1);
        EXPECT_TRUE(WaitFor([] { return readersEnded(); }, 30000));
    }

    ConfigGlobalsGuard settings;
    PipelineHarness h;
    platform::InProcessHid hid; // no HID boards
    FakeSysfs sys;
    platform::LinuxSerialPorts ports{sys.sysRoot(), sys.devRoot()};
    platform::ScopedService<platform::SerialPortService> portsGuard{&ports};

private:
    LASTCONNINFO m_savedLast{};
    int m_savedPortable = 0;
};

} // namespace tavimo::test
