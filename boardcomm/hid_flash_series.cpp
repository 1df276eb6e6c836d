// Flash write series around one block: configuration mode, start marker,
// the block, end marker, back to driver mode.
#include <cstring>
#include <functional>

#include "boardcomm/device_requests.h"
#include "boardcomm/hid_commands.h"
#include "boardcomm/hid_flash_info.h"
#include "boardcomm/pool_slot.h"
#include "foundation/board_records.h"
#include "foundation/debug_log.h"

namespace {

// Runs flash write series for one board: switch to configuration mode, send the start marker,
// write the block, send the end marker, return to driver mode. The board is found by its pool
// slot. TargetOf copies the slot record's device path and board type, and every step's report
// length follows from that type. RunSeries performs the steps around a callback that writes the
// block; the public writers pack their block first and map the SeriesResult to their own return
// codes. HID_WriteBackCal and HID_SetIncrInfoToFlash run the steps inline: the first skips the
// opening steps for CCD boards, the second ends in raw data mode instead of driver mode.
struct SlotTarget {
    char path[CONNECT_DEVICE_NAME_LEN] = {};
    int boardType = -1;
};

// The device path and board type of the board in pool slot seq.
bool TargetOf(int seq, SlotTarget *out)
{
    const CONNECTINFO *rec = PoolSlotRecord(seq);
    // An empty slot makes each public writer here that takes a slot return -1 before touching the
    // device.
    if (!rec)
        return false;
    std::memcpy(out->path, rec->sDeviceName, sizeof out->path);
    // Forcing the last byte to 0 keeps the copy terminated; a device name filling the whole buffer
    // loses its last character.
    out->path[sizeof out->path - 1] = 0;
    out->boardType = rec->boardType;
    return true;
}

// A block failure is kept apart from a failed mode or marker step because HID_SetAutoCalibrateInfo
// answers the two differently, with -1 and 1.
enum SeriesResult { SERIES_OK = 0, SERIES_FAILED = 1, SERIES_BLOCK_FAILED = 2 };

// Runs one write series; writeBlocks returns 0 when its blocks were
// acknowledged. A failure after the start marker leaves the board in
// configuration mode, as the firmware expects the series to be repeated.
SeriesResult RunSeries(const char *fn, HIDDevice *device, int seq, const SlotTarget &t,
                       const std::function<int()> &writeBlocks, const char *blockOk, const char *blockFailed)
{
    if (HID_WB_SetWorkMode(device, t.path, HID_WORKMODE_CONFIG) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set work mode to config (%d) failed.", HID_WORKMODE_CONFIG);
        HID_ChangeToDriverModeAfterSavingCaliInfo(device, t.path, t.boardType, seq);
        // Nothing was written, whatever the return to driver mode did.
        return SERIES_FAILED;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set work mode to config (%d) OK.", HID_WORKMODE_CONFIG);
    const int len = HID_GetReportLen(t.boardType);
    // The markers use the board type's report length, the same one the callers compute for their
    // block writes.
    if (HID_FlashStartOrEnd(device, FLASH_BLOCK_START, len) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "can not start flash to write.");
        return SERIES_FAILED;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "hid device start writing OK.");
    if (writeBlocks() != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "%s", blockFailed);
        return SERIES_BLOCK_FAILED;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "%s", blockOk);
    if (HID_FlashStartOrEnd(device, FLASH_BLOCK_END, len) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "Can't end flash writing.");
        return SERIES_FAILED;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "hid device end writing OK.");
    // Driver mode is restored only after the end marker is acknowledged, and its result is not
    // checked, so SERIES_OK means the block and both markers were acknowledged.
    HID_ChangeToDriverModeAfterSavingCaliInfo(device, t.path, t.boardType, seq);
    return SERIES_OK;
}

} // namespace

int HID_SetAutoCalibrateInfo(const AUTOCALIPARAM *param, HIDDevice *device, int seq)
{
    static const char *const fn = "HID_SetAutoCalibrateInfo";
    SlotTarget t;
    if (!param || !device || !TargetOf(seq, &t))
        return -1;
    unsigned char d[FLASH_DATA_LEN];
    FlashPackAutoCali(*param, d);
    const int len = HID_GetReportLen(t.boardType);
    const SeriesResult r = RunSeries(
        fn, device, seq, t, [&] { return HID_FlashWrite(device, FLASH_BLOCK_AUTOCALI, d, len); },
        "set auto calibrate params to flash success", "set auto calibrate params to flash failed");
    // Bad arguments, an empty slot and an unacknowledged block give -1; a failed mode switch or
    // marker gives 1.
    if (r == SERIES_BLOCK_FAILED)
        return -1;
    if (r != SERIES_OK)
        return 1;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "save auto calibrate info OK");
    return 0;
}

int HID_WriteFlashSleepInterval(HIDDevice *device, int seq, const SLEEPINTERVAL *interval)
{
    static const char *const fn = "HID_WriteFlashSleepInterval";
    SlotTarget t;
    if (!device || !interval || !TargetOf(seq, &t))
        return -1;
    // The values are copied once, so the packed block and the global updated below come from the
    // same snapshot.
    const SLEEPINTERVAL values = *interval;
    unsigned char d[FLASH_DATA_LEN];
    FlashPackSleep(values, d);
    const int len = HID_GetReportLen(t.boardType);
    const SeriesResult r = RunSeries(
        fn, device, seq, t,
        [&] {
            const int w = HID_FlashWrite(device, FLASH_BLOCK_SLEEP, d, len);
            // g_com_stSleepInterval takes the new values as soon as the block is acknowledged,
            // before the end marker. A failed end marker then returns -1 with the global already
            // changed.
            if (w == 0)
                g_com_stSleepInterval = values;
            return w;
        },
        "set sleep time params to flash success", "set sleep time params to flash failed");
    // Every failure of the series, whether block, marker or mode switch, gives -1 here, the same
    // as bad arguments.
    if (r != SERIES_OK)
        return -1;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "save sleep time parms OK");
    return 0;
}

int HID_WriteFlashCapLMD(HIDDevice *device, int seq, int command, int value)
{
    static const char *const fn = "HID_WriteFlashCapLMD";
    if (!device)
        return -1;
    // The command is checked before the slot, so a bad command returns -1 and logs even when the
    // slot is empty.
    if (command != 1 && command != 2 && command != 3) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "invalid cmd");
        return -1;
    }
    SlotTarget t;
    if (!TargetOf(seq, &t))
        return -1;
    unsigned char d[FLASH_DATA_LEN];
    FlashPackCapLMD(command, value, d);
    const int len = HID_GetReportLen(t.boardType);
    if (command != 2) {
        // Apply and restore take effect at once, outside a series.
        if (HID_FlashWrite(device, FLASH_BLOCK_CAPLMD, d, len) != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write cap lmd(%d) failed", command);
            return 1;
        }
        return 0;
    }
    // The global takes the value before the series runs, so it changes even when the save then
    // fails.
    g_com_nCapLMD = value;
    const SeriesResult r = RunSeries(
        fn, device, seq, t, [&] { return HID_FlashWrite(device, FLASH_BLOCK_CAPLMD, d, len); },
        "set cap lmd info to flash success", "set cap lmd info to flash failed");
    if (r != SERIES_OK)
        return 1;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "save cap lmd info OK");
    return 0;
}

int HID_WriteBackCal(HIDDevice *device, int seq, int writeCount, int pointCount, const CALPOINT *points)
{
    static const char *const fn = "HID_WriteBackCal";
    SlotTarget t;
    // pointCount must equal CAL_POINT_COUNT exactly; any other count is refused without touching
    // the board.
    if (!device || !points || pointCount != CAL_POINT_COUNT || !TargetOf(seq, &t)) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "Invalid input parameter");
        return -1;
    }
    const int len = HID_GetReportLen(t.boardType);
    // CCD boards skip the configuration mode and the start marker. They still get the calibration
    // groups, the end marker and the return to driver mode.
    const bool framed = t.boardType != BOARD_TYPE_CCD;
    if (framed) {
        if (HID_WB_SetWorkMode(device, t.path, HID_WORKMODE_CONFIG) != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set work mode to config (%d) failed.", HID_WORKMODE_CONFIG);
            HID_ChangeToDriverModeAfterSavingCaliInfo(device, t.path, t.boardType, seq);
            return 1;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set work mode to config (%d) OK.", HID_WORKMODE_CONFIG);
        if (HID_FlashStartOrEnd(device, FLASH_BLOCK_START, len) != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "can not start flash to write.");
            return 1;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "hid device start writing OK.");
    }
    // A failure from here on returns 1 without the return to driver mode, so a framed board is
    // left in configuration mode.
    if (HID_SetFlashCalibrateInfo(device, writeCount, points, len) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set calibrate info to flash failed");
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set calibrate info to flash success");
    if (HID_FlashStartOrEnd(device, FLASH_BLOCK_END, len) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "Can't end flash writing.");
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "hid device end writing OK.");
    HID_ChangeToDriverModeAfterSavingCaliInfo(device, t.path, t.boardType, seq);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "save calibrate info OK");
    return 0;
}

int HID_SetIncrInfoToFlash(HIDDevice *device, const char *path)
{
    static const char *const fn = "HID_SetIncrInfoToFlash";
    if (!device || !path)
        return -1;
    // Works on the given path rather than a pool slot, always at the largest report length; a
    // failed switch to configuration mode returns -1 with nothing sent.
    if (HID_WB_SetWorkMode(device, path, HID_WORKMODE_CONFIG) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set work mode (%d) failed.", HID_WORKMODE_CONFIG);
        return -1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set work mode (%d) OK.", HID_WORKMODE_CONFIG);
    // The series runs to its end so the frame is back in raw data mode, but
    // a step that failed makes the whole write fail.
    bool failed = false;
    if (HID_FlashStartOrEnd(device, FLASH_BLOCK_START, HID_MAX_REPORT_LEN) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "can not start flash to write.");
        failed = true;
    } else {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "hid device start write OK.");
    }
    int gains[4];
    // The gains come from g_com_stIncrInfo as it stands at the call. A value that FlashPackIncr
    // rejects fails this step without a write.
    std::memcpy(gains, g_com_stIncrInfo.nGain, sizeof gains);
    if (HID_SetFlashIncrInfo(device, gains) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write sidegain failed");
        failed = true;
    } else {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "write sidegain OK");
    }
    if (HID_FlashStartOrEnd(device, FLASH_BLOCK_END, HID_MAX_REPORT_LEN) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "hid device end failed.");
        failed = true;
    } else {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "hid device end OK.");
    }
    // This switch is the one step whose failure returns at once, and it gives -1 even when every
    // earlier step succeeded.
    if (HID_WB_SetWorkMode(device, path, HID_WORKMODE_RAW_DATA) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set work mode (%d) failed", HID_WORKMODE_RAW_DATA);
        return -1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set work mode to test OK");
    return failed ? -1 : 0;
}
