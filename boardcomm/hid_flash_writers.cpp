// Writers of single flash blocks and the common board-information blocks.
#include <algorithm>
#include <cstring>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/hid_commands.h"
#include "boardcomm/hid_flash_info.h"
#include "foundation/board_records.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"

namespace {

// Packs parts of a board record, hotkey layouts, calibration points, position rates and side gains
// into 60-byte blocks and sends each one with HID_FlashWrite. The single-block writers check their
// pointers, pack with the matching FlashPack function and write at the report length of the
// record's board type, turning any failed write into 1. The position-rate and side-gain writers
// always use the largest report length, and the special hotkeys use the caller's. No writer here
// sends a start or end marker or switches the work mode; that stays with the callers.
// HID_SetCommonFlashInfo chains the common blocks in a fixed order and returns the ERR_HID_ code
// of the first step that fails.
int LenOf(const BOARDINFO *info)
{
    return HID_GetReportLen(info->nBoardType);
}

bool IsEMType(int type)
{
    // These three are the types for which HID_SetCommonFlashInfo lets a failed init tag or default
    // block pass.
    return type == BOARD_TYPE_EM || type == BOARD_TYPE_EM2 || type == BOARD_TYPE_EMIR_EM;
}

} // namespace

// Kept here, beside its one reader, rather than with the composite-board
// calibration page that computes it: the page's layer is above this one.
float g_fTransforParam[8] = {};

int HID_SetFlashSubtypeInfo(HIDDevice *device, const BOARDINFO *info)
{
    if (!device || !info)
        return 1;
    unsigned char d[FLASH_DATA_LEN];
    FlashPackSubtype(*info, d);
    return HID_FlashWrite(device, FLASH_BLOCK_SUBTYPE, d, LenOf(info)) == 0 ? 0 : 1;
}

int HID_SetFlashSnInfo(HIDDevice *device, const BOARDINFO *info)
{
    if (!device || !info)
        return 1;
    unsigned char d[FLASH_DATA_LEN];
    FlashPackSn(*info, d);
    return HID_FlashWrite(device, FLASH_BLOCK_SN, d, LenOf(info)) == 0 ? 0 : 1;
}

int HID_SetFlashDefaultInfo(HIDDevice *device, const BOARDINFO *info)
{
    if (!device || !info)
        return 1;
    unsigned char d[FLASH_DATA_LEN];
    FlashPackDefaults(*info, d);
    return HID_FlashWrite(device, FLASH_BLOCK_DEFAULT, d, LenOf(info)) == 0 ? 0 : 1;
}

int HID_SetFlashPrivateInfo(HIDDevice *device, const BOARDINFO *info)
{
    if (!device || !info)
        return 1;
    unsigned char d[FLASH_DATA_LEN];
    const int len = LenOf(info);
    // A composite board writes two private blocks, aucParm and then aucParm2, through one buffer;
    // if the first is not acknowledged, the second is not sent.
    if (info->nBoardType == BOARD_TYPE_EMIR) {
        FlashPackPrivate(info->aucParm, info->nParmNum, *info, d);
        if (HID_FlashWrite(device, FLASH_BLOCK_PRIVATE_EMIR, d, len) != 0)
            return 1;
        FlashPackPrivate2(info->aucParm2, info->nParmNum2, d);
        return HID_FlashWrite(device, FLASH_BLOCK_PRIVATE2_EMIR, d, len) == 0 ? 0 : 1;
    }
    FlashPackPrivate(info->aucParm, info->nParmNum, *info, d);
    return HID_FlashWrite(device, FLASH_BLOCK_PRIVATE, d, len) == 0 ? 0 : 1;
}

int HID_SetFlashDisplayInfo(HIDDevice *device, const BOARDINFO *info)
{
    if (!device || !info)
        return 1;
    unsigned char d[FLASH_DATA_LEN];
    FlashPackDisplay(*info, d);
    return HID_FlashWrite(device, FLASH_BLOCK_DISPLAY, d, LenOf(info)) == 0 ? 0 : 1;
}

int HID_SetFlashPentrayInfo(HIDDevice *device, const BOARDINFO *info)
{
    // Boards keep no pen-tray settings yet; the step only checks its input.
    return device && info ? 0 : 1;
}

int HID_SetFlashHotkeyInfo(HIDDevice *device, const HOTKEYPOSINFO *keys, const BOARDINFO *info)
{
    static const char *const fn = "HID_SetFlashHotkeyInfo";
    if (!device || !keys || !info)
        return 1;
    const int len = LenOf(info);
    unsigned char d[FLASH_DATA_LEN];
    int written = 0;
    // The walk covers every key slot but numbers the records by written, so present slots 0 and 2
    // become records 0 and 1. Every record carries the caller's nKeyNum, not the count of present
    // slots.
    for (int i = 0; i < HOTKEYPOS_KEY_NUM; ++i) {
        // This check fails the walk when FLASH_KEY_MAX records are already written and another
        // slot is reached, and the check after the loop fails a walk that wrote exactly
        // FLASH_KEY_MAX. Success therefore needs fewer than FLASH_KEY_MAX records, though records
        // already sent stay written.
        if (written == FLASH_KEY_MAX) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get key info error.");
            return 1;
        }
        // A zero key count ends the walk at the first slot: types below BOARD_TYPE_MULTI_IR write
        // nothing and return 0, and the others write one all-zero record.
        if (keys->nKeyNum == 0) {
            if (info->nBoardType < BOARD_TYPE_MULTI_IR)
                break;
            // Frames from type 8 up expect one empty key record.
            std::memset(d, 0, sizeof d);
            if (HID_FlashWrite(device, FLASH_BLOCK_HOTKEY, d, len) != 0) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set key info[%d][%d] failed.", i, 0);
                return 1;
            }
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set key info[%d][%d][%s] OK.", i, 0, HexDump(d, 13));
            break;
        }
        // An absent slot is skipped without using up a record number.
        if (!keys->anPresent[i])
            continue;
        FlashPackKey(written, keys->anX0[i], keys->anY0[i], keys->anX1[i], keys->anY1[i], keys->aucK0[i],
                     keys->aucK1[i], keys->aucK3[i], keys->nKeyNum, d);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "X0[%d],Y0[%d],X1[%d],Y1[%d],K0[%d],K1[%d],K3[%d],keynum[%d]",
                      keys->anX0[i], keys->anY0[i], keys->anX1[i], keys->anY1[i], keys->aucK0[i], keys->aucK1[i],
                      keys->aucK3[i], keys->nKeyNum);
        if (HID_FlashWrite(device, FLASH_BLOCK_HOTKEY, d, len) != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set key info[%d][%d] failed.", i, written);
            return 1;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set key info[%d][%d][%s] OK.", i, written, HexDump(d, 13));
        ++written;
    }
    if (written < FLASH_KEY_MAX) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set key info OK.");
        return 0;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get key info error.");
    return 1;
}

int HID_SetFlashSpecialHotkeyInfo(HIDDevice *device, const BOARDINFO *info, int reportLen)
{
    static const char *const fn = "HID_SetFlashSpecialHotkeyInfo";
    if (!device || !info)
        return 1;
    // The three zones come from the L, R and B corner fields. A zone counts as present when its X0
    // or X1 is non-zero, whatever its Y values.
    const int zones[3][4] = {{info->nHotLX0, info->nHotLY0, info->nHotLX1, info->nHotLY1},
                             {info->nHotRX0, info->nHotRY0, info->nHotRX1, info->nHotRY1},
                             {info->nHotBX0, info->nHotBY0, info->nHotBX1, info->nHotBY1}};
    // The present zones are counted first so each record carries the total. With the L and B zones
    // set, present is 2, and they go out as records 0 and 1, each with count 2.
    int present = 0;
    for (const auto &z : zones)
        present += (z[0] != 0 || z[2] != 0) ? 1 : 0;
    int written = 0;
    unsigned char d[FLASH_DATA_LEN];
    for (int z = 0; z < 3; ++z) {
        if (zones[z][0] == 0 && zones[z][2] == 0)
            continue;
        // Each zone has three key bytes in aucSpecialKey, at offsets 0, 3 and 6 for zones 0, 1 and
        // 2.
        const uint8_t *k = info->aucSpecialKey + 3 * z;
        FlashPackKey(written, zones[z][0], zones[z][1], zones[z][2], zones[z][3], k[0], k[1], k[2], present, d);
        if (HID_FlashWrite(device, FLASH_BLOCK_HOTKEY, d, reportLen) != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set key[%d] info failed.", written + 1);
            return 1;
        }
        ++written;
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set key[%d] info [%s] OK.", written, HexDump(d, 13));
    }
    // With no zone set, nothing is written and 0 is returned.
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set key info OK");
    return 0;
}

int HID_SetFlashPosRateInfo(HIDDevice *device, const BOARDINFO *info)
{
    static const char *const fn = "HID_SetFlashPosRateInfo";
    if (!device || !info)
        return 1;
    float rates[8];
    std::memcpy(rates, g_fTransforParam, sizeof rates);
    for (int i = 0; i < 8; ++i)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get param[%d] is [%f]", i, static_cast<double>(rates[i]));
    unsigned char d[FLASH_DATA_LEN];
    // A composite (EMIR) board gets two blocks of four rates: group 0 with rates 0 to 3 and group
    // 1 with rates 4 to 7. Every other type gets one block with all eight.
    const int groups = info->nBoardType == BOARD_TYPE_EMIR ? 2 : 1;
    const int perGroup = 8 / groups;
    for (int g = 0; g < groups; ++g) {
        FlashPackPosRate(g, rates + g * perGroup, perGroup, d);
        const int r = HID_FlashWrite(device, FLASH_BLOCK_POSRATE, d, HID_MAX_REPORT_LEN);
        // The 250 ms pause follows every write, failed ones too, before the result is checked.
        SleepMs(250);
        if (r != 0)
            return 1;
    }
    return 0;
}

int HID_SetFlashCalibrateInfo(HIDDevice *device, int writeCount, const CALPOINT *points, int reportLen)
{
    static const char *const fn = "HID_SetFlashCalibrateInfo";
    if (!device || !points)
        return 1;
    static const char *const failures[3] = {"write first group info failed", "write second group info failed",
                                            "write third group info failed"};
    unsigned char d[FLASH_DATA_LEN];
    // The three groups go to consecutive blocks from FLASH_BLOCK_CAL0, each packed with
    // writeCount. A failed group stops the loop, and the earlier groups stay written.
    for (int g = 0; g < 3; ++g) {
        FlashPackCalGroup(g, writeCount, points, d);
        if (HID_FlashWrite(device, FLASH_BLOCK_CAL0 + g, d, reportLen) != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "%s", failures[g]);
            return 1;
        }
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "write calibrate info OK");
    return 0;
}

int HID_SetFlashIncrInfo(HIDDevice *device, const int *gains)
{
    static const char *const fn = "HID_SetFlashIncrInfo";
    // A null device gives -1, while null gains, a value FlashPackIncr rejects or an unacknowledged
    // write give 1; the block is always sent at the largest report length.
    if (!device)
        return -1;
    if (!gains)
        return 1;
    unsigned char d[FLASH_DATA_LEN];
    if (!FlashPackIncr(gains, d)) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "invalid increment value");
        return 1;
    }
    if (HID_FlashWrite(device, FLASH_BLOCK_INCR, d, HID_MAX_REPORT_LEN) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write increment failed");
        return 1;
    }
    return 0;
}

int HID_SetCommonFlashInfo(HIDDevice *device, const BOARDINFO *info)
{
    static const char *const fn = "HID_SetCommonFlashInfo";
    if (!device || !info)
        return 1;
    const int type = info->nBoardType;
    // For the EM types, a failed init tag is only logged and the burn goes on.
    if (HID_SetFlashInitInfo(device, LenOf(info)) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "flash init failed.");
        if (!IsEMType(type))
            return ERR_HID_INIT;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "hid device init OK.");
    if (HID_SetFlashSubtypeInfo(device, info) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set subtype info failed");
        return ERR_HID_SUBTYPE;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set subtype info OK.");
    // IR boards skip the serial-number block.
    if (type != BOARD_TYPE_IR) {
        if (HID_SetFlashSnInfo(device, info) != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set sn info failed");
            return ERR_HID_SN;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set sn info OK.");
    }
    // A failed default block is also passed over for the EM types, which go on to the private
    // block.
    if (HID_SetFlashDefaultInfo(device, info) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set default info failed");
        if (!IsEMType(type))
            return ERR_HID_DEFAULT;
    } else {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set default info OK.");
    }
    if (HID_SetFlashPrivateInfo(device, info) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set private info failed");
        return ERR_HID_PRIVATE;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set private info OK.");
    if (HID_SetFlashDisplayInfo(device, info) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set display info failed");
        return ERR_HID_DISPLAY;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set display info OK.");
    // EM and EM2 stop after the display block, while EMIR_EM, although an EM type above, goes on
    // to the pen-tray step.
    if (type == BOARD_TYPE_EM || type == BOARD_TYPE_EM2)
        return OK_HID_FLASH;
    if (HID_SetFlashPentrayInfo(device, info) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set pentray info failed.");
        return ERR_HID_PENTRAY;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set pentray info OK.");
    return OK_HID_FLASH;
}
