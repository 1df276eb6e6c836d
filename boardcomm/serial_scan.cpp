/*
 * Finds boards on serial ports and on the USB interrupt device, handing each port to the scan
 * functions of the board families and recording the latest success in g_stLastConnInfo.
 * COMDEV_Scan walks the bridge ports that COM_GetValidWBCom picks from a cached port list. That
 * list is enumerated again on every call, or, while port changes are followed, only after
 * COM_PortsChanged. Each bridge port is tried in a fixed order, as the configuration flags allow:
 * QX EM, Uvra, the wireless dongle, then EM and IR. Every pass skips ports whose connection number
 * is already in the pool and returns -1 when it has to stop.
 */
#include "boardcomm/serial_scan.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/em_board.h"
#include "boardcomm/ir_board.h"
#include "boardcomm/wireless_dongle.h"
#include "foundation/board_records.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "platform/serial_port.h"
#include "touch/connect_pool.h"

// Filled with the port path each time a board is tried through the dongle, before it is known
// whether one answers.
char g_com_szDongleComName[256] = {};

namespace {

bool InPool(int comNo)
{
    return g_cPool.GetSeq(comNo) >= 0;
}

// Before each connection attempt: the scan is being stopped, or there is no
// room for another board.
bool MustStop()
{
    return g_com_nDeviceScanState.load() == 2 || !DeviceScan_HasRoom();
}

// Overwrites the previous record, so it always holds only the latest board connected by a serial
// or USB pass.
void SetLast(int port, int baud, int boardType, int connType)
{
    g_stLastConnInfo.port = port;
    g_stLastConnInfo.baud = baud;
    g_stLastConnInfo.boardType = boardType;
    g_stLastConnInfo.connType = connType;
}

// Connects the board behind the dongle's node.
void ConnectThroughDongle(int donglePort, const char *path, int nodeId)
{
    std::snprintf(g_com_szDongleComName, sizeof g_com_szDongleComName, "%s", path);
    WriteDebugLog(LOG_COM, "Dongle_HandShake", LOG_LEVEL_DETAIL, "Begin");
    // EM is tried first; the IR scan gets the node id only when the EM scan fails.
    if (EMCOM_Scan(donglePort, path, CONNECT_TYPE_DONGLE, 0) != 0)
        IRCOM_Scan(donglePort, path, CONNECT_TYPE_DONGLE, 0, nodeId);
}

// The serial ports of the last enumeration. While the device monitor's owner
// follows the kernel's tty events, a pass enumerates again only after one;
// otherwise every pass enumerates.
std::mutex g_portsLock;
std::vector<tavimo::platform::SerialPortInfo> g_ports;
bool g_portsKnown = false;
std::atomic<bool> g_followingPorts{false};

// Returns a copy, so callers iterate without holding the lock. While changes are not followed,
// g_portsKnown stays false and every call enumerates. While they are, the first call stores the
// list and marks it known until a change clears the mark.
std::vector<tavimo::platform::SerialPortInfo> SerialPortList()
{
    std::lock_guard<std::mutex> g(g_portsLock);
    if (!g_followingPorts.load() || !g_portsKnown) {
        g_ports = tavimo::platform::serialPorts().ports();
        g_portsKnown = g_followingPorts.load();
    }
    return g_ports;
}

} // namespace

void COM_FollowPortChanges(bool following)
{
    std::lock_guard<std::mutex> g(g_portsLock);
    // Either way, the next list call enumerates again.
    g_followingPorts = following;
    g_portsKnown = false;
}

void COM_PortsChanged()
{
    std::lock_guard<std::mutex> g(g_portsLock);
    g_portsKnown = false;
}

bool COM_IsBoardBridgeName(const char *name, int *port)
{
    if (!name)
        return false;
    // A name without "COM" anywhere is rejected before the bridge check.
    const char *com = std::strstr(name, "COM");
    if (!com)
        return false;
    const bool bridge = std::strstr(name, "CP210") || std::strstr(name, "Proli") || std::strstr(name, "CH341") ||
                        (g_nManufacture == 10 && std::strstr(name, "USB Serial Port"));
    if (!bridge)
        return false;
    // The number after the last "(COM", up to the closing parenthesis.
    for (const char *p = std::strstr(name, "(COM"); p; p = std::strstr(p + 1, "(COM"))
        com = p + 1;
    // Example: "USB-SERIAL CH341 (COM12)" leaves the digits "12)", giving n = 12 from count 2. At
    // most four digits are read and n must be 1..255, so (COM0) and (COM300) are rejected.
    const char *digits = com + 3;
    int n = 0;
    int count = 0;
    while (digits[count] >= '0' && digits[count] <= '9' && count < 4)
        n = n * 10 + (digits[count++] - '0');
    if (count == 0 || n < 1 || n > 255)
        return false;
    if (port)
        *port = n;
    return true;
}

int COM_GetValidWBCom()
{
    static const char *const fn = "COM_GetValidWBCom";
    // All entries are reset to -1 first, so entries past the returned count read as unused.
    for (int &entry : g_com_anValidWBCom)
        entry = -1;
    int count = 0;
    for (const tavimo::platform::SerialPortInfo &info : SerialPortList()) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "get com dev name[%s]", info.friendlyName.c_str());
        int port = 0;
        if (!COM_IsBoardBridgeName(info.friendlyName.c_str(), &port))
            continue;
        // Ports beyond VALID_WB_COM_NUM are dropped, in enumeration order.
        if (count >= VALID_WB_COM_NUM)
            break;
        g_com_anValidWBCom[count] = port;
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get com port index[%d][%d]", count, port);
        ++count;
    }
    return count;
}

int COMDEV_Scan()
{
    static const char *const fn = "COMDEV_Scan";
    // With no bridge port, a dongle remembered from an earlier pass is forgotten and the pass
    // returns -1.
    if (COM_GetValidWBCom() == 0) {
        int comNo = 0;
        int node = -1;
        if (g_cWireless.IfDongleExist(&comNo, &node) == 1)
            g_cWireless.ClearDongle();
        return -1;
    }
    char path[COM_PATH_LEN];
    for (int i = 0; i < VALID_WB_COM_NUM; ++i) {
        const int port = MakeComPathByIndex(i, path);
        // Skips ports under 1, paths shorter than 3 characters, and ports whose connection number
        // port + 1 is already pooled.
        if (port < 1 || std::strlen(path) < 3 || InPool(port + 1))
            continue;
        if (g_nSupportOEMBoard == 1) {
            if (g_com_nDeviceScanState.load() == 2)
                return -1;
            // A QX board is probed at 57600, then at 19200. A QX find moves on to the next port
            // without SetLast.
            if (QXEMCOM_Scan(port, path, 0, 57600) == 0 || QXEMCOM_Scan(port, path, 0, 19200) == 0)
                continue;
        }
        // When g_nIsAPNFC is nonzero, a full pool does not stop the pass here.
        if (g_com_nDeviceScanState.load() == 2 || (!DeviceScan_HasRoom() && g_nIsAPNFC == 0))
            return -1;
        if (g_nSupportUvra == 1 && EMCOM_UvraScan(port, path, 0) == 0) {
            SetLast(port, 19200, BOARD_TYPE_EM, CONNECT_TYPE_SERIAL);
            continue;
        }
        if (g_nScanWireless == 1) {
            int donglePort = 0;
            int node = -1;
            const int known = g_cWireless.IfDongleExist(&donglePort, &node);
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "IfDongleExist return[%d], comno[%d], innerid[%d]", known,
                          donglePort, node);
            // A known dongle with an active node is connected through the dongle's own port, not
            // the current one.
            if (known == 1 && node != -1) {
                ConnectThroughDongle(donglePort, path, node);
                continue;
            }
            // With no known dongle, the current port is checked for RF; if it answers, node 0 is
            // connected through it.
            if (known != 1 && g_cWireless.CheckIfSupportRF(port) == 1) {
                ConnectThroughDongle(port, path, 0);
                continue;
            }
        }
        // Last comes EM, recorded at 115200; when that fails, IR is tried and recorded at 57600.
        if (EMCOM_Scan(port, path, CONNECT_TYPE_SERIAL, 0) == 0)
            SetLast(port, 115200, BOARD_TYPE_EM, CONNECT_TYPE_SERIAL);
        else if (IRCOM_Scan(port, path, CONNECT_TYPE_SERIAL, 0, -1) == 0)
            SetLast(port, 57600, BOARD_TYPE_IR, CONNECT_TYPE_SERIAL);
    }
    return 0;
}

int SpecialCOMDEV_Scan()
{
    static const char *const fn = "SpecialCOMDEV_Scan";
    // The configured special port uses base 205, so its connection number is port + 206.
    const int port = g_nSpecialCom;
    char path[COM_PATH_LEN] = {};
    if (MakeComPath(port, path) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get COM name failed");
        return 1;
    }
    // A path of two characters or fewer counts as no port.
    if (std::strlen(path) <= 2)
        return 1;
    if (InPool(port + 206))
        return 0;
    if (MustStop())
        return -1;
    if (EMCOM_Scan(port, path, CONNECT_TYPE_SERIAL, 205) == 0)
        SetLast(port, 115200, BOARD_TYPE_EM, CONNECT_TYPE_SERIAL);
    else if (MustStop())
        return -1;
    else if (IRCOM_Scan(port, path, CONNECT_TYPE_SERIAL, 205, -1) == 0)
        SetLast(port, 57600, BOARD_TYPE_IR, CONNECT_TYPE_SERIAL);
    return 0;
}

int TTYSDEV_Scan()
{
    // Checks ttyS0..ttyS3 with base 201, so their connection numbers are port + 202.
    for (int port = 0; port < 4; ++port) {
        if (InPool(port + 202))
            continue;
        if (MustStop())
            return -1;
        const std::string path = tavimo::platform::serialPorts().devicePath("ttyS" + std::to_string(port));
        if (EMCOM_Scan(port, path.c_str(), CONNECT_TYPE_NAMED_SERIAL, 201) == 0) {
            SetLast(port, 115200, BOARD_TYPE_EM, CONNECT_TYPE_NAMED_SERIAL);
            continue;
        }
        if (MustStop())
            return -1;
        if (IRCOM_Scan(port, path.c_str(), CONNECT_TYPE_SERIAL, 201, -1) == 0)
            SetLast(port, 57600, BOARD_TYPE_IR, CONNECT_TYPE_NAMED_SERIAL);
    }
    return 0;
}

int USBDEV_Scan()
{
    // The USB interrupt board always has connection number 301; its rate is recorded as -1.
    if (InPool(301))
        return 0;
    if (MustStop())
        return -1;
    if (IRUSB_Scan(0) == 0)
        SetLast(0, -1, BOARD_TYPE_IR, CONNECT_TYPE_USB_INTERRUPT);
    return 0;
}
