/*
 * Finds the HID board to burn and puts its path in slot 0 of g_com_astHidDevList, which is the
 * slot COMMON_HID_Handshake(0, ...) opens. The choice follows g_com_nHidDevIndex into the sorted
 * device list. When a board restarts into or out of its bootloader, NoteChosenBoardLeaving records
 * the boards beside it. The next detection, or FW_AwaitRestartedDevice's polling, then picks the
 * newcomer, so another board cannot stand in for it. The status atomics are written here and read
 * through the FW_Get functions.
 */
#include "boardcomm/burn_connect.h"

#include <cstdio>
#include <cstring>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/fw_bootloader.h"
#include "boardcomm/hid_commands.h"
#include "boardcomm/hid_connect.h"
#include "boardcomm/hid_enum.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"

// Connection, disconnection and burn results for other threads; each starts at -1, and the
// disconnect and each await round reset theirs to -1 before a new result.
std::atomic<int> g_com_nBurnConnStatus{-1};
std::atomic<int> g_com_nBurnDisconnStatus{-1};
std::atomic<int> g_com_nBurnStatus{-1};
std::atomic<int> g_com_nBurnedPkgNum{0};
std::atomic<int> g_com_nBootloaderConnected{0};
int g_com_nAppTotalPkgNum = 0;
int g_com_nGenCfgTotalPkgNum = 0;
int g_com_nSpecCfgTotalPkgNum = 0;
int g_com_nBurnTotalPkgNum = 0;
// Filled by FW_StoreAreaWords from the handshake reply.
uint32_t g_com_nAppAreaWord = 0;
uint32_t g_com_nGenCfgAreaWord = 0;
uint32_t g_com_nPrivCfgAreaWord = 0;

namespace {

// Little-endian read: bytes 01 02 03 04 give 0x04030201.
uint32_t U32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

void FW_StoreAreaWords(const unsigned char *reply)
{
    // The reply must hold at least 30 bytes: three little-endian words sit at offsets 18, 22 and
    // 26.
    g_com_nAppAreaWord = U32(reply + 18);
    g_com_nGenCfgAreaWord = U32(reply + 22);
    g_com_nPrivCfgAreaWord = U32(reply + 26);
}

namespace {

// A board that restarts (into its bootloader or out of it) leaves its node
// and comes back under another, and the sorted list moves with it. While it
// is away it is told apart by the boards listed beside it when it left: it
// is the one listed that was not among them. The note holds until the board
// is found, or until someone chooses another board.
struct AwayNote {
    bool active = false;
    QStringList others;
    int chosenIndex = -1;
};
AwayNote s_away;

void NoteChosenBoardLeaving()
{
    // Must run while slot 0 still holds the leaving board's path and before it drops off the bus,
    // so that its path can be removed from the list taken here.
    const QString chosen = QString::fromLocal8Bit(g_com_astHidDevList[0].szDevName);
    s_away.others = HID_FindAllDevice();
    s_away.others.removeAll(chosen);
    s_away.chosenIndex = g_com_nHidDevIndex.load();
    s_away.active = true;
}

// Detection; awaiting: the chosen board is away and only it will do.
int DetectBurnDevice(bool awaiting)
{
    static const char *const fn = "FW_DetectHidDevice_Start";
    g_com_strlistHidDevName = HID_FindAllDevice();
    const int count = g_com_strlistHidDevName.size();
    if (count == 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "find no hid dev");
        return 1;
    }
    int chosen = -1;
    // The note applies while awaiting, or in a plain detection only while the operator's index is
    // still the one noted; a changed index drops it in the else branch.
    if (s_away.active && (awaiting || (s_away.chosenIndex >= 0 && g_com_nHidDevIndex.load() == s_away.chosenIndex))) {
        for (int i = 0; i < count && chosen < 0; ++i) {
            // Example: B left while A and C were listed; if the list is now A, C, D, then D is
            // chosen at index 2 and becomes g_com_nHidDevIndex.
            if (!s_away.others.contains(g_com_strlistHidDevName.at(i)))
                chosen = i;
        }
        if (chosen < 0) {
            // Not back yet: another board must not stand in for it. Outside
            // a wait this is said once; the next detection chooses as usual.
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "the chosen board is not back yet");
            if (!awaiting)
                s_away.active = false;
            return 1;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "the chosen board is back as [%d]", chosen);
        s_away.active = false;
        g_com_nHidDevIndex = chosen;
    } else {
        s_away.active = false;
    }
    // With several boards present the burn goes to the one the operator
    // chose; only without a valid choice does the first one stand in.
    if (chosen < 0)
        chosen = g_com_nHidDevIndex.load();
    // A negative or out-of-range index falls back to the first board and is stored back, so later
    // calls agree on the choice.
    if (chosen < 0 || chosen >= count) {
        if (count > 1)
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "only one hid in burn mode");
        chosen = 0;
        g_com_nHidDevIndex = 0;
    }
    const QByteArray path = g_com_strlistHidDevName.at(chosen).toLocal8Bit();
    // The path is cut to HID_DEV_NAME_LEN - 1 bytes and zero-padded, so slot 0 is always
    // terminated.
    std::memset(g_com_astHidDevList[0].szDevName, 0, HID_DEV_NAME_LEN);
    std::strncpy(g_com_astHidDevList[0].szDevName, path.constData(), HID_DEV_NAME_LEN - 1);
    return 0;
}

} // namespace

int FW_DetectHidDevice_Start()
{
    return DetectBurnDevice(false);
}

int FW_AwaitRestartedDevice(HIDDevice *device)
{
    static const char *const fn = "FW_AwaitRestartedDevice";
    if (!device)
        return BURN_HID_HANDSHAKE_FAILED;
    // The note is taken before the close, while slot 0 still names the board that is restarting.
    NoteChosenBoardLeaving();
    device->CloseHID();
    SleepMs(5000);
    const int64_t start = GetTickMs();
    bool seen = false;
    // After a 5 s pause the list is polled every 60 ms for up to 20 s. Each detection is followed
    // by 3 s of settling before the handshake, and a failed handshake keeps the loop going.
    while (GetElapsedMs(start) <= 20000) {
        SleepMs(60);
        g_com_nBurnConnStatus = -1;
        if (DetectBurnDevice(true) != 0)
            continue;
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  FW_DetectHidDevice_Start OK");
        SleepMs(3000);
        seen = true;
        if (COMMON_HID_Handshake(0, device) == 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  Bootloader COMMON_HID_Handshake OK");
            return 0;
        }
    }
    // Cleared on every failure path, so a later plain detection chooses by index again.
    s_away.active = false;
    // Distinguishes a board that came back but would not answer from one that never reappeared.
    if (seen) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "  Bootloader COMMON_HID_Handshake failed");
        return BURN_HID_HANDSHAKE_FAILED;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "  FW_DetectHidDevice_Start failed");
    return BURN_HID_DETECT_FAILED;
}

int COMMON_HID_Handshake(int index, HIDDevice *device)
{
    static const char *const fn = "COMMON_HID_Handshake";
    if (!device)
        return -1;
    // Fails with 1 when no detection has listed a board, or when the slot is out of range or
    // empty.
    if (g_com_strlistHidDevName.isEmpty() || index < 0 || index >= HID_DEV_LIST_NUM ||
        g_com_astHidDevList[index].szDevName[0] == 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   no hid dev");
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "g_com_strlistHidDevName, size(%d)", g_com_strlistHidDevName.size());
    // OpenHID's positive result is the report length the handshake uses. On success the device is
    // left open for the caller.
    const int len = device->OpenHID(g_com_astHidDevList[index].szDevName);
    if (len <= 0) {
        device->CloseHID();
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "open hid failed.");
        return 1;
    }
    unsigned char b = 0;
    if (HID_HandShake(device, &b, len) != 0) {
        device->CloseHID();
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "hid handshake failed.");
        return 2;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "hid handshake OK.");
    return 0;
}

int FW_FormatFirmwareVersion(const unsigned char *reply, char *out)
{
    if (!reply || !out)
        return -1;
    const unsigned char *v = reply + 3;
    // Eight bytes from offset 3 in two-digit hex, e.g. 23 characters plus the terminator, so out
    // must hold at least 30 bytes.
    std::snprintf(out, 30, "%02X.%02X.%02X.%02X.%02X.%02X.%02X.%02X", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    return 0;
}

int FW_WB_HandShake(HIDDevice *device, unsigned char *bootloaderByte, char *version, int reportLen)
{
    static const char *const fn = "FW_WB_HandShake";
    unsigned char reply[HID_MAX_REPORT_LEN] = {};
    if (COM_WB_HandShake(device, reportLen, reply) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "wb handshake failed");
        return 1;
    }
    // Set whenever the exchange succeeded, even when the old-protocol check below then returns 1.
    if (bootloaderByte)
        *bootloaderByte = reply[2];
    // A zero at byte 17 marks the old burn protocol; the area words are then not stored.
    if (reply[17] == 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   old burn protocol");
        return 1;
    }
    // A version that cannot be formatted is only logged and does not fail the handshake.
    if (version && FW_FormatFirmwareVersion(reply, version) != 0)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "Get firmwareversion failed");
    FW_StoreAreaWords(reply);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "OK");
    return 0;
}

int FW_BootloaderDisconnect(int dataByte)
{
    static const char *const fn = "FW_BootloaderDisconnect";
    // -1 while the request is under way, then 4 for a failed write or 0 for success, matching the
    // return value.
    g_com_nBurnDisconnStatus = -1;
    unsigned char data[FW_DATA_LEN] = {};
    data[0] = static_cast<unsigned char>(dataByte);
    if (FW_HID_DataWrite(&g_hidBurnDev, FW_CMD_LEAVE_BOOTLOADER, data, FW_REPORT_LEN) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   Bootloader disconnect failure");
        g_com_nBurnDisconnStatus = 4;
        return 4;
    }
    // Out of its bootloader the board starts again under a new node.
    NoteChosenBoardLeaving();
    if (g_hidBurnDev.IsOpenHID())
        g_hidBurnDev.CloseHID();
    g_com_nBootloaderConnected = 0;
    g_com_nBurnDisconnStatus = 0;
    return 0;
}

int FW_DisConnectDevice()
{
    return FW_BootloaderDisconnect(0);
}

int FW_GetConnectStatus()
{
    return g_com_nBurnConnStatus.load();
}

int FW_GetDisconnectStatus()
{
    return g_com_nBurnDisconnStatus.load();
}

int FW_GetBurnStatus()
{
    return g_com_nBurnStatus.load();
}

int FW_GetBurnedPkgNum()
{
    return g_com_nBurnedPkgNum.load();
}
