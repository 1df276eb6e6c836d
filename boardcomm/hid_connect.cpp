/*
 * Turns a listed HID device into a pool connection. HID_Scan opens the device, runs the plain and
 * WB handshakes, and then branches on the touch protocol the WB reply announced. The two
 * bootloader generations go to HID_ConnectTouch and HID_ConnectTouchNew, while every other board
 * has its flash state and records read here. Each path fills a ConnectState, closes the device,
 * runs the bulk-device check and calls HandOver, which registers the board in g_cPool, applies
 * calibration and gains, and starts its reader thread. EM+IR pairs are coordinated through the
 * g_com_nNewEMIRFlag, g_com_mapNewEMIRDevName and g_com_nEMIRThreadNum globals, and
 * HID_GetBasicConnInfo reuses the open-and-handshake step to describe a device without connecting
 * it.
 */
#include "boardcomm/hid_connect.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boardcomm/device_requests.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/fu_bootloader.h"
#include "boardcomm/fw_bootloader.h"
#include "boardcomm/hid_board_class.h"
#include "boardcomm/hid_commands.h"
#include "boardcomm/hid_enum.h"
#include "boardcomm/hid_flash_info.h"
#include "boardcomm/hid_reader_threads.h"
#include "boardcomm/libusb_device.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "touch/connect_pool.h"
#include "touch/irengine/base_info.h"
#include "touch/pub_board.h"

// Set to 1 by a scan of an EM+IR board and reset to 0 by a scan of any other board. PickDeviceName
// reads it.
std::atomic<int> g_com_nNewEMIRFlag{0};
// Key 0 holds the path of the EMIR_IR half of a pair and key 1 the path of the other half, as
// HID_SetNewEMIRConnConfig assigns them.
QMap<int, QString> g_com_mapNewEMIRDevName;
// As read here, 0 or 1 decides how a new EM+IR board is paired, and 2 refuses every scan.
std::atomic<int> g_com_nEMIRThreadNum{0};
// Path of the most recent multi-IR board handed to a reader thread.
char g_com_szIRMultDevName[HID_DEV_NAME_LEN] = {};
// Index into g_com_strlistHidDevName used by ConnectHidDevice_Start; -1 until a board is chosen.
std::atomic<int> g_com_nHidDevIndex{-1};

namespace {

struct ConnectState {
    CONNECTINFO conn;
    HOTKEYINFO hotkey;
    FREQINFO freq;
    CALPOINT points[CAL_POINT_COUNT];
    // Tells HandOver whether points holds a calibration to give to the pool.
    bool usePoints = false;
};

void ClearState(ConnectState &s)
{
    std::memset(&s.conn, 0, sizeof s.conn);
    std::memset(&s.hotkey, 0, sizeof s.hotkey);
    std::memset(&s.freq, 0, sizeof s.freq);
    std::memset(s.points, 0, sizeof s.points);
    s.usePoints = false;
    // -1 means no calibration was read. Each connect path raises it only when it actually loads
    // calibration.
    s.conn.FlashUsedTimes = -1;
}

bool PoolFull()
{
    return !DeviceScan_HasRoom();
}

// Bounded copy of a text into a fixed field, always terminated.
void CopyText(char *dst, size_t cap, const char *src)
{
    if (cap == 0)
        return;
    // At most cap-1 bytes are copied and the rest of the field stays zero. strnlen never reads src
    // beyond cap-1 bytes, so src need not be terminated within that span, and a null src yields an
    // empty text.
    std::memset(dst, 0, cap);
    if (src)
        std::memcpy(dst, src, strnlen(src, cap - 1));
}

void EMIRInfoFromBoardInfo(const BOARDINFO &b)
{
    EMIRINFO &e = g_stEMIRInfo;
    // Overwrites all of g_stEMIRInfo. On unwritten flash, the EMIR_EM half of a pair later
    // rebuilds its record from these values through BoardInfoFromEMIRInfo.
    std::memset(&e, 0, sizeof e);
    // Each text copy leaves at least the last byte of the destination zero.
    std::memcpy(e.subtype, b.acSubType, std::min(sizeof e.subtype - 1, sizeof b.acSubType));
    std::memcpy(e.serialnum, b.acSerialNum, std::min(sizeof e.serialnum - 1, sizeof b.acSerialNum));
    std::memcpy(e.bomno, b.acBomNo, std::min(sizeof e.bomno - 1, sizeof b.acBomNo));
    e.expresskey = b.nExpressKey;
    e.lefthotkeynum = b.nLeftHotkeyNum;
    e.righthotkeynum = b.nRightHotkeyNum;
    e.bottomhotkeynum = b.nBottomHotkeyNum;
    e.hotkeywidth = b.nHotkeyWidth;
    e.hotkeyheight = b.nHotkeyHeight;
    e.hotkeyinterval = b.nHotkeyInterval;
}

void BoardInfoFromEMIRInfo(BOARDINFO &b)
{
    const EMIRINFO &e = g_stEMIRInfo;
    // Only the listed fields of b are written; the rest keep whatever the caller set, which is
    // zeros in ReadFlashRecords.
    std::memcpy(b.acSubType, e.subtype, std::min(sizeof b.acSubType - 1, sizeof e.subtype));
    std::memcpy(b.acSerialNum, e.serialnum, std::min(sizeof b.acSerialNum - 1, sizeof e.serialnum));
    std::memcpy(b.acBomNo, e.bomno, std::min(sizeof b.acBomNo - 1, sizeof e.bomno));
    b.nExpressKey = e.expresskey;
    b.nLeftHotkeyNum = e.lefthotkeynum;
    b.nRightHotkeyNum = e.righthotkeynum;
    b.nBottomHotkeyNum = e.bottomhotkeynum;
    b.nHotkeyWidth = e.hotkeywidth;
    b.nHotkeyHeight = e.hotkeyheight;
    b.nHotkeyInterval = e.hotkeyinterval;
}

// The first private parameter byte of the flash protocol is the board's
// maximum number of touch points.
int FirstPrivateByte(const BOARDINFO &b)
{
    // A record with no private parameters gives 0 touch points.
    return b.nParmNum > 0 ? b.aucParm[0] : 0;
}

// The class-13 bulk check: a board announcing bulk mode keeps it only when
// its bulk device opens.
void CheckBulkDevice(const char *fn, CONNECTINFO &conn)
{
    // Runs only for a class-13 board offering bulk mode while bulk use is enabled.
    if (conn.boardType != BOARD_TYPE_MULTI_IR_BULK || g_nUseBulk != 1 || conn.nBulkFlag != BULK_FLAG_OFFERED)
        return;
    LIBUSBDevice usb;
    if (usb.Open(conn.sDeviceName) < 1) {
        // Dropping the flag makes HandOver's reader choice fall back to a non-bulk reader.
        conn.nBulkFlag = 0;
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "open libusb failed, switch to non-bulk mode");
    }
    // The libusb device is closed whether or not it opened.
    usb.Close();
}

// Hands the board to the pool, applies its calibration and starts its
// reader. gains: the side gains read from the board, for its own IR engine
// slot (null: none).
int HandOver(const char *fn, ConnectState &s, const int *gains)
{
    // Every later step depends on this registration, so any failure after it calls
    // Pub_BoardDisconnected to undo it.
    if (Pub_BoardConnected(s.conn, s.hotkey, s.freq) != 0) {
        // The board is not connected: no slot, no reader. The scan tries it
        // again in a later pass.
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "pool refused board[%d]", s.conn.comNo);
        return 1;
    }
    const int seq = g_cPool.GetSeq(s.conn.comNo);
    if (!IsValidSeq(seq)) {
        Pub_BoardDisconnected(s.conn.comNo);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "getseq from pool is [%d]", seq);
        return 1;
    }
    if (s.usePoints) {
        g_cPool.SetCalInfo(seq, CAL_POINT_COUNT, s.points);
        if (s.conn.boardType == BOARD_TYPE_EMIR_IR) {
            std::lock_guard<PoolMutex> g(g_cPool.Lock());
            // EMIR_IR boards also copy their points into slot 0 of the global calibration table,
            // under the pool lock.
            std::memcpy(g_pCalibratePoints[0], s.points, sizeof s.points);
        }
    }
    // Gains are applied only when the pool slot also indexes an IR engine slot.
    if (gains && seq < IR_SLOT_NUM)
        g_cBaseInfo[seq].SetGain(gains[0], gains[1], gains[2], gains[3]);

    CONNECTINFO rec;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        if (g_nUseBulk == 0)
            g_cPool.ConInfo[seq].nBulkFlag = 0;
        // The copy is taken under the same lock that clears the bulk flag, so the reader choice
        // below sees the record as stored.
        rec = g_cPool.ConInfo[seq];
    }
    // HID connections are numbered 601 and up by HID_InitConnInfo. A record numbered 600 or below
    // stays connected, but no reader is started for it here.
    if (rec.comNo <= 600)
        return 0;
    if (IsMultiIRBoard(rec.boardType))
        CopyText(g_com_szIRMultDevName, sizeof g_com_szIRMultDevName, rec.sDeviceName);
    const HIDREADERTHREAD reader = HID_ChooseReaderThread(rec.boardType, rec.touchprotocol, rec.nBulkFlag);
    // If the reader cannot start, the pool entry is removed again, so no connection is left
    // without a reader.
    if (HID_StartReaderThread(seq, reader) != 0) {
        Pub_BoardDisconnected(rec.comNo);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "thread create failed.");
        return 1;
    }
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        g_cPool.ConInfo[seq].hDevice = 0;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "thread create success.");
    return 0;
}

int Fail(HIDDevice *device, const char *fn, int level, const char *text)
{
    // Closes the device before logging and always returns 1, so callers can end with return
    // Fail(...).
    device->CloseHID();
    WriteDebugLog(LOG_COM, fn, level, "%s", text);
    return 1;
}

// Steps shared by the connection and the basic record: open and the two
// handshakes. The report length, or 0 when the device was closed again.
int OpenAndHandshake(const char *fn, HIDDevice &device, CONNECTINFO &conn)
{
    // OpenHID returns the report length, which both handshakes then use.
    const int len = device.OpenHID(conn.sDeviceName);
    if (len <= 0) {
        device.CloseHID();
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "Open (%s) failed.", conn.sDeviceName);
        return 0;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "OpenHID(%s) return [%d] OK.", conn.sDeviceName, len);
    unsigned char byte = 0;
    // The plain handshake must succeed before the WB one. The WB handshake fills conn with the
    // board type, touch protocol, bulk flag and firmware fields that callers branch on, while both
    // out bytes are discarded.
    if (HID_HandShake(&device, &byte, len) != 0) {
        Fail(&device, fn, LOG_LEVEL_NOTICE, "hid handshake failed.");
        return 0;
    }
    unsigned char type = 0;
    if (HID_WB_HandShake(&device, &conn, &type, len) != 0) {
        Fail(&device, fn, LOG_LEVEL_NOTICE, "hid wb handshake failed.");
        return 0;
    }
    return len;
}

// The record as read, one line per field.
void LogCommBoardInfo(const char *fn, const COMMBOARDINFO &c)
{
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  COMMBOARDINFO read from flash");
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      BoardType:%d", c.BoardType);
    // The precisions limit these texts to 20, 32 and 16 characters, so the texts need no
    // terminator within that count.
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      SubType:%.20s", c.SubType);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      SN:%.32s", c.SN);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      BomNo:%.16s", c.BomNo);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      ExpressKey:%d", c.ExpressKey);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      HotkeyNum left:%d, right:%d, bottom:%d", c.LeftHotkeyNum,
                  c.RightHotkeyNum, c.BottomHotkeyNum);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      Hotkey width:%d, height:%d, interval:%d", c.HotkeyWidth,
                  c.HotkeyHeight, c.HotkeyInterval);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      HardkeyNum:%d", c.HardkeyNum);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      KeyType:%d", c.KeyType);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      Screen(%d, %d, %d, %d)", c.ScreenX0, c.ScreenY0, c.ScreenX1,
                  c.ScreenY1);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL,
                  "      Left(%d, %d, %d, %d), Right(%d, %d, %d, %d), Bottom(%d, %d, %d, %d)", c.LX0, c.LY0, c.LX1,
                  c.LY1, c.RX0, c.RY0, c.RX1, c.RY1, c.BX0, c.BY0, c.BX1, c.BY1);
    for (int i = 0; i < CAL_POINT_COUNT; ++i)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  point index=%d, x[%d],y[%d]", i, c.points[i][0],
                      c.points[i][1]);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL,
                  "      nl(%u:%u)type(%u)scl(%u:%u)sda(%u:%u)support(%u)start(%d)end(%d)", c.nlPort, c.nlPin,
                  c.i2cType, c.sclPort, c.sclPin, c.sdaPort, c.sdaPin, c.gesSupport, c.gesStart, c.gesEnd);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      sin(%u:%u)ack(%u:%u)led(%u:%u)support(%u)reserve(%u)",
                  c.sinPort, c.sinPin, c.ackPort, c.ackPin, c.ledPort, c.ledPin, c.penSupport, c.penReserve);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      kx:%d, ky:%d, xoff:%d, yoff:%d", c.kx, c.ky, c.xoff, c.yoff);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      MaxPoints:%d", c.MaxPoints);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      Mirroring:%d", c.Mirroring);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      MagicNum:0x%x", static_cast<unsigned>(c.MagicNum));
}

} // namespace

void HID_InitConnInfo(CONNECTINFO *conn, int index)
{
    if (!conn)
        return;
    // Index 0 gives 601. Fields this function does not set keep the values the WB handshake left.
    conn->comNo = 601 + index;
    conn->connectType = CONNECT_TYPE_HID;
    conn->baudrate = 0;
    conn->CalibratePoints = 50;
    conn->CalibrateOffset = 500;
    conn->CalibrateJump = 1200;
    conn->nStatus = 1;
    conn->nStopFlag = STOP_FLAG_IDLE;
}

void HID_FillConnFromBoardInfo(const BOARDINFO *info, CONNECTINFO *conn, HOTKEYINFO *hotkey)
{
    if (!info || !conn || !hotkey)
        return;
    hotkey->expressKey = info->nExpressKey;
    hotkey->nHasLeftKey = info->nLeftHotkeyNum;
    hotkey->nHasRightKey = info->nRightHotkeyNum;
    hotkey->nHasLevelKey = info->nBottomHotkeyNum;
    // CheckKey is only ever set here, never cleared, so a caller's zeroed hotkey stays 0 when no
    // side has keys.
    if (info->nLeftHotkeyNum || info->nRightHotkeyNum || info->nBottomHotkeyNum)
        hotkey->CheckKey = 1;
    hotkey->nWidth = info->nHotkeyWidth;
    hotkey->nHeight = info->nHotkeyHeight;
    hotkey->nInterval = info->nHotkeyInterval;

    // Flash texts need not be terminated: read them within their fields.
    char subType[sizeof info->acSubType + 1] = {};
    std::memcpy(subType, info->acSubType, sizeof info->acSubType);
    char serial[sizeof info->acSerialNum + 1] = {};
    std::memcpy(serial, info->acSerialNum, sizeof info->acSerialNum);
    // atoi takes the leading number of the subtype text, and 0 when it has none. The text is then
    // cut at its first blank for the SN; for example, subtype "123 AB" with serial "XYZ" gives
    // subType 123 and SN "123-XYZ".
    conn->subType = std::atoi(subType);
    char *blank = std::strchr(subType, ' ');
    if (blank)
        *blank = '\0';
    char sn[CONNECT_SN_LEN + 1] = {};
    std::snprintf(sn, sizeof sn, "%s-%s", subType, serial);
    std::memset(conn->SN, 0, CONNECT_SN_LEN);
    std::memcpy(conn->SN, sn, std::min<size_t>(std::strlen(sn), CONNECT_SN_LEN));
    std::memset(conn->BomText, 0, 16);
    // Only the first 16 bytes of BomText are touched, so a firmware name already stored at
    // BomText+16 survives.
    std::memcpy(conn->BomText, info->acBomNo, std::min<size_t>(16, sizeof info->acBomNo));
}

int HID_GetFirstBoardType()
{
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    const int seq = g_cPool.GetFirstSeq();
    // -1 when the pool holds no connection.
    return IsValidSeq(seq) ? g_cPool.ConInfo[seq].boardType : -1;
}

int HID_SetNewEMIRConnConfig(int boardType, const char *path)
{
    static const char *const fn = "HID_SetNewEMIRConnConfig";
    if (!path) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "device name is null");
        return 1;
    }
    // These three globals change even on the paths below that refuse the board.
    g_com_nNewEMIRFlag = 1;
    g_nTotalConnectNum = 2;
    g_nDualMode = 0;
    const QString self = QString::fromLocal8Bit(path);
    const QStringList &list = g_com_strlistHidDevName;
    const int running = g_com_nEMIRThreadNum.load();
    if (running == 0) {
        const bool two = list.size() == 2;
        // other stays empty unless exactly two devices are listed; it is whichever listed path is
        // not this one.
        const QString other = two ? (list[0] != self ? list[0] : list[1]) : QString();
        if (boardType == BOARD_TYPE_EMIR_IR) {
            g_com_mapNewEMIRDevName[0] = self;
            g_com_mapNewEMIRDevName[1] = other;
            return 0;
        }
        // A non-IR half with two devices listed is refused, so the next scan connects the IR half.
        // For example, with the list [A, B] and the EM board at B, key 1 becomes B, key 0 becomes
        // A, 1 is returned, and PickDeviceName then opens A.
        g_com_mapNewEMIRDevName[1] = self;
        g_com_mapNewEMIRDevName[0] = other;
        if (two) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "when em+ir, using ir calibrate info");
            return 1;
        }
        return 0;
    }
    if (running == 1) {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        const int first = HID_GetFirstBoardType();
        // With one EMIR thread running and exactly one EM+IR board in the pool, that connection is
        // asked to stop and this board is refused; the scan meets it again later.
        if (g_cPool.m_nTotalNum == 1 && (first == BOARD_TYPE_EMIR_IR || first == BOARD_TYPE_EMIR_EM)) {
            const int seq = g_cPool.GetFirstSeq();
            ConnFlagStore(g_cPool.ConInfo[seq].nStopFlag, STOP_FLAG_STOP);
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "disconnect former emir[%d] connection",
                          g_cPool.ConInfo[seq].comNo);
            return 1;
        }
        return 0;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "emir board is connected");
    return 1;
}

namespace {

bool ScanAllowed(const char *fn, int index)
{
    if (PoolFull()) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "reach max connect num [%d]", g_nTotalConnectNum.load());
        return false;
    }
    if (g_com_nEMIRThreadNum.load() == 2) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "only one emir is allowed");
        return false;
    }
    // The bound is the size of the device array, not the number of listed names.
    if (index < 0 || index >= HID_DEV_LIST_NUM) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "hid index [%d] out of the device list", index);
        return false;
    }
    return true;
}

// The listed device, or the IR half of an EM+IR pair when both are listed.
void PickDeviceName(CONNECTINFO &conn, int index)
{
    const QString pairIR = g_com_mapNewEMIRDevName.value(0);
    // The pair's IR path is used only when it is longer than three characters; otherwise the
    // device at index is opened.
    if (g_com_nNewEMIRFlag.load() == 1 && g_com_strlistHidDevName.size() == 2 && pairIR.size() > 3)
        CopyText(conn.sDeviceName, sizeof conn.sDeviceName, pairIR.toLocal8Bit().constData());
    else
        CopyText(conn.sDeviceName, sizeof conn.sDeviceName, g_com_astHidDevList[index].szDevName);
}

void CountDeviceUse(const char *fn, const CONNECTINFO &conn)
{
    const QString name = QString::fromLocal8Bit(conn.sDeviceName);
    // Per-path count that survives disconnects; a path's first use gives 1.
    const int used = g_com_mapHidDevUsedTimes.value(name, 0) + 1;
    g_com_mapHidDevUsedTimes[name] = used;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "hid name[%s], used times[%d]", conn.sDeviceName, used);
}

int FlashStateOf(int cls, HIDDevice &device, int len)
{
    // These two classes never ask the board: TMCCD is treated as the old protocol and TMCCD2 as
    // initialised flash.
    if (cls == BOARD_TYPE_TMCCD)
        return FLASH_STATE_OLD_PROTOCOL;
    if (cls == BOARD_TYPE_TMCCD2)
        return FLASH_STATE_INIT;
    return HID_GetFlashState(&device, len);
}

// A flash written by the factory: its records, and the calibration in it.
int ReadInitialisedFlash(const char *fn, HIDDevice &device, ConnectState &s, int cls)
{
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_PROTOCOL, "HID_GetFlashState get new protocol.");
    BOARDINFO info;
    HOTKEYPOSINFO keys;
    std::memset(&info, 0, sizeof info);
    std::memset(&keys, 0, sizeof keys);
    // HID_GetFlashInfo receives the board class through info.nBoardType.
    info.nBoardType = cls;
    if (HID_GetFlashInfo(&device, &info, &keys) != 0)
        return Fail(&device, fn, LOG_LEVEL_NOTICE, "HID_GetFlashInfo failed.");
    s.conn.nTouchNum = FirstPrivateByte(info);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_PROTOCOL, "HID_GetFlashInfo OK");
    if (cls == BOARD_TYPE_MULTI_IR_BULK) {
        char name[16] = {};
        // The firmware name goes after the first 16 bytes of BomText. HID_FillConnFromBoardInfo
        // writes only those first 16 bytes, so the name is kept.
        if (HID_GetFlashFirmwareNameInfo(&device, name) == 0)
            std::memcpy(s.conn.BomText + 16, name, std::min<size_t>(std::strlen(name), 20));
    }
    HID_FillConnFromBoardInfo(&info, &s.conn, &s.hotkey);
    if (cls == BOARD_TYPE_EMIR_IR)
        EMIRInfoFromBoardInfo(info);
    // A calibration read failure does not fail the connection: the board connects without points
    // and with FlashUsedTimes -1, and 0 is still returned.
    if (HID_SetConnCaliInfo(&device, &s.conn, s.points) != 0) {
        std::memset(s.points, 0, sizeof s.points);
        s.conn.FlashUsedTimes = -1;
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set calibrate info to pool failed");
    } else {
        // For multi-IR boards and classes from EM2 up, a count of 80 or more is reset to 1.
        if ((cls == BOARD_TYPE_MULTI_IR || cls >= BOARD_TYPE_EM2) && s.conn.FlashUsedTimes >= 80)
            s.conn.FlashUsedTimes = 1;
        s.usePoints = true;
    }
    return 0;
}

// The connection record from what the board's flash holds, by its state.
int ReadFlashRecords(const char *fn, HIDDevice &device, ConnectState &s, int state, int cls)
{
    if (state == FLASH_STATE_OLD_PROTOCOL) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_PROTOCOL, "HID_GetFlashState get old protocol.");
        // Old-protocol boards take their hotkey and hardware records from these helpers instead of
        // from flash.
        HID_SetHotkeyInfo(&s.conn, &s.hotkey);
        HID_SetHardwareInfo(&s.conn);
    } else if (state == FLASH_STATE_NOT_INIT) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_PROTOCOL, "HID_GetFlashState get new protocol, but uninit flash");
        if (cls == BOARD_TYPE_EMIR_EM) {
            BOARDINFO info;
            std::memset(&info, 0, sizeof info);
            // The EMIR_EM half borrows the record its EMIR_IR partner stored in g_stEMIRInfo when
            // that partner was read.
            BoardInfoFromEMIRInfo(info);
            HID_FillConnFromBoardInfo(&info, &s.conn, &s.hotkey);
            s.conn.FlashUsedTimes = 1;
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_PROTOCOL, "special setting for em(ir)");
        } else {
            CopyText(s.conn.SN, sizeof s.conn.SN, "none");
        }
    } else if (state == FLASH_STATE_INIT) {
        return ReadInitialisedFlash(fn, device, s, cls);
    }
    // Any other state leaves the cleared records as they are. On a 0 return the device is still
    // open.
    return 0;
}

} // namespace

int HID_Scan(int index)
{
    static const char *const fn = "HID_Scan";
    if (!ScanAllowed(fn, index))
        return 1;
    ConnectState s;
    ClearState(s);
    PickDeviceName(s.conn, index);
    // An empty name is reported as a failed open of an empty path.
    if (s.conn.sDeviceName[0] == '\0') {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "Open (%s) failed.", s.conn.sDeviceName);
        return 1;
    }

    HIDDevice device;
    const int len = OpenAndHandshake(fn, device, s.conn);
    if (len <= 0)
        return 1;
    // The bootloader paths take over the open device and close it themselves.
    if (s.conn.touchprotocol == TOUCH_PROTOCOL_BOOTLOADER_FIRST)
        return HID_ConnectTouch(&s.conn, &device, index);
    if (s.conn.touchprotocol == TOUCH_PROTOCOL_BOOTLOADER_2015)
        return HID_ConnectTouchNew(&s.conn, &device, index);

    const int cls = s.conn.boardType;
    if (cls == BOARD_TYPE_EMIR_IR || cls == BOARD_TYPE_EMIR_EM) {
        // EM+IR boards get a fixed firmwareType[1] that replaces the value from the WB reply.
        s.conn.firmwareType[1] = 0x25;
        if (HID_SetNewEMIRConnConfig(cls, s.conn.sDeviceName) == 1) {
            device.CloseHID();
            return 1;
        }
    } else {
        g_com_nNewEMIRFlag = 0;
    }
    CountDeviceUse(fn, s.conn);

    // FLASH_STATE_FAILED ends the scan with the device closed.
    const int state = FlashStateOf(cls, device, len);
    if (state == FLASH_STATE_FAILED)
        return Fail(&device, fn, LOG_LEVEL_NOTICE, "HID_GetFlashState failed.");
    // Runs after the handshake, so comNo and the calibration defaults replace whatever the earlier
    // steps left in those fields.
    HID_InitConnInfo(&s.conn, index);
    HID_SetFREQInfo(&s.conn, &s.freq);
    if (const int failed = ReadFlashRecords(fn, device, s, state, cls))
        return failed;
    // The device is closed before the bulk check and before the reader thread is started.
    device.CloseHID();
    CheckBulkDevice(fn, s.conn);
    return HandOver(fn, s, nullptr);
}

int HID_ConnectTouch(CONNECTINFO *conn, HIDDevice *device, int index)
{
    static const char *const fn = "HID_ConnectTouch";
    if (!conn || !device)
        return 1;
    ConnectState s;
    ClearState(s);
    // Works on a copy; the caller's record is not updated.
    s.conn = *conn;
    BOARDINFO info;
    std::memset(&info, 0, sizeof info);
    // Here 1 from FW_GetFlashState means failure, and any other value continues.
    if (FW_GetFlashState(device) == 1)
        return Fail(device, fn, LOG_LEVEL_NOTICE, "FW_GetFlashState failed.");
    HID_InitConnInfo(&s.conn, index);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_PROTOCOL, "FW_GetFlashInfo get new burn protocol.");
    info.nBoardType = s.conn.boardType;
    if (FW_GetFlashInfo(device, &info) != 0)
        return Fail(device, fn, LOG_LEVEL_NOTICE, "FW_GetFlashInfo failed.");
    // The touch count comes from nMaxPoints, not from a private parameter byte.
    s.conn.nTouchNum = info.nMaxPoints;
    if (s.conn.boardType == BOARD_TYPE_MULTI_IR_BULK && FW_IRMULT_GetFirmwareName(device, &s.conn) != 0)
        return Fail(device, fn, LOG_LEVEL_NOTICE, "FW_IRMULT_GetFirmwareName failed.");
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_PROTOCOL, "FW_GetFlashInfo OK");
    HID_FillConnFromBoardInfo(&info, &s.conn, &s.hotkey);
    // FlashUsedTimes becomes 1 after a successful calibration read and -1 otherwise.
    if (FW_SetConnCaliInfo(device, &s.conn, s.points) == 1) {
        s.conn.FlashUsedTimes = -1;
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set calibrate info to pool failed");
    } else {
        s.conn.FlashUsedTimes = 1;
        s.usePoints = true;
    }
    device->CloseHID();
    CheckBulkDevice(fn, s.conn);
    return HandOver(fn, s, nullptr);
}

int HID_ConnectTouchNew(CONNECTINFO *conn, HIDDevice *device, int index)
{
    static const char *const fn = "HID_ConnectTouchNew";
    if (!conn || !device)
        return 1;
    ConnectState s;
    ClearState(s);
    s.conn = *conn;
    HID_InitConnInfo(&s.conn, index);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_PROTOCOL, "get latest burn protocol,2015");
    // The record is read into the global g_stCommBoardInfo, which later callers can read.
    if (FU_GetCommCfgInfoFromFlash(device, &g_stCommBoardInfo) != 0)
        return Fail(device, fn, LOG_LEVEL_NOTICE, "FU_GetCommCfgInfoFromFlash failed.");
    const COMMBOARDINFO &c = g_stCommBoardInfo;
    // Compared as unsigned, so a negative type such as -1 becomes 0xFFFFFFFF and is treated as
    // unwritten flash.
    if (static_cast<uint32_t>(c.BoardType) > 255)
        return Fail(device, fn, LOG_LEVEL_NOTICE, "uninit flash, need to burn");
    LogCommBoardInfo(fn, c);
    s.conn.nTouchNum = c.MaxPoints;
    if (s.conn.boardType == BOARD_TYPE_MULTI_IR_BULK && FU_IRMULT_GetFirmwareName(device, &s.conn) != 0)
        return Fail(device, fn, LOG_LEVEL_NOTICE, "FU_IRMULT_GetFirmwareName failed.");
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_PROTOCOL, "FU_GetCommCfgInfoFromFlash OK");
    int gains[4] = {};
    // Failing to read the side gains refuses the whole connection.
    if (FU_IRMULT_GetSideGain(device, gains) != 0)
        return Fail(device, fn, LOG_LEVEL_NOTICE, "FU_IRMULT_GetSideGain failed.");
    for (int i = 0; i < 4; ++i)
        g_com_stIncrInfo.nGain[i] = gains[i];
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "FU_IRMULT_GetSideGain (%d, %d, %d, %d)OK.", gains[0], gains[1],
                  gains[2], gains[3]);
    FU_CommBoardInfoToConnInfo(&c, &s.conn, &s.hotkey);
    s.conn.FlashUsedTimes = 1;
    // Each stored pair is x then y.
    for (int i = 0; i < CAL_POINT_COUNT; ++i) {
        s.points[i].x = c.points[i][0];
        s.points[i].y = c.points[i][1];
    }
    s.usePoints = true;
    device->CloseHID();
    CheckBulkDevice(fn, s.conn);
    // The gains belong to this board's own IR engine slot, known once the pool has taken it.
    return HandOver(fn, s, gains);
}

int ConnectHidDevice_Start()
{
    static const char *const fn = "ConnectHidDevice_Start";
    const int index = g_com_nHidDevIndex.load();
    // The index is checked against the number of listed names.
    if (index < 0 || index >= g_com_strlistHidDevName.size()) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get hid index [%d] error", index);
        return 1;
    }
    const QByteArray path = g_com_strlistHidDevName[index].toLocal8Bit();
    // The chosen path is placed in slot 0 and slot 0 is scanned, so the connection gets comNo 601
    // whichever index was chosen.
    CopyText(g_com_astHidDevList[0].szDevName, sizeof g_com_astHidDevList[0].szDevName, path.constData());
    return HID_Scan(0);
}

int HID_GetBasicConnInfo(const char *path, CONNECTINFO *conn)
{
    static const char *const fn = "HID_GetBasicConnInfo";
    // Returns -1 for null arguments, 1 when the pool is full or the device fails, and 0 with conn
    // filled. Nothing is registered in the pool.
    if (!path || !conn)
        return -1;
    if (PoolFull()) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "reach max connect num [%d]", g_nTotalConnectNum.load());
        return 1;
    }
    conn->FlashUsedTimes = -1;
    CopyText(conn->sDeviceName, sizeof conn->sDeviceName, path);
    HIDDevice device;
    const int len = OpenAndHandshake(fn, device, *conn);
    if (len <= 0)
        return 1;
    // A multi-IR board stops after the handshakes. conn then holds the WB data and FlashUsedTimes
    // -1, without the comNo and defaults set below.
    if (conn->boardType == BOARD_TYPE_MULTI_IR) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "irmult board, no need further info");
        device.CloseHID();
        return 0;
    }
    const int state = HID_GetFlashState(&device, len);
    if (state == FLASH_STATE_FAILED)
        return Fail(&device, fn, LOG_LEVEL_NOTICE, "HID_GetFlashState failed.");
    conn->comNo = 601;
    conn->connectType = CONNECT_TYPE_HID;
    conn->baudrate = 0;
    // On an old-protocol state nothing beyond the handshake data is read.
    if (state == FLASH_STATE_NOT_INIT) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_PROTOCOL, "HID_GetFlashState get new protocol, but uninit flash");
        CopyText(conn->SN, sizeof conn->SN, "none");
    } else if (state == FLASH_STATE_INIT) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_PROTOCOL, "HID_GetFlashState get new protocol.");
        BOARDINFO info;
        HOTKEYPOSINFO keys;
        HOTKEYINFO hotkey;
        std::memset(&info, 0, sizeof info);
        std::memset(&keys, 0, sizeof keys);
        std::memset(&hotkey, 0, sizeof hotkey);
        info.nBoardType = conn->boardType;
        if (HID_GetFlashInfo(&device, &info, &keys) != 0)
            return Fail(&device, fn, LOG_LEVEL_NOTICE, "HID_GetFlashInfo failed.");
        conn->nTouchNum = FirstPrivateByte(info);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_PROTOCOL, "HID_GetFlashInfo OK");
        HID_FillConnFromBoardInfo(&info, conn, &hotkey);
        CALPOINT points[CAL_POINT_COUNT] = {};
        // Only the flash counter written into conn is kept; the points and the hotkey are read
        // into locals and discarded.
        if (HID_SetConnCaliInfo(&device, conn, points) != 0) {
            conn->FlashUsedTimes = -1;
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set calibrate info to pool failed");
        }
    }
    device.CloseHID();
    conn->nStatus = 1;
    conn->CalibratePoints = 50;
    conn->CalibrateOffset = 500;
    conn->CalibrateJump = 1200;
    conn->nStopFlag = STOP_FLAG_IDLE;
    return 0;
}
