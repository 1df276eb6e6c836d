/*
 * Builds the application commands for an opened HID board and checks their replies. Each function
 * writes one zero-padded report whose leading bytes are the command; where the command has an
 * answer, it reads one report back, matches its leading bytes and then takes values from it. The
 * WB handshake reply is decoded into a CONNECTINFO record, and for IR boards that decode sends a
 * second query, for the tube counts, on the same device. Some results are left in the file-level
 * globals for later readers: the last board type, the IR X/Y counts and the bulk transport size.
 * The report length comes from the caller, from HID_GetReportLen of the board type, or is fixed at
 * 32 or 64 for particular commands.
 */
#include "boardcomm/hid_commands.h"

#include <cstring>

#include "boardcomm/burn_connect.h"
#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/em_board.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"

// Stays -1 until the first WB reply is decoded. After that it holds the board type of the most
// recent decoded reply, whichever device that reply came from.
int g_com_nLastBoardType = -1;
// The X and Y counts change only when HID_GetIRXYCount succeeds, so a failed query leaves the
// previous board's values in place.
int g_com_nIRXCount = 0;
int g_com_nIRYCount = 0;
// Set only by a successful IRMULTHID_BulkSwitchMode whose mode[0] is 0.
int g_com_nBulkTransportSize = 0;

namespace {

bool ValidLen(int len)
{
    // Rejects lengths that would not fit the HID_MAX_REPORT_LEN buffers each command builds on the
    // stack.
    return len > 0 && len <= HID_MAX_REPORT_LEN;
}

// Writes a zero-filled report of len bytes starting with the given bytes.
int WriteCommand(HIDDevice *device, std::initializer_list<unsigned char> head, int len)
{
    // The buffer starts zeroed, so every byte after the head, up to len, is sent as 0. Each caller
    // passes a fixed 32 or 64, or a length it has already checked with ValidLen. The result is
    // WriteHID's count, and callers treat 0 or less as failure.
    unsigned char buf[HID_MAX_REPORT_LEN] = {};
    int i = 0;
    for (unsigned char b : head)
        buf[i++] = b;
    return device->WriteHID(buf, len);
}

} // namespace

int HID_GetReportLen(int boardType)
{
    // The listed types and the default threshold both give 64. A new type at or above
    // BOARD_TYPE_CAPACITIVE therefore needs no case of its own, while a type below it gets 32
    // unless it is added to the list.
    switch (boardType) {
    case BOARD_TYPE_CCD:
    case BOARD_TYPE_EMIR:
    case BOARD_TYPE_MULTI_IR:
    case BOARD_TYPE_EM2:
    case BOARD_TYPE_EMIR_IR:
    case BOARD_TYPE_EMIR_EM:
    case BOARD_TYPE_MULTI_IR_BULK: return 64;
    default: return boardType >= BOARD_TYPE_CAPACITIVE ? 64 : 32;
    }
}

int HID_HandShake(HIDDevice *device, unsigned char *outByte, int reportLen)
{
    static const char *const fn = "HID_HandShake";
    // On any failure the function returns 1 and leaves *outByte unchanged.
    if (!device || !outByte || !ValidLen(reportLen))
        return 1;
    if (WriteCommand(device, {0x04, 0x01, 0x00}, reportLen) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write failed.");
        return 1;
    }
    unsigned char in[HID_MAX_REPORT_LEN] = {};
    // A reply counts only when it echoes bytes 0 and 1 of the command and has 0 in byte 5. Byte 4
    // of that reply is what the caller receives.
    const auto isAnswer = [](const unsigned char *r) { return r[0] == 0x04 && r[1] == 0x01 && r[5] == 0x00; };
    if (COM_ReadHandShakeAnswer(device, reportLen, fn, "[HID_HandShake]read failed.", "read data wrong.", isAnswer,
                                in) != 0)
        return 1;
    *outByte = in[4];
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "OK");
    return 0;
}

static void GetFirmwareInfo(CONNECTINFO *conn, const unsigned char *r)
{
    // Reply bytes 3 to 10 fill firmwareVersion[0..7]; for example, i = 2 copies r[5] and i = 7
    // copies r[10]. Byte 4 also goes to firmwareType[1], which callers may overwrite afterwards.
    conn->firmwareVersion[0] = r[3];
    conn->firmwareVersion[1] = r[4];
    conn->firmwareType[1] = r[4];
    for (int i = 2; i < 8; ++i)
        conn->firmwareVersion[i] = r[i + 3];
}

void HID_DecodeWBReply(HIDDevice *device, CONNECTINFO *conn, const unsigned char *r, unsigned char *outBoardType)
{
    // Bytes 7 to 10 are read big-endian: the bytes 01 02 03 04 give 0x01020304.
    conn->nFirmwareId = static_cast<int>(static_cast<uint32_t>(r[7]) << 24 | static_cast<uint32_t>(r[8]) << 16 |
                                         static_cast<uint32_t>(r[9]) << 8 | r[10]);
    conn->touchprotocol = r[16];
    conn->nBulkFlag = r[15];
    conn->nLMDValue = r[17];
    // A board of the 2015 bootloader generation names the flash areas its
    // configuration is read from; without them the connection would read
    // whatever areas the last burn connection left behind.
    if (r[16] == 2)
        FW_StoreAreaWords(r);
    // The reply carries the board type plus one, so a byte of 1 means type 0. A byte of 0 gives
    // -1, which reaches *outBoardType as 0xFF.
    const int boardType = static_cast<int>(r[2]) - 1;
    conn->boardType = boardType;
    if (outBoardType)
        *outBoardType = static_cast<unsigned char>(boardType);
    if (boardType == BOARD_TYPE_IR) {
        // Packs the low nibble of bytes 6, 5, 4 and 3 as hex digits from high to low. For example,
        // r[3]=1, r[4]=2, r[5]=3, r[6]=4 gives 0x4321.
        conn->subType = (r[6] & 0x0F) << 12 | (r[5] & 0x0F) << 8 | (r[4] & 0x0F) << 4 | (r[3] & 0x0F);
        WriteDebugLog(LOG_COM, "IRHID_GetHardwareInfo", LOG_LEVEL_DETAIL, "get subType is [0x%x]", conn->subType);
        GetFirmwareInfo(conn, r);
        if (device)
            HID_GetIRXYCount(device, conn); // a failed count does not fail the handshake
    } else if (boardType == BOARD_TYPE_CCD || boardType == BOARD_TYPE_TMCCD) {
        GetFirmwareInfo(conn, r);
    } else {
        EMCOM_SubTypeFromCode(conn, r[14]);
        GetFirmwareInfo(conn, r);
        // GetFirmwareInfo must run first, because this line replaces the r[4] value it stored with
        // reply byte 19.
        conn->firmwareType[1] = r[19];
    }
    // Updated on every decode, including for boards of the final branch.
    g_com_nLastBoardType = boardType;
}

int HID_WB_HandShake(HIDDevice *device, CONNECTINFO *conn, unsigned char *outBoardType, int reportLen)
{
    static const char *const fn = "HID_WB_HandShake";
    // Unlike HID_DecodeWBReply, this requires outBoardType to be non-null. conn is written only
    // after COM_WB_HandShake succeeds.
    if (!device || !conn || !outBoardType || !ValidLen(reportLen))
        return 1;
    unsigned char reply[HID_MAX_REPORT_LEN] = {};
    if (COM_WB_HandShake(device, reportLen, reply) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "wb handshake failed");
        return 1;
    }
    HID_DecodeWBReply(device, conn, reply, outBoardType);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "OK");
    return 0;
}

int HID_WB_SetWorkMode(HIDDevice *device, const char *path, int mode)
{
    static const char *const fn = "HID_WB_SetWorkMode";
    if (!device || !path)
        return 1;
    // The report length is chosen from the device path rather than the board type. A path
    // containing any of these three interface strings uses 64, and every other path uses 32.
    const int len = (std::strstr(path, "#vid_4623&pid_0117&mi_01") || std::strstr(path, "#vid_4623&pid_011a&mi_01") ||
                     std::strstr(path, "#vid_2757&pid_0100&mi_01"))
                        ? 64
                        : 32;
    // The mode is sent as one byte, so 0xAA fits and values above 255 wrap.
    const unsigned char t0 = static_cast<unsigned char>(mode);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "begin.");
    SleepMs(250);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "T0=%d", mode);
    if (WriteCommand(device, {0x02, 0x04, t0}, len) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write failed.");
        return 1;
    }
    const int64_t start = GetTickMs();
    // Waits up to 10 s for a reply echoing 02 04 and the mode. Failed reads and non-matching
    // reports are skipped and the wait continues. Reads are paced every 250 ms for mode 0 and
    // every 60 ms for other modes.
    while (GetElapsedMs(start) < 10000) {
        SleepMs(t0 == 0 ? 250 : 60);
        unsigned char in[HID_MAX_REPORT_LEN] = {};
        const int n = device->ReadHID(in, len);
        if (n <= 0)
            continue;
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "return (%d)-(%s).", n, HexDump(in, n));
        if (in[0] == 0x02 && in[1] == 0x04 && in[2] == t0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "end OK");
            return 0;
        }
    }
    return 1;
}

int HID_GetIRXYCount(HIDDevice *device, CONNECTINFO *conn)
{
    static const char *const fn = "HID_GetIRXYCount";
    if (!device || !conn)
        return 1;
    SleepMs(250);
    // The command is always written as 32 bytes, while the read length below follows
    // conn->boardType. There is a single read and no retry.
    if (WriteCommand(device, {0x03, 0x07}, 32) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write failed.");
        return 1;
    }
    SleepMs(25);
    unsigned char in[HID_MAX_REPORT_LEN] = {};
    const int n = device->ReadHID(in, HID_GetReportLen(conn->boardType));
    if (n <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read failed(%d).", n);
        return 1;
    }
    if (in[0] != 0x03 || in[1] != 0x07) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get data error.");
        return 1;
    }
    // Both counts are little-endian. For example, in[2]=0x40 and in[3]=0x01 give 320.
    g_com_nIRXCount = in[2] | in[3] << 8;
    g_com_nIRYCount = in[4] | in[5] << 8;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "OK(%d, %d).", g_com_nIRXCount, g_com_nIRYCount);
    return 0;
}

int HID_SendActiveHeartbeat(HIDDevice *device, const char *path, int reportLen)
{
    if (!device || !path || !ValidLen(reportLen))
        return 1;
    // Sends the same report that HID_SendHeartbeat sends with value 0. No reply is read.
    if (WriteCommand(device, {0x02, 0x03, 0x00}, reportLen) <= 0) {
        WriteDebugLog(LOG_COM, "HID_SendActiveHeartbeat", LOG_LEVEL_NOTICE, "write failed.");
        return 1;
    }
    return 0;
}

int HID_SendHeartbeat(HIDDevice *device, int value, int reportLen)
{
    if (!device || !ValidLen(reportLen))
        return 1;
    // value is truncated to one byte.
    if (WriteCommand(device, {0x02, 0x03, static_cast<unsigned char>(value)}, reportLen) <= 0) {
        WriteDebugLog(LOG_COM, "HID_SendHeartbeat", LOG_LEVEL_NOTICE, "write failed.");
        return 1;
    }
    return 0;
}

void EMHID_SendReplyHB(HIDDevice *device, int comNo, int reportLen)
{
    static const char *const fn = "EMHID_SendReplyHB";
    if (!device || !ValidLen(reportLen))
        return;
    // A fixed six-byte report, zero-padded to reportLen. The outcome is only logged, and comNo
    // appears only in the log.
    unsigned char buf[HID_MAX_REPORT_LEN] = {0x80, 0x04, 0x00, 0x7A, 0x52, 0xCE};
    const int n = device->WriteHID(buf, reportLen);
    if (n > 0)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d]SendBackIdle (%s)", comNo, HexDump(buf, 6));
    else
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "wirte (%s) failed", HexDump(buf, 6));
}

int IRHID_SwitchPenStatus(HIDDevice *device, int status, int reportLen)
{
    static const char *const fn = "IRHID_SwitchPenStatus";
    if (!device || !ValidLen(reportLen) || (status != 0 && status != 1))
        return 1;
    unsigned char buf[HID_MAX_REPORT_LEN] = {0x03, 0x0D, static_cast<unsigned char>(status)};
    if (device->WriteHID(buf, reportLen) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write irhid(%s) failed", HexDump(buf, 3));
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "write irhid(%s) OK", HexDump(buf, 3));
    SleepMs(25);
    unsigned char in[HID_MAX_REPORT_LEN] = {};
    // Any non-empty read counts as success; the content of the reply is only logged, not checked.
    if (device->ReadHID(in, reportLen) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read failed");
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get (%s) OK", HexDump(in, 5));
    SleepMs(25);
    return 0;
}

int IRMULTHID_BulkSwitchMode(HIDDevice *device, const unsigned char *mode)
{
    static const char *const fn = "IRMULTHID_BulkSwitchMode";
    if (!device || !mode)
        return 1;
    // The four mode bytes go into bytes 4 to 7 of a fixed 64-byte report.
    unsigned char buf[HID_MAX_REPORT_LEN] = {0x05, 0x06, 0x01, 0x00, mode[0], mode[1], mode[2], mode[3]};
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "write (%s)", HexDump(buf, 8));
    if (device->WriteHID(buf, 64) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write failed");
        return 1;
    }
    unsigned char in[HID_MAX_REPORT_LEN] = {};
    if (device->ReadHID(in, 64) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read failed");
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get (%s)", HexDump(in, 7));
    // Byte 1 of the reply is not checked. Byte 4 must echo mode[0], and byte 5 must be 0.
    if (in[0] != 0x05 || in[2] != 0x01 || in[3] != 0x00 || in[4] != mode[0] || in[5] != 0x00) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "response data is invalid");
        return 1;
    }
    if (mode[0] == 0) {
        // Little-endian: reply bytes 00 02 give 512.
        g_com_nBulkTransportSize = in[6] | in[7] << 8;
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "bulk transport size [%d]", g_com_nBulkTransportSize);
    }
    return 0;
}

int IRMULTHID_BulkSetIncrInfo(HIDDevice *device)
{
    static const char *const fn = "IRMULTHID_BulkSetIncrInfo";
    // Failures here return -1, where the other commands return 1. No reply is read.
    if (!device)
        return -1;
    const INCRINFO &inc = g_com_stIncrInfo;
    unsigned char buf[HID_MAX_REPORT_LEN] = {0x05, 0x07};
    for (int i = 0; i < 4; ++i)
        buf[2 + i] = static_cast<unsigned char>(inc.nGain[i]);
    for (int i = 0; i < 4; ++i) {
        // Each time is stored as 16 bits, low byte first: 0x1234 becomes 34 12 in the report.
        buf[6 + 2 * i] = static_cast<unsigned char>(inc.nTime[i] & 0xFF);
        buf[7 + 2 * i] = static_cast<unsigned char>((inc.nTime[i] >> 8) & 0xFF);
    }
    const int n = device->WriteHID(buf, 64);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "write [%d](%s)", n, HexDump(buf, 14));
    if (n <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write increment failed");
        return -1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "write increment OK");
    return 0;
}

int HID_ResetFirmware(HIDDevice *device)
{
    static const char *const fn = "HID_ResetFirmware";
    if (!device)
        return 1;
    unsigned char buf[HID_MAX_REPORT_LEN];
    // Every byte after the leading 0x04 is 0xFF, not 0.
    std::memset(buf, 0xFF, sizeof buf);
    buf[0] = 0x04;
    if (device->WriteHID(buf, 64) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write failed.");
        return 1;
    }
    SleepMs(60);
    unsigned char in[HID_MAX_REPORT_LEN] = {};
    // Any non-empty reply read 60 ms after the write counts as success; its content is only
    // logged.
    const int n = device->ReadHID(in, 64);
    if (n <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read failed.");
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "return (%d)-(%s).", n, HexDump(in, n));
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "OK");
    return 0;
}
