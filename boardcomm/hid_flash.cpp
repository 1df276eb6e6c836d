/*
 * Reads and writes the board's flash one block per HID report, and switches the work mode after
 * calibration is saved. A write sends 0x02 0xF0, the block and a zero, followed by the data, then
 * polls every 60 ms for up to 10 s for an acknowledgement that echoes the block. A read sends 0x02
 * 0xF2 and the block, then takes a single reply 60 ms later. The init-tag, start and end helpers
 * are thin wrappers over the write, and the flash state is judged from the first bytes of the init
 * block.
 */
#include "boardcomm/hid_flash.h"

#include <cstring>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/hid_commands.h"
#include "boardcomm/pool_slot.h"
#include "foundation/board_records.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "touch/irengine/bulk_buffer.h"

namespace {

constexpr int kAckTimeoutMs = 10000;
constexpr int kHeaderLen = 4;

// A report must hold the four header bytes; nothing longer than the transport's.
bool ValidReportLen(int len)
{
    return len > kHeaderLen && len <= HID_MAX_REPORT_LEN;
}

} // namespace

int HID_FlashWrite(HIDDevice *device, int block, const unsigned char *data, int reportLen)
{
    static const char *const fn = "HID_FlashWrite";
    // The block must fit the single header byte, so the range is 0 to 255; anything out of range,
    // null or too short returns 1 without any I/O.
    if (!device || !data || !ValidReportLen(reportLen) || block < 0 || block > 0xFF)
        return 1;
    unsigned char out[HID_MAX_REPORT_LEN] = {};
    out[0] = 0x02;
    out[1] = 0xF0;
    out[2] = static_cast<unsigned char>(block);
    out[3] = 0x00;
    // Only the bytes inside the report go out.
    std::memcpy(out + kHeaderLen, data, FLASH_DATA_LEN);
    if (device->WriteHID(out, reportLen) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write failed.");
        return 1;
    }
    if (DebugLogWanted(LOG_COM, LOG_LEVEL_TRACE))
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "write [%d](%s)", reportLen, HexDump(out, reportLen));
    const int64_t start = GetTickMs();
    // Replies that do not match are ignored and polling goes on, so a late acknowledgement still
    // counts. Up to about 166 reads of 60 ms fit the 10 s limit.
    while (GetElapsedMs(start) <= kAckTimeoutMs) {
        SleepMs(60);
        unsigned char in[HID_MAX_REPORT_LEN] = {};
        const int n = device->ReadHID(in, reportLen);
        if (n <= 0)
            continue;
        if (DebugLogWanted(LOG_COM, LOG_LEVEL_TRACE))
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "return [%d](%s)", n, HexDump(in, n));
        // The acknowledgement must carry 0xF1, the same block byte and zeros in bytes 3 and 4.
        if (in[0] == 0x02 && in[1] == 0xF1 && in[2] == out[2] && in[3] == 0x00 && in[4] == 0x00)
            return 0;
    }
    return 1;
}

int HID_FlashRead(HIDDevice *device, int block, unsigned char *out, int reportLen)
{
    static const char *const fn = "HID_FlashRead";
    if (!device || !out || !ValidReportLen(reportLen) || block < 0 || block > 0xFF)
        return 1;
    unsigned char req[HID_MAX_REPORT_LEN] = {0x02, 0xF2, static_cast<unsigned char>(block), 0x00};
    if (device->WriteHID(req, reportLen) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write failed.");
        return 1;
    }
    if (DebugLogWanted(LOG_COM, LOG_LEVEL_TRACE))
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "write [%d](%s)", reportLen, HexDump(req, reportLen));
    // There is no retry here: one empty or failed read returns 1.
    SleepMs(60);
    unsigned char in[HID_MAX_REPORT_LEN] = {};
    const int n = device->ReadHID(in, reportLen);
    if (n <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read failed.");
        return 1;
    }
    if (DebugLogWanted(LOG_COM, LOG_LEVEL_TRACE))
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "read [%d](%s)", n, HexDump(in, n));
    if (in[0] == 0x02 && in[1] == 0xF3 && in[2] == req[2] && in[3] == 0x00) {
        // The data run from byte 5 to the end of the (zero-filled) 64-byte
        // reply: 59 bytes of a 64-byte report, 27 of a 32-byte one.
        std::memset(out, 0, FLASH_DATA_LEN);
        std::memcpy(out, in + 5, HID_MAX_REPORT_LEN - 5);
        // The last byte is forced to zero, so the block can be read as a terminated string.
        out[FLASH_DATA_LEN - 1] = 0;
        return 0;
    }
    // A reply with 0xFF in byte 1 is reported as the old protocol, separately from an ordinary
    // failure, so callers can tell the two apart.
    if (in[1] == 0xFF) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_PROTOCOL, "get hid old protocol");
        return FLASH_READ_OLD_PROTOCOL;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get data error");
    return 1;
}

int HID_GetFlashState(HIDDevice *device, int reportLen)
{
    unsigned char d[FLASH_DATA_LEN];
    const int r = HID_FlashRead(device, FLASH_BLOCK_INIT, d, reportLen);
    if (r != 0)
        return r == FLASH_READ_OLD_PROTOCOL ? FLASH_STATE_OLD_PROTOCOL : FLASH_STATE_FAILED;
    // Only the first FLASH_INIT_TAG_LEN bytes are compared; a failed read is never taken as not
    // initialised.
    if (std::memcmp(d, FLASH_INIT_TAG, FLASH_INIT_TAG_LEN) == 0)
        return FLASH_STATE_INIT;
    WriteDebugLog(LOG_COM, "HID_GetFlashState", LOG_LEVEL_PROTOCOL, "can't find (PZNHID) flag.");
    return FLASH_STATE_NOT_INIT;
}

int HID_SetFlashInitInfo(HIDDevice *device, int reportLen)
{
    // The tag goes at the start of a zero-filled block, so every byte after it reads back as zero.
    unsigned char d[FLASH_DATA_LEN] = {};
    std::memcpy(d, FLASH_INIT_TAG, FLASH_INIT_TAG_LEN);
    return HID_FlashWrite(device, FLASH_BLOCK_INIT, d, reportLen);
}

int HID_FlashStartOrEnd(HIDDevice *device, int block, int reportLen)
{
    // Any block other than the start or end marker returns 1 without writing; the markers
    // themselves are written as all-zero data.
    if (block != FLASH_BLOCK_START && block != FLASH_BLOCK_END)
        return 1;
    const unsigned char d[FLASH_DATA_LEN] = {};
    return HID_FlashWrite(device, block, d, reportLen);
}

int HID_ChangeToDriverModeAfterSavingCaliInfo(HIDDevice *device, const char *path, int boardType, int seq)
{
    static const char *const fn = "HID_ChangeToDriverModeAfterSavingCaliInfo";
    if (!device || !path)
        return 1;
    // CCD boards get no mode command and count as a success.
    if (boardType == BOARD_TYPE_CCD)
        return 0;
    const CONNECTINFO *rec = PoolSlotRecord(seq);
    // When the pool slot's record asks for raw-data mode, that mode is restored and, on success,
    // the slot's bulk buffer status is reset to 0. Without a record, the driver mode is chosen by
    // board class below.
    if (rec && rec->nBulkFlag == HID_WORKMODE_RAW_DATA) {
        const int r = HID_WB_SetWorkMode(device, path, HID_WORKMODE_RAW_DATA);
        SleepMs(10);
        if (r != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set work mode to driver (%d) failed.", HID_WORKMODE_RAW_DATA);
            return 1;
        }
        SleepMs(10);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set work mode to driver (%d) OK.", HID_WORKMODE_RAW_DATA);
        g_cBulkBuffer[seq].SetStatus(0);
        return 0;
    }
    // The EM-family classes take the EM driver mode; every other class takes the plain driver
    // mode.
    const int mode = (boardType == BOARD_TYPE_EM || boardType == BOARD_TYPE_EMIR || boardType == BOARD_TYPE_EM2 ||
                      boardType == BOARD_TYPE_EMIR_EM)
                         ? HID_WORKMODE_EM_DRIVER
                         : HID_WORKMODE_DRIVER;
    if (HID_WB_SetWorkMode(device, path, mode) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set work mode to driver (%d) failed.", mode);
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set work mode to driver (%d) OK.", mode);
    return 0;
}
