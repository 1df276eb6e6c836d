/*
 * Finds the attached HID boards, picks one, and reads or writes its board information, hotkeys and
 * serial number in flash. The detect calls refill the shared device list g_com_strlistHidDevName.
 * DetectHidDevice_Start also publishes the chosen index in g_com_nHidDevIndex, which the read and
 * hotkey-write calls need afterwards. Each call opens one device through a Burn object. A write
 * puts the board into configuration mode, wraps the data blocks between start and end markers, and
 * then sets the no-driver work mode before closing. Burn's destructor closes the device on every
 * return path.
 */
#include "boardcomm/hid_boardinfo_burn.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/hid_commands.h"
#include "boardcomm/hid_connect.h"
#include "boardcomm/hid_enum.h"
#include "boardcomm/hid_flash.h"
#include "boardcomm/hid_flash_info.h"
#include "boardcomm/oem_board.h"
#include "foundation/board_records.h"
#include "foundation/connect_info.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"

namespace {

// Passed as the count argument of the initial calibration write, alongside kCalPointCount zeroed
// points.
constexpr int kInitialCalWriteCount = 10;
constexpr int kCalPointCount = 17;

// Bounds check against the current device list. A negative index such as an unset choice of -1 is
// rejected.
bool Listed(int index)
{
    return index >= 0 && index < g_com_strlistHidDevName.size();
}

// An unlisted index gives an empty path, which then fails to open.
QByteArray ListedPath(int index)
{
    return Listed(index) ? g_com_strlistHidDevName[index].toLocal8Bit() : QByteArray();
}

// The device a burn goes to. The board the dialog chose, while that choice
// still names a listed device: with several boards attached, burning the
// first listed one would give another board this board's identity. Without a
// choice, the first listed device, or with preferBurnIds the first of the two
// product ids that take board information through this path.
QByteArray BurnPath(bool preferBurnIds)
{
    const int chosen = g_com_nHidDevIndex.load();
    if (Listed(chosen))
        return ListedPath(chosen);
    const QStringList &list = g_com_strlistHidDevName;
    // The product-id search runs only with more than one device; with a single device, index 0 is
    // taken either way.
    if (preferBurnIds && list.size() > 1) {
        for (const QString &p : list) {
            if (p.contains("#vid_4623&pid_011a&mi_01") || p.contains("#vid_2757&pid_0100&mi_01"))
                return p.toLocal8Bit();
        }
    }
    // With an empty list this is the empty path, so the later open fails.
    return ListedPath(0);
}

// One device opened for the length of one call; every failure closes it and
// logs its line at level 3.
class Burn {
public:
    // m_path is zero-initialised and at most its size minus one is copied, so longer paths are cut
    // but stay terminated.
    Burn(const char *fn, const QByteArray &path) : m_fn(fn)
    {
        std::strncpy(m_path, path.constData(), sizeof m_path - 1);
    }
    ~Burn() { m_dev.CloseHID(); }
    // Copying is disabled so only one object owns and closes the handle.
    Burn(const Burn &) = delete;
    Burn &operator=(const Burn &) = delete;

    HIDDevice *dev() { return &m_dev; }
    const char *path() const { return m_path; }

    // OpenHID returns the report length, so any positive value means the device is open.
    bool open() { return m_dev.OpenHID(m_path) > 0; }

    // Closes before logging, formats into a 512-byte line that may truncate, and returns code so a
    // caller can write return b.fail(...). The format index is 3 because the implicit this is
    // argument 1.
    int fail(int code, const char *format, ...) __attribute__((format(printf, 3, 4)))
    {
        m_dev.CloseHID();
        char line[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_NOTICE, "%s", line);
        return code;
    }

    // Work mode T0; false after the failure line.
    bool workMode(int mode)
    {
        // A nonzero reply is failure. Nothing is logged here; each caller writes its own failure
        // line.
        if (HID_WB_SetWorkMode(&m_dev, m_path, mode) != 0)
            return false;
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_NOTICE, "set work mode (%d) OK.", mode);
        return true;
    }
    // Opened and put into configuration mode, with the pauses the board
    // needs after the opening and after the mode; 0, or the failure's code
    // after its line.
    int enterConfig(int afterOpenMs, int afterModeMs)
    {
        // An open failure and a work-mode failure both return ERR_HID_OPEN, so a caller cannot
        // tell them apart by code.
        if (!open())
            return fail(ERR_HID_OPEN, "open (%s) failed.", m_path);
        if (afterOpenMs > 0)
            SleepMs(afterOpenMs);
        if (!workMode(HID_WORKMODE_CONFIG))
            return fail(ERR_HID_OPEN, "set work mode (%d) failed.", HID_WORKMODE_CONFIG);
        if (afterModeMs > 0)
            SleepMs(afterModeMs);
        return 0;
    }
    bool marker(int block, int reportLen) { return HID_FlashStartOrEnd(&m_dev, block, reportLen) == 0; }

    void close(int level)
    {
        m_dev.CloseHID();
        WriteDebugLog(LOG_COM, m_fn, level, "close (%s) OK.", m_path);
    }

private:
    const char *m_fn;
    char m_path[HID_DEV_NAME_LEN] = {};
    HIDDevice m_dev;
};

// True when any of the left, right or bottom strip counts is nonzero.
bool AnyHotkeyStrip(const BOARDINFO &info)
{
    return info.nLeftHotkeyNum != 0 || info.nRightHotkeyNum != 0 || info.nBottomHotkeyNum != 0;
}

} // namespace

// Returns 1 on a null argument, when no device is found, or when both the whiteboard and OEM
// handshakes fail. *protocol is written only on success.
int DetectNewFlashProtocol_Start(int *protocol)
{
    static const char *const fn = "DetectNewFlashProtocol_Start";
    if (!protocol)
        return 1;
    g_com_strlistHidDevName = HID_FindAllDevice();
    if (g_com_strlistHidDevName.isEmpty()) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "find no hid dev");
        return 1;
    }
    Burn b(fn, ListedPath(0));
    if (!b.open())
        return b.fail(1, "open hid failed.");
    unsigned char reply[HID_MAX_REPORT_LEN] = {};
    int found = BURN_PROTOCOL_FLASH;
    if (COM_WB_HandShake(b.dev(), HID_MAX_REPORT_LEN, reply) == 0) {
        bool areas = false;
        // Example: byte 17 equal to 1 with any of bytes 18 to 29 nonzero gives BOOTLOADER_2015. If
        // all of those bytes are zero it gives BOOTLOADER_FIRST. A 2 gives BOOTLOADER_2015, and
        // any other value keeps FLASH.
        for (int i = 18; i <= 29; ++i)
            areas = areas || reply[i] != 0;
        if (reply[17] == 1)
            found = areas ? BURN_PROTOCOL_BOOTLOADER_2015 : BURN_PROTOCOL_BOOTLOADER_FIRST;
        else if (reply[17] == 2)
            found = BURN_PROTOCOL_BOOTLOADER_2015;
    } else {
        unsigned char oem[HID_MAX_REPORT_LEN] = {};
        // Reached only after the whiteboard handshake fails. If the OEM handshake succeeds, the
        // protocol stays FLASH.
        if (OEM_HandShake(b.dev(), oem, 8) != 0)
            return b.fail(1, "wb handshake failed");
    }
    // The device is closed and given 60 ms before the result is reported.
    b.dev()->CloseHID();
    SleepMs(60);
    *protocol = found;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get protocol %d", found);
    return 0;
}

int HID_DeviceDetect(int index, int *boardType)
{
    static const char *const fn = "HID_DeviceDetect";
    // The index comes from the caller's walk; one past the list names no device.
    if (!Listed(index)) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "hid index [%d] not in the list of %d", index,
                      g_com_strlistHidDevName.size());
        return HID_DETECT_OPEN_FAILED;
    }
    Burn b(fn, ListedPath(index));
    // The report length from the open is reused for both handshakes below.
    const int len = b.dev()->OpenHID(b.path());
    if (len <= 0)
        return b.fail(HID_DETECT_OPEN_FAILED, "open hid failed.");
    unsigned char answer = 0;
    if (HID_HandShake(b.dev(), &answer, len) != 0)
        return b.fail(HID_DETECT_HANDSHAKE_FAILED, "hid handshake failed.");
    CONNECTINFO conn = {};
    unsigned char type = 0;
    if (HID_WB_HandShake(b.dev(), &conn, &type, len) != 0)
        return b.fail(HID_DETECT_WB_HANDSHAKE_FAILED, "hid whiteboard handshake failed.");
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get boardtype (%d).", conn.boardType);
    // *boardType is written only when all three steps succeed.
    if (boardType)
        *boardType = conn.boardType;
    b.dev()->CloseHID();
    return HID_DETECT_OK;
}

// With several devices, the walk takes the first one that detects and is not the EM half of an
// EMIR pair. Example: list [IR half, EM half] stores the EM path under key 1 and picks index 0.
// List [EM half, IR half] stores the EM half at i 0 and picks index 1.
int DetectHidDevice_Start(int *boardType)
{
    static const char *const fn = "DetectHidDevice_Start";
    g_com_strlistHidDevName = HID_FindAllDevice();
    const int count = g_com_strlistHidDevName.size();
    if (count == 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "find no hid dev");
        return 1;
    }
    int chosen = 0;
    int chosenType = -1;
    if (count > 1) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "only one hid in burn mode");
        chosen = -1;
        for (int i = 0; i < count && chosen < 0; ++i) {
            int type = -1;
            if (HID_DeviceDetect(i, &type) != HID_DETECT_OK)
                continue;
            // The EM half is remembered under key 1 but never chosen itself.
            if (type == BOARD_TYPE_EMIR_EM) {
                g_com_mapNewEMIRDevName[1] = g_com_strlistHidDevName[i];
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "emir board, forget em board");
                continue;
            }
            if (type == BOARD_TYPE_EMIR_IR && !g_com_mapNewEMIRDevName.contains(1)) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "emir board, waiting for em found");
                // The EM half is listed after the IR half; when the IR half
                // is last there is no path to take.
                if (i + 1 < count)
                    g_com_mapNewEMIRDevName[1] = g_com_strlistHidDevName[i + 1];
            }
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "open hid device success.");
            chosen = i;
            chosenType = type;
        }
        // Reached when no device detects or every detected one is an EM half. The published index
        // is left unchanged.
        if (chosen < 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "find new emir device connect error");
            return 1;
        }
    }
    const QByteArray path = ListedPath(chosen);
    // The name field is cleared and then receives at most HID_DEV_NAME_LEN - 1 bytes, so it stays
    // terminated.
    std::memset(g_com_astHidDevList[0].szDevName, 0, sizeof g_com_astHidDevList[0].szDevName);
    std::strncpy(g_com_astHidDevList[0].szDevName, path.constData(), HID_DEV_NAME_LEN - 1);
    if (count == 1) {
        int type = -1;
        // With one device, HID detection is tried first and OEM detection is the fallback. If both
        // fail, chosenType stays -1 and the caller's value is left as it was.
        if (HID_DeviceDetect(0, &type) == HID_DETECT_OK || OEM_Detect(0, &type) == 0)
            chosenType = type;
    }
    // With several devices the walk has identified the chosen board itself;
    // identifying the first listed device again would report another board's type.
    if (boardType && chosenType >= 0)
        *boardType = chosenType;
    // Later calls read this index, so it must be set before ReadHidFlashInfo_Start or
    // WriteHotkeyToHidFlash_Start open the board.
    g_com_nHidDevIndex = chosen;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "hid index [%d], boardtype (%d)", chosen, chosenType);
    return 0;
}

int ReadHidFlashInfo_Start(BOARDINFO *info, HOTKEYPOSINFO *keys)
{
    static const char *const fn = "ReadHidFlashInfo_Start";
    if (!info || !keys)
        return 1;
    // nBoardType is in/out: its prior value survives when detection cannot identify the board.
    int type = info->nBoardType;
    if (DetectHidDevice_Start(&type) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "detect hid device failed.");
        return 1;
    }
    info->nBoardType = type;
    // The index is checked again because the list may have changed since detection published it.
    const int index = g_com_nHidDevIndex.load();
    if (!Listed(index)) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get hid index [%d] error", index);
        return 1;
    }
    Burn b(fn, ListedPath(index));
    if (!b.open())
        return b.fail(1, "open hid device failed.");
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "open hid device(%s) success.", b.path());
    if (HID_GetFlashInfo(b.dev(), info, keys) != 0)
        return b.fail(1, "get flash info failed.");
    b.dev()->CloseHID();
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get flash info success.");
    return 0;
}

int HID_SetFlashInfo(const BOARDINFO *info)
{
    static const char *const fn = "HID_SetFlashInfo";
    if (!info) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get input parameter invalid.");
        return ERR_HID_OPEN;
    }
    const int type = info->nBoardType;
    const int len = HID_GetReportLen(type);
    Burn b(fn, BurnPath(true));
    // Waits 100 ms after entering configuration mode before the first block.
    if (const int failed = b.enterConfig(0, 100))
        return failed;
    // For these types the start marker comes before the common block. EM and CCD get theirs only
    // after the calibration write, and other types get none before the end marker.
    if (type == BOARD_TYPE_IR || type == BOARD_TYPE_EMIR || type == BOARD_TYPE_EMIR_IR ||
        type == BOARD_TYPE_MULTI_IR_BULK || type == BOARD_TYPE_CAPACITIVE) {
        if (!b.marker(FLASH_BLOCK_START, len))
            return b.fail(ERR_HID_BEGIN, "can not start flash to write.");
    }
    // A failure returns the board's own code, not one of the ERR_HID values.
    const int common = HID_SetCommonFlashInfo(b.dev(), info);
    if (common != OK_HID_FLASH)
        return b.fail(common, "HID_SetCommonFlashInfo failed with (%d)", common);
    const CALPOINT none[kCalPointCount] = {};
    // Writes zeroed calibration points. A failure here is only logged and the burn goes on.
    if (HID_SetFlashCalibrateInfo(b.dev(), kInitialCalWriteCount, none, len) != 0)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set initial calibrate info to flash failed");
    if (type == BOARD_TYPE_MULTI_IR_BULK) {
        if (HID_SetFlashIncrInfo(b.dev(), info->anGain) != 0)
            return b.fail(ERR_HID_HOTKEY, "set increment info failed.");
    } else if (type == BOARD_TYPE_EM || type == BOARD_TYPE_CCD) {
        if (!b.marker(FLASH_BLOCK_START, len))
            return b.fail(ERR_HID_BEGIN, "can not start flash to write.");
    }
    if (!b.marker(FLASH_BLOCK_END, len))
        return b.fail(ERR_HID_END, "hid device end failed.");
    if (!b.workMode(HID_WORKMODE_NO_DRIVER))
        return b.fail(ERR_HID_OPEN, "set work mode (%d) failed.", HID_WORKMODE_NO_DRIVER);
    b.close(LOG_LEVEL_DETAIL);
    return OK_HID_FLASH;
}

int HID_SetIROnlySnFlashInfo(const BOARDINFO *info)
{
    static const char *const fn = "HID_SetIROnlySnFlashInfo";
    if (!info) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get input parameter invalid.");
        return ERR_HID_OPEN;
    }
    // The report length is fixed here (64 for MULTI_IR, 32 otherwise) instead of coming from
    // HID_GetReportLen.
    const int len = info->nBoardType == BOARD_TYPE_MULTI_IR ? 64 : 32;
    Burn b(fn, BurnPath(false));
    if (const int failed = b.enterConfig(0, 0))
        return failed;
    if (!b.marker(FLASH_BLOCK_START, len))
        return b.fail(ERR_HID_BEGIN, "can not start flash to write.");
    if (HID_SetFlashSnInfo(b.dev(), info) != 0)
        return b.fail(ERR_HID_SN, "set sn info failed");
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_PROTOCOL, "set sn info OK.");
    if (!b.marker(FLASH_BLOCK_END, len))
        return b.fail(ERR_HID_END, "hid device end failed.");
    // Waits 3 s after the end marker before leaving configuration mode.
    SleepMs(3000);
    b.workMode(HID_WORKMODE_NO_DRIVER); // the number is stored whatever the board answers
    b.close(LOG_LEVEL_PROTOCOL);
    return OK_HID_FLASH;
}

int HID_SetEasyFlashInfo(const BOARDINFO *info, const HOTKEYPOSINFO *keys)
{
    static const char *const fn = "HID_SetEasyFlashInfo";
    if (!info || !keys) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get input parameter invalid.");
        return ERR_HID_OPEN;
    }
    const int type = info->nBoardType;
    const int len = HID_GetReportLen(type);
    Burn b(fn, BurnPath(false));
    if (const int failed = b.enterConfig(0, 100))
        return failed;
    if (!b.marker(FLASH_BLOCK_START, len))
        return b.fail(ERR_HID_BEGIN, "can not start flash to write.");
    const int common = HID_SetCommonFlashInfo(b.dev(), info);
    if (common != OK_HID_FLASH)
        return b.fail(common, "HID_SetCommonFlashInfo failed with (%d)", common);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_PROTOCOL, "set common flash info OK.");
    int hotkeys = 0;
    // nSpecialKey equal to 1 selects the special hotkey block. Otherwise hotkeys are written when
    // a strip count is nonzero or the type value is at least BOARD_TYPE_MULTI_IR, which depends on
    // the order of the type values. Otherwise no hotkey block is written.
    if (info->nSpecialKey == 1)
        hotkeys = HID_SetFlashSpecialHotkeyInfo(b.dev(), info, len);
    else if (AnyHotkeyStrip(*info) || type >= BOARD_TYPE_MULTI_IR)
        hotkeys = HID_SetFlashHotkeyInfo(b.dev(), keys, info);
    if (hotkeys != 0)
        return b.fail(ERR_HID_HOTKEY, "set hotkey info failed.");
    if (type == BOARD_TYPE_EMIR_IR && HID_SetFlashPosRateInfo(b.dev(), info) != 0)
        return b.fail(ERR_HID_HOTKEY, "set emir position rate info failed.");
    if (type == BOARD_TYPE_MULTI_IR_BULK && HID_SetFlashIncrInfo(b.dev(), info->anGain) != 0)
        return b.fail(ERR_HID_HOTKEY, "set increment info failed.");
    if (!b.marker(FLASH_BLOCK_END, len))
        return b.fail(ERR_HID_END, "hid device end failed.");
    // Only IR boards get the 3 s wait after the end marker.
    if (type == BOARD_TYPE_IR)
        SleepMs(3000);
    b.workMode(HID_WORKMODE_NO_DRIVER); // the blocks are stored whatever the board answers
    b.close(LOG_LEVEL_PROTOCOL);
    return OK_HID_FLASH;
}

int WriteBoardInfoToHidFlash_Start(const BOARDINFO *info)
{
    if (!info)
        return ERR_HID_OPEN;
    return HID_SetFlashInfo(info);
}

int WriteEasyInfoToHidFlash_Start(const BOARDINFO *info, const HOTKEYPOSINFO *keys)
{
    if (!info || !keys)
        return ERR_HID_OPEN;
    // An IR board with a nonempty serial goes to the serial-only path, so no common or hotkey
    // blocks are written.
    if (info->nBoardType == BOARD_TYPE_IR && info->acSerialNum[0] != '\0')
        return HID_SetIROnlySnFlashInfo(info);
    if (info->nBoardType == BOARD_TYPE_OEM)
        return OEM_SetFlashInfo(info, keys);
    return HID_SetEasyFlashInfo(info, keys);
}

// Uses the index from the last detection instead of BurnPath, so DetectHidDevice_Start must have
// run first.
int WriteHotkeyToHidFlash_Start(const HOTKEYPOSINFO *keys, const BOARDINFO *info)
{
    static const char *const fn = "WriteHotkeyToHidFlash_Start";
    if (!keys || !info)
        return ERR_HID_HOTKEY;
    const int index = g_com_nHidDevIndex.load();
    if (!Listed(index)) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get hid index [%d] error", index);
        return ERR_HID_HOTKEY;
    }
    const int type = info->nBoardType;
    const int len = HID_GetReportLen(type);
    const bool framed = type == BOARD_TYPE_IR || type == BOARD_TYPE_EMIR || type == BOARD_TYPE_EMIR_IR;
    Burn b(fn, ListedPath(index));
    // Waits 500 ms after opening and none after the mode change.
    if (const int failed = b.enterConfig(500, 0))
        return failed;
    if (framed && !b.marker(FLASH_BLOCK_START, len))
        return b.fail(ERR_HID_BEGIN, "can not start flash to write.");
    if (HID_SetFlashHotkeyInfo(b.dev(), keys, info) != 0)
        return b.fail(ERR_HID_HOTKEY, "set hotkey info failed.");
    if ((type == BOARD_TYPE_EMIR || type == BOARD_TYPE_EMIR_IR) && HID_SetFlashPosRateInfo(b.dev(), info) != 0)
        return b.fail(ERR_HID_HOTKEY, "set emir position rate info failed.");
    // Types without a start marker get a second configuration-mode command before the end marker.
    if (!framed && !b.workMode(HID_WORKMODE_CONFIG))
        return b.fail(ERR_HID_OPEN, "set work mode (%d) failed.", HID_WORKMODE_CONFIG);
    if (!b.marker(FLASH_BLOCK_END, len))
        return b.fail(ERR_HID_END, "hid device end failed.");
    if (!b.workMode(HID_WORKMODE_NO_DRIVER))
        return b.fail(ERR_HID_OPEN, "set work mode (%d) failed.", HID_WORKMODE_NO_DRIVER);
    b.close(LOG_LEVEL_DETAIL);
    return OK_HID_FLASH;
}

// Set to 1 by BurnDlgOpen_Set and back to 0 by BurnDlgClosed_Set; atomic so other threads read it
// without a lock.
std::atomic<int> g_com_nBurnDlgOpen{0};

void BurnDlgOpen_Set()
{
    g_com_nBurnDlgOpen = 1;
}

void BurnDlgClosed_Set()
{
    g_com_nBurnDlgOpen = 0;
}
