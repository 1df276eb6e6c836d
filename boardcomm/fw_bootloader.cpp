/*
 * Frames, sends and acknowledges the 64-byte reports of the first bootloader generation, and reads
 * and writes single flash packages with them. BuildRequest lays out the header 02, command, 01, 00
 * and 60 data bytes. WriteAndWait and FW_HID_DataRead then poll ReadHID until the matching reply
 * (02, command, 08, 00, 00) arrives or FW_EXCHANGE_MS pass. On top of these sit readers that
 * unpack general and special packages into BOARDINFO, calibration points, side gains and globals,
 * and writers that always follow one order: an upgrade command announcing the package count, the
 * package writes, then a flash-write command.
 */
#include "boardcomm/fw_bootloader.h"

#include <algorithm>
#include <cstring>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/hid_flash_info.h"
#include "foundation/board_records.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"

// Set only by FW_GetFlashInfo, from byte 1 of special package 0 on capacitive boards.
// FW_WriteFlashCapLMD updates g_com_nCapLMD but not this copy.
int g_com_nCapLMDFlash = 0;

namespace {

// Data bytes of a request start after these four header bytes; reply payloads start later (byte 8
// for reads).
constexpr int kHeaderLen = 4;
// Byte positions of the special package 0 with a known meaning.
constexpr int kCapLmdByte = 1;
// Bytes 23..42 of special package 0 hold the firmware name, which ends inside the 50 bytes a read
// returns.
constexpr int kFirmwareNameByte = 23;
constexpr int kFirmwareNameLen = 20;
// The last payload position FW_OrganizeConfigDataByByteIndexOfPkg accepts is 49, so 44 can be
// rewritten.
constexpr int kIrGainByte = 44;
// The firmware-name text of a connection: characters 46..65 of its text area.
constexpr int kConnFirmwareNameOffset = 16;

// A length must cover more than the header and fit the HID_MAX_REPORT_LEN local buffers that
// requests and replies are built in.
bool ValidLength(int length)
{
    return length > kHeaderLen && length <= HID_MAX_REPORT_LEN;
}

// Little-endian: bytes 0x34, 0x12 give 0x1234 = 4660.
int U16(const unsigned char *p)
{
    return p[0] | p[1] << 8;
}

// Keeps only the low 16 bits, little-endian: 70000 (0x11170) is stored as 0x70, 0x11.
void PutU16(unsigned char *p, int v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// A request carries 0x01 in byte 2 and its reply 0x08. Reply buffers are zeroed before each read,
// so a short report cannot pass on stale bytes.
bool IsAck(const unsigned char *in, int command)
{
    return in[0] == 0x02 && in[1] == command && in[2] == 0x08 && in[3] == 0x00 && in[4] == 0x00;
}

// The zero fill pads everything after the 60 data bytes. A null data pointer leaves the data bytes
// zero for the caller to fill, as FW_HID_DataRead does.
void BuildRequest(unsigned char *out, int command, const unsigned char *data)
{
    std::memset(out, 0, HID_MAX_REPORT_LEN);
    out[0] = 0x02;
    out[1] = static_cast<unsigned char>(command);
    out[2] = 0x01;
    out[3] = 0x00;
    if (data)
        std::memcpy(out + kHeaderLen, data, FW_DATA_LEN);
}

// Writes the request, then polls for its acknowledgement: after a first
// pause of firstDelayMs, every pollMs, until FW_EXCHANGE_MS have passed.
int WriteAndWait(const char *fn, HIDDevice *device, int command, const unsigned char *data, int length,
                 int firstDelayMs, int pollMs)
{
    // A null device or data pointer, or a bad length, fails before anything is written.
    if (!device || !data || !ValidLength(length))
        return 1;
    unsigned char out[HID_MAX_REPORT_LEN];
    BuildRequest(out, command, data);
    if (device->WriteHID(out, length) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   write failed.");
        return 1;
    }
    if (DebugLogWanted(LOG_COM, LOG_LEVEL_DETAIL))
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "write[%d](%s)", length, HexDump(out, length));
    // The deadline is checked before each sleep, so the last wait may run past FW_EXCHANGE_MS by
    // up to one delay.
    const int64_t start = GetTickMs();
    int delay = firstDelayMs;
    while (GetElapsedMs(start) <= FW_EXCHANGE_MS) {
        SleepMs(delay);
        // Only the first wait uses firstDelayMs. With FW_HID_DataEasyWrite and a 2000 ms delay,
        // the first read comes after 2 s and later reads every 2 ms.
        delay = pollMs;
        unsigned char in[HID_MAX_REPORT_LEN] = {};
        // Reads as many bytes as the request had. A failed read, or a report that is not this
        // command's acknowledgement, only starts the next poll.
        const int n = device->ReadHID(in, length);
        if (n <= 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read failed.");
            continue;
        }
        if (DebugLogWanted(LOG_COM, LOG_LEVEL_DETAIL))
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "return [%d](%s)", n, HexDump(in, n));
        if (IsAck(in, command))
            return 0;
    }
    return 1;
}

// Reads one package with a poll of pollMs.
int ReadPkg(HIDDevice *device, int type, int index, unsigned char *out, int pollMs = 2)
{
    // Asks for the package with a 64-byte request and copies 50 payload bytes into out on success.
    return FW_HID_DataRead(device, FW_CMD_READ, index, type, out, FW_REPORT_LEN, pollMs);
}

// Writes one package: config type, index and the payload (at most 57 bytes).
int WritePkg(HIDDevice *device, int type, int index, const unsigned char *payload, int payloadLen)
{
    // Data byte 0 type, bytes 1..2 index, bytes 3..59 payload. A payload over 57 bytes is cut, and
    // a shorter one is zero-padded.
    unsigned char data[FW_DATA_LEN] = {};
    data[0] = static_cast<unsigned char>(type);
    PutU16(data + 1, index);
    std::memcpy(data + 3, payload, static_cast<size_t>(std::min(payloadLen, FW_PAYLOAD_LEN)));
    return FW_HID_DataEasyWrite(device, FW_CMD_WRITE, data, FW_REPORT_LEN, 2);
}

// Replaces one byte of special package 0 and writes the package back behind
// an announcement for one package, followed by the flash write.
int RewriteSpecialByte(const char *fn, HIDDevice *device, int position, int value)
{
    // Reading first keeps the other 49 bytes at their flash values. An empty or unreadable package
    // returns 1, so nothing is announced or written.
    unsigned char pkg[FW_READ_LEN] = {};
    if (FW_OrganizeConfigDataByByteIndexOfPkg(device, FW_CFG_SPECIAL, 0, position, value, pkg) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, " Organize Config data by byte index and byte data error");
        return 1;
    }
    if (FW_Write_UpgradeCmd(device, FW_CFG_SPECIAL, 1, FW_REPORT_LEN) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "  upgrade cmd failed");
        return BURN_UPGRADE_CMD_FAILED;
    }
    // Sends the 50 read bytes as package 0; payload bytes 50..56 go out as zeros.
    if (WritePkg(device, FW_CFG_SPECIAL, 0, pkg, FW_READ_LEN) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   FW_HID_DataWrite config info failure");
        return BURN_PKG_WRITE_FAILED;
    }
    // The flash-write command commits the announced package.
    const int r = FW_FlashWriteCmd(device, FW_REPORT_LEN);
    if (r != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   Flash Write command failed");
        return r;
    }
    return 0;
}

} // namespace

int FW_HID_DataWrite(HIDDevice *device, int command, const unsigned char *data, int length)
{
    // Waits 80 ms before every read, about 125 tries within the 10 s limit.
    return WriteAndWait("FW_HID_DataWrite", device, command, data, length, 80, 80);
}

int FW_HID_DataEasyWrite(HIDDevice *device, int command, const unsigned char *data, int length, int delayMs)
{
    // A negative delay becomes 0 and polling runs every 2 ms.
    return WriteAndWait("FW_HID_DataEasyWrite", device, command, data, length, std::max(delayMs, 0), 2);
}

int FW_HID_DataRead(HIDDevice *device, int command, int pkgIndex, int configType, unsigned char *out, int length,
                    int pollMs)
{
    static const char *const fn = "FW_HID_DataRead";
    // The package index travels as 16 bits, so indices outside 0..0xFFFF are refused instead of
    // wrapped.
    if (!device || !out || !ValidLength(length) || pkgIndex < 0 || pkgIndex > 0xFFFF)
        return 1;
    unsigned char req[HID_MAX_REPORT_LEN];
    BuildRequest(req, command, nullptr);
    // Request data: byte 4 config type, bytes 5..6 package index.
    req[4] = static_cast<unsigned char>(configType);
    PutU16(req + 5, pkgIndex);
    if (device->WriteHID(req, length) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write failed");
        return 1;
    }
    if (DebugLogWanted(LOG_COM, LOG_LEVEL_DETAIL))
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "write[%d](%s)", length, HexDump(req, length));
    const int64_t start = GetTickMs();
    while (GetElapsedMs(start) <= FW_EXCHANGE_MS) {
        // Every wait here is pollMs, including the first.
        SleepMs(pollMs);
        unsigned char in[HID_MAX_REPORT_LEN] = {};
        const int n = device->ReadHID(in, HID_MAX_REPORT_LEN);
        if (n <= 0)
            continue;
        if (DebugLogWanted(LOG_COM, LOG_LEVEL_DETAIL))
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "return [%d](%s)", n, HexDump(in, n));
        // The payload runs to byte 57: a shorter report is not a reply.
        if (n < 8 + FW_READ_LEN || !IsAck(in, command) || in[5] != static_cast<unsigned char>(configType))
            continue;
        // Reply layout: bytes 0..4 acknowledgement, 5 config type, 6..7 index, 8..57 payload. An
        // index of FF FF marks an empty package, and out is then left untouched.
        if (in[6] == 0xFF && in[7] == 0xFF) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, " read empty data (PkgIndex:FF FF)");
            return -2;
        }
        std::memcpy(out, in + 8, FW_READ_LEN);
        return 0;
    }
    return 1;
}

int FW_Write_UpgradeCmd(HIDDevice *device, int configType, int pkgCount, int length)
{
    static const char *const fn = "FW_Write_UpgradeCmd";
    // configType 0 or below is refused. The package count has the same 16-bit limit as an index.
    if (!device || configType <= 0 || pkgCount <= 0 || pkgCount > 0xFFFF || length <= 0)
        return 1;
    unsigned char data[FW_DATA_LEN] = {};
    // Data byte 0 is the area, bytes 1..2 the number of packages the writes that follow will
    // carry.
    data[0] = static_cast<unsigned char>(configType);
    PutU16(data + 1, pkgCount);
    // The board gets 2000 ms before the first poll. A failure returns 1, which callers turn into
    // BURN_UPGRADE_CMD_FAILED.
    if (FW_HID_DataEasyWrite(device, FW_CMD_UPGRADE, data, length, 2000) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   write upgrade cmd failed");
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "   write upgrade cmd OK");
    return 0;
}

int FW_FlashWriteCmd(HIDDevice *device, int length)
{
    if (!device)
        return BURN_INVALID_PARAM;
    // The command carries 60 zero data bytes. A bad length fails inside WriteAndWait and is
    // reported as 11 like any unacknowledged command.
    const unsigned char data[FW_DATA_LEN] = {};
    if (FW_HID_DataWrite(device, FW_CMD_FLASH_WRITE, data, length) != 0) {
        WriteDebugLog(LOG_COM, "FW_FlashWriteCmd", LOG_LEVEL_NOTICE, "   Flash write command failed");
        return BURN_FLASH_WRITE_FAILED;
    }
    return 0;
}

int FW_GetFlashState(HIDDevice *device)
{
    static const char *const fn = "FW_GetFlashState";
    unsigned char p[FW_READ_LEN] = {};
    // Any result but 0 returns 1, so an empty tag package reads as a failed read, not as a missing
    // tag (4).
    if (!device || ReadPkg(device, FW_CFG_GENERAL, FW_TAG_PKG, p) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read FLASH INIT failed.");
        return 1;
    }
    // Only the first 6 bytes are compared, against the tag GeneralPayload writes into general
    // package 3.
    if (std::memcmp(p, "PZNHID", 6) == 0)
        return 7;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "can't find (PZNHID) flag.");
    return 4;
}

int FW_GetFlashInfo(HIDDevice *device, BOARDINFO *info)
{
    static const char *const fn = "FW_GetFlashInfo";
    if (!device || !info)
        return 1;
    unsigned char p[FW_READ_LEN];
    // Each read clears p so bytes of the previous package never stand in for this one. An empty
    // package (-2) is not logged and only skips its fields.
    auto read = [&](int type, int index, const char *failure) {
        std::memset(p, 0, sizeof p);
        const int r = ReadPkg(device, type, index, p);
        if (r == 1)
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "%s", failure);
        return r;
    };
    // Packages are read in a fixed order. The first failure returns 1 and leaves the fields read
    // so far filled.
    int r = read(FW_CFG_GENERAL, FW_SUBTYPE_PKG, "read subtype failed.");
    if (r == 1)
        return 1;
    if (r == 0) {
        std::memcpy(info->acSubType, p, 12);
        info->acSubType[BOARDINFO_SUBTYPE_LEN - 1] = 0;
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read subtype(%.19s) OK.", info->acSubType);
    }
    if ((r = read(FW_CFG_GENERAL, FW_BOMNO_PKG, "read bomno failed.")) == 1)
        return 1;
    if (r == 0) {
        std::memcpy(info->acBomNo, p, 15);
        info->acBomNo[15] = 0;
    }
    if ((r = read(FW_CFG_GENERAL, FW_SN_PKG, "read sn failed.")) == 1)
        return 1;
    if (r == 0) {
        // The stored number carries its terminating zero; FF ends the package.
        int n = 0;
        // Counts bytes up to the first FF. The last counted byte is zeroed, so a 14-character
        // number with its zero and then FF gives n = 15 and byte 14 set to 0.
        while (n < BOARDINFO_SN_LEN && p[n] != 0xFF)
            ++n;
        if (n > 0) {
            std::memcpy(info->acSerialNum, p, static_cast<size_t>(n));
            info->acSerialNum[n - 1] = 0;
        }
    }
    if ((r = read(FW_CFG_GENERAL, FW_PARAMS_PKG, "read default parameters failed.")) == 1)
        return 1;
    if (r == 0) {
        info->nExpressKey = p[0];
        info->nLeftHotkeyNum = p[1];
        info->nRightHotkeyNum = p[2];
        info->nBottomHotkeyNum = p[3];
        info->nHardkeyNum = p[4];
        info->nHotkeyWidth = p[5];
        info->nHotkeyHeight = p[6];
        info->nHotkeyInterval = p[7];
        info->nMaxPoints = p[8];
    }
    if ((r = read(FW_CFG_GENERAL, FW_DISPLAY_PKG, "read display params failed.")) == 1)
        return 1;
    if (r == 0) {
        info->nScrX0 = U16(p);
        info->nScrY0 = U16(p + 2);
        info->nScrX1 = U16(p + 4);
        info->nScrY1 = U16(p + 6);
    }
    if ((r = read(FW_CFG_GENERAL, FW_GESTURE_PKG, "read gesture params failed.")) == 1)
        return 1;
    if (r == 0) {
        info->nSupportGes = p[0];
        info->nGesStartY = U16(p + 1);
        info->nGesEndY = U16(p + 3);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL,
                      "read gesture params OK, supportGesture(%d), GestureStartY(%d), GestureEndY(%d)",
                      info->nSupportGes, info->nGesStartY, info->nGesEndY);
    }
    // Side gains go to g_com_stIncrInfo.nGain, not into info. An empty gain package (-2) does not
    // stop the read.
    if (FW_GetSideGainFromFlash(device, g_com_stIncrInfo.nGain) == 1) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read side gain failed.");
        return 1;
    }
    // nBoardType must already be set by the caller, or special package 0 is not read at all.
    if (info->nBoardType == BOARD_TYPE_CAPACITIVE) {
        if ((r = read(FW_CFG_SPECIAL, 0, "read cap special config PKGIndex 0 failed.")) == 1)
            return 1;
        if (r == 0) {
            g_com_nCapLMD = p[kCapLmdByte];
            g_com_nCapLMDFlash = p[kCapLmdByte];
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read cap sensitive param(%d) OK", g_com_nCapLMDFlash);
        }
    } else if (info->nBoardType == BOARD_TYPE_MULTI_IR_BULK) {
        if ((r = read(FW_CFG_SPECIAL, 0, "read IR special config PKGIndex 0 failed.")) == 1)
            return 1;
        if (r == 0)
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read IR gain param(%d) OK", p[kIrGainByte]);
    }
    return 0;
}

int FW_SetConnCaliInfo(HIDDevice *device, CONNECTINFO *conn, CALPOINT *points)
{
    static const char *const fn = "FW_SetConnCaliInfo";
    if (!device || !conn || !points)
        return 1;
    struct Part {
        int pkg;
        int first;
        int count;
        const char *failure;
    };
    static const Part parts[] = {
        {FW_CAL1_PKG, 0, 12, "   Read Calibrate info from Flash failed, pkgIndex:%d, FW_CAL1_PKG"},
        {FW_CAL2_PKG, 12, 5, "   Read Calibrate info from Flash failed, pkgIndex:%d, FW_CAL2_PKG"},
    };
    for (const Part &part : parts) {
        unsigned char p[FW_READ_LEN] = {};
        const int r = ReadPkg(device, FW_CFG_GENERAL, part.pkg, p);
        // Two packages give 17 points: 12 from package 10, 5 from package 11, four bytes each as x
        // then y. If package 11 is empty, points 0..11 have already been overwritten.
        if (r == -2) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   read calibrate info OK but return all 0xFF");
            return -2;
        }
        if (r != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, part.failure, part.pkg);
            return 1;
        }
        for (int i = 0; i < part.count; ++i) {
            points[part.first + i].x = U16(p + 4 * i);
            points[part.first + i].y = U16(p + 4 * i + 2);
        }
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "   Read Calibrate info from Flash success");
    return 0;
}

int FW_SetFlashCalibrateInfo(HIDDevice *device, const CALPOINT *points)
{
    static const char *const fn = "FW_SetFlashCalibrateInfo";
    if (!device || !points)
        return BURN_INVALID_PARAM;
    // points must hold 17 entries. Both the log and the packing read indices 0..16.
    for (int i = 0; i < 17; ++i)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  Point[%2d], (x=%5d, y=%5d)", i, points[i].x, points[i].y);
    // The announced count of 2 matches the two package writes below. Both are committed by one
    // flash write at the end.
    if (FW_Write_UpgradeCmd(device, FW_CFG_GENERAL, 2, FW_REPORT_LEN) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "  upgrade cmd failed");
        return BURN_UPGRADE_CMD_FAILED;
    }
    unsigned char pkg[2][FW_PAYLOAD_LEN] = {};
    for (int i = 0; i < 17; ++i) {
        // Points 0..11 fill bytes 0..47 of package 10. Point 13 lands in package 11 at bytes 4..7.
        // Unused payload bytes stay zero.
        unsigned char *at = i < 12 ? pkg[0] + 4 * i : pkg[1] + 4 * (i - 12);
        PutU16(at, points[i].x);
        PutU16(at + 2, points[i].y);
    }
    const int index[2] = {FW_CAL1_PKG, FW_CAL2_PKG};
    for (int k = 0; k < 2; ++k) {
        if (WritePkg(device, FW_CFG_GENERAL, index[k], pkg[k], FW_PAYLOAD_LEN) != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   FW_HID_DataWrite calibrate info failure, PkgIndex:%d",
                          index[k]);
            return BURN_PKG_WRITE_FAILED;
        }
    }
    const int r = FW_FlashWriteCmd(device, FW_REPORT_LEN);
    if (r != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   Flash Write command failed");
        return r;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  Set Calibrate Info to Flash OK");
    return 0;
}

int FW_GetSideGainFromFlash(HIDDevice *device, int *gains)
{
    static const char *const fn = "FW_GetSideGainFromFlash";
    if (!device || !gains)
        return 1;
    unsigned char p[FW_READ_LEN] = {};
    const int r = ReadPkg(device, FW_CFG_GENERAL, FW_GAIN_PKG, p);
    // Both a failure (1) and an empty package (-2) are returned without touching gains.
    if (r != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read gain params failed.");
        return r;
    }
    for (int i = 0; i < 4; ++i)
        gains[i] = 7 - p[i];
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  read gain params OK, (%d, %d, %d, %d)", gains[0], gains[1],
                  gains[2], gains[3]);
    return 0;
}

int FW_IRMULT_GetFirmwareName(HIDDevice *device, CONNECTINFO *conn)
{
    static const char *const fn = "FW_IRMULT_GetFirmwareName";
    if (!device || !conn)
        return 1;
    unsigned char p[FW_READ_LEN] = {};
    const int r = ReadPkg(device, FW_CFG_SPECIAL, 0, p);
    if (r == 1) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read firmwarename failed.");
        return 1;
    }
    // An empty package counts as success and leaves the connection text unchanged.
    if (r == -2)
        return 0;
    char *name = conn->BomText + kConnFirmwareNameOffset;
    // Copies 20 bytes without adding a terminator; the log bounds its print to 20 characters for
    // that reason.
    std::memcpy(name, p + kFirmwareNameByte, kFirmwareNameLen);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read firmwarename(%.20s) OK.", name);
    return 0;
}

int FW_OrganizeConfigDataByByteIndexOfPkg(HIDDevice *device, int configType, int pkgIndex, int position, int value,
                                          unsigned char *out)
{
    static const char *const fn = "FW_OrganizeConfigDataByByteIndexOfPkg";
    // The read returns 50 bytes: a position beyond them would write past the buffer.
    if (!device || !out || position < 0 || position >= FW_READ_LEN)
        return 1;
    // Waits 1 ms between polls. The log below prints out even when the read failed and left it as
    // the caller passed it.
    const int r = FW_HID_DataRead(device, FW_CMD_READ, pkgIndex, configType, out, FW_REPORT_LEN, 1);
    if (DebugLogWanted(LOG_COM, LOG_LEVEL_DETAIL))
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  ConfigType:%d, PkgIndex:%d, data(%s)", configType, pkgIndex,
                      HexDump(out, FW_READ_LEN));
    if (r == 0) {
        out[position] = static_cast<unsigned char>(value);
        return 0;
    }
    if (r == -2) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   Config data area empty");
        return -2;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   Get Config Data error, PkgIndex:%d", pkgIndex);
    return BURN_READ_CONFIG_FAILED;
}

int FW_WriteFlashCapLMD(HIDDevice *device, int seq, int command, int value)
{
    static const char *const fn = "FW_WriteFlashCapLMD";
    if (!device || seq < 0)
        return -1;
    if (command == 1) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "invalid cmd");
        return -1;
    }
    // The global takes the new value before the write, so it keeps it even when the write fails.
    g_com_nCapLMD = value;
    // Returns 1 when the package cannot be read or is empty, 6, 7 or 11 from the steps after it,
    // or 0.
    const int r = RewriteSpecialByte(fn, device, kCapLmdByte, value);
    if (r == 0)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "save cap lmd info(%d) OK", value);
    return r;
}

int FW_WriteFlashIRGain(HIDDevice *device, int seq, int gain)
{
    static const char *const fn = "FW_WriteFlashIRGain";
    if (!device || seq < 0)
        return -1;
    // Byte 44 of special package 0, the byte FW_GetFlashInfo logs for multi-IR bulk boards.
    const int r = RewriteSpecialByte(fn, device, kIrGainByte, gain);
    if (r == 0)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "save ir gain info(%d) OK", gain);
    return r;
}
