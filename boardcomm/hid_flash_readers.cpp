// Readers of the flash blocks: the board information, hotkeys, calibration,
// side gains and the factory blocks.
#include <algorithm>
#include <cstring>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/hid_commands.h"
#include "boardcomm/hid_flash_info.h"
#include "foundation/board_records.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"

// Reads flash blocks back from a HID board into caller records and shared globals.
// HID_GetFlashInfo walks the blocks in a fixed order (subtype, serial number, defaults, private
// parameters, hotkeys, display, pen tray, then the model-only blocks) and stops with 1 at the
// first failed read, so a failure leaves the BOARDINFO partly filled. Most reads go through
// HID_FlashRead. The hotkey block is requested and matched here instead. The side-gain,
// firmware-name and tube-gain readers use the largest report length whatever the board type.
// g_com_nCapLMD holds the capacitive board's LMD as last read from its private block or last saved
// by HID_WriteFlashCapLMD with command 2.
int g_com_nCapLMD = 0;

namespace {

// How long the hotkey read looks for its reply among the reports a running
// board keeps sending (touches, heartbeats).
constexpr int kHotkeyReplyMs = 1000;
// The search ends at whichever limit comes first: 20 reads, or 1000 ms counted from after the 60
// ms pause that follows the request.
constexpr int kHotkeyReplyReads = 20;

} // namespace

int HID_GetFlashHotkeyInfo(HIDDevice *device, HOTKEYPOSINFO *keys, int reportLen)
{
    static const char *const fn = "HID_GetFlashHotkeyInfo";
    // reportLen must exceed 16 because the key count is taken from byte 16 of the reply, and it
    // may not exceed the size of the request and reply buffers.
    if (!device || !keys || reportLen <= 16 || reportLen > HID_MAX_REPORT_LEN)
        return 1;
    // The request is 02 F2, the hotkey block and 00, zero-padded to reportLen; the matching reply
    // echoes the same block with F3 in place of F2.
    unsigned char req[HID_MAX_REPORT_LEN] = {0x02, 0xF2, FLASH_BLOCK_HOTKEY, 0x00};
    if (device->WriteHID(req, reportLen) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write(%s) failed.", HexDump(req, 4));
        return 1;
    }
    if (DebugLogWanted(LOG_COM, LOG_LEVEL_TRACE))
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "write [%d](%s) OK.", reportLen, HexDump(req, 4));
    SleepMs(60);
    // Only the reply to this request is taken: a touch or heartbeat report
    // read instead would become the hotkey layout.
    const int64_t start = GetTickMs();
    for (int reads = 0; reads < kHotkeyReplyReads && GetElapsedMs(start) <= kHotkeyReplyMs; ++reads) {
        unsigned char in[HID_MAX_REPORT_LEN] = {};
        const int n = device->ReadHID(in, reportLen);
        // A read that returns nothing ends the search at once with 1; only well-formed reports
        // from other traffic are skipped.
        if (n <= 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read data failed.");
            return 1;
        }
        if (!(in[0] == 0x02 && in[1] == 0xF3 && in[2] == FLASH_BLOCK_HOTKEY && in[3] == 0x00)) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "skip [%d](%s)", n, HexDump(in, 8));
            continue;
        }
        if (DebugLogWanted(LOG_COM, LOG_LEVEL_TRACE))
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "read data [%d](%s) OK.", n, HexDump(in, n));
        // Only entry 0 of each array is filled. Byte 4 is the present flag, bytes 5 to 12 hold X0,
        // Y0, X1 and Y1 as 16-bit values, bytes 13 to 15 the three key codes and byte 16 the key
        // count; the rest of keys stays as it was.
        keys->anPresent[0] = in[4];
        keys->anX0[0] = FlashGet16(in, 5);
        keys->anY0[0] = FlashGet16(in, 7);
        keys->anX1[0] = FlashGet16(in, 9);
        keys->anY1[0] = FlashGet16(in, 11);
        keys->aucK0[0] = in[13];
        keys->aucK1[0] = in[14];
        keys->aucK3[0] = in[15];
        // A stored count above HOTKEYPOS_KEY_NUM is cut to it, so nKeyNum never exceeds the number
        // of key slots the writer walks.
        keys->nKeyNum = std::min<int>(in[16], HOTKEYPOS_KEY_NUM);
        return 0;
    }
    // Twenty skipped reports or the time limit end here with 1, and keys is left unchanged.
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read data failed.");
    return 1;
}

namespace {

// The private parameters: the EM half's block on a composite board, else the
// board's own block, whose count says how many of them the model uses.
int ReadPrivateParams(HIDDevice *device, BOARDINFO *info, int len)
{
    static const char *const fn = "HID_GetFlashInfo";
    const int type = info->nBoardType;
    unsigned char d[FLASH_DATA_LEN];
    // A composite (EMIR) board reads only its second private block, into aucParm2, and leaves
    // aucParm alone; its counts 15 and 3 are fixed, not read from flash.
    if (type == BOARD_TYPE_EMIR) {
        if (HID_FlashRead(device, FLASH_BLOCK_PRIVATE2_EMIR, d, len) != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read emir em private parameters failed.");
            return 1;
        }
        std::memcpy(info->aucParm2, d, FLASH_PRIVATE_READ);
        info->nParmNum = 15;
        info->nParmNum2 = 3;
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read emir em private parameters success.");
    } else {
        if (HID_FlashRead(device, FLASH_BLOCK_PRIVATE, d, len) != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read private parameters failed.");
            return 1;
        }
        std::memcpy(info->aucParm, d, FLASH_PRIVATE_READ);
        // The stored count sizes what callers take from aucParm: no more than
        // the bytes read.
        const int stored = std::min<int>(d[26], FLASH_PRIVATE_READ);
        // Bytes 31 to 35 hold the gesture switch and the 16-bit start and end Y, read for every
        // type except EMIR.
        info->nSupportGes = d[31];
        info->nGesStartY = FlashGet16(d, 32);
        info->nGesEndY = FlashGet16(d, 34);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  supportGes:%d, GesStartY:%d, GesEndY:%d", info->nSupportGes,
                      info->nGesStartY, info->nGesEndY);
        // Fixed models take a fixed count, while the multi-point frame and the capacitive board
        // take the stored count. For example, a stored byte 26 of 12 gives nParmNum 12 when
        // FLASH_PRIVATE_READ is at least 12. Any other type gets 0.
        switch (type) {
        case BOARD_TYPE_IR: info->nParmNum = 15; break;
        case BOARD_TYPE_EM: info->nParmNum = 3; break;
        case 3: info->nParmNum = 7; break;
        case BOARD_TYPE_MULTI_IR: info->nParmNum = stored; break;
        case BOARD_TYPE_CAPACITIVE:
            info->nParmNum = stored;
            // The capacitive board's LMD is the second private byte, so every full read of such a
            // board refreshes the global.
            g_com_nCapLMD = info->aucParm[1];
            break;
        default: info->nParmNum = 0; break;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read private parameters OK.");
    }

    return 0;
}

// The blocks only some models have: the composite board's position rates,
// the bulk design's gains and the multi-point frames' sleep times. A frame
// without sleep times is still read.
int ReadModelBlocks(HIDDevice *device, int type, int len)
{
    static const char *const fn = "HID_GetFlashInfo";
    unsigned char d[FLASH_DATA_LEN];
    // Both composite types read eight EM-to-IR rates into g_afEM2IRPosRate; a failed read fails
    // the whole HID_GetFlashInfo.
    if (type == BOARD_TYPE_EMIR || type == BOARD_TYPE_EMIR_IR) {
        if (HID_FlashRead(device, FLASH_BLOCK_POSRATE, d, len) != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read emir pos rate failed.");
            return 1;
        }
        FlashUnpackPosRate(d, g_afEM2IRPosRate);
        for (int i = 0; i < 8; ++i)
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "em2ir rate[%d] [%f]", i,
                          static_cast<double>(g_afEM2IRPosRate[i]));
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read emir pos rate OK.");
    }

    // Only the bulk frame reads its side gains here, into g_com_stIncrInfo; a failed read returns
    // 1.
    if (type == BOARD_TYPE_MULTI_IR_BULK) {
        if (HID_FlashRead(device, FLASH_BLOCK_INCR, d, len) != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read increment failed");
            return 1;
        }
        FlashUnpackIncr(d, g_com_stIncrInfo.nGain);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read increment OK");
    }
    if (type != BOARD_TYPE_MULTI_IR && type != BOARD_TYPE_MULTI_IR_BULK)
        return 0;

    if (HID_FlashRead(device, FLASH_BLOCK_SLEEP, d, len) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read sleep time parms failed");
        // A failed sleep-time read returns 0 and leaves g_com_stSleepInterval as it was.
        return 0;
    }
    FlashUnpackSleep(d, &g_com_stSleepInterval);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read sleep time parms OK, Parms:(%d, %d, %d)",
                  g_com_stSleepInterval.nInterval[0], g_com_stSleepInterval.nInterval[1],
                  g_com_stSleepInterval.nInterval[2]);
    return 0;
}

} // namespace

int HID_GetFlashInfo(HIDDevice *device, BOARDINFO *info, HOTKEYPOSINFO *keys)
{
    static const char *const fn = "HID_GetFlashInfo";
    // keys is required even for the TMCCD2 type, which never reaches the hotkey read.
    if (!device || !info || !keys)
        return 1;
    const int type = info->nBoardType;
    // Every block read uses the report length of the record's type, so nBoardType must be set
    // before the call.
    const int len = HID_GetReportLen(type);
    unsigned char d[FLASH_DATA_LEN];

    if (HID_FlashRead(device, FLASH_BLOCK_SUBTYPE, d, len) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read subtype failed.");
        return 1;
    }
    FlashUnpackSubtype(d, info);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read subtype(%.20s), bom(%.18s) OK.", info->acSubType, info->acBomNo);

    if (HID_FlashRead(device, FLASH_BLOCK_SN, d, len) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read sn failed.");
        return 1;
    }
    FlashUnpackSn(d, info);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read sn(%.30s) OK.", info->acSerialNum);

    if (HID_FlashRead(device, FLASH_BLOCK_DEFAULT, d, len) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read default parameters failed.");
        return 1;
    }
    FlashUnpackDefaults(d, info);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read default parameters OK.");
    // TMCCD2 boards stop after the three common blocks with 0; their private, hotkey, display and
    // model blocks are not read.
    if (type == BOARD_TYPE_TMCCD2) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "finished");
        return 0;
    }

    if (ReadPrivateParams(device, info, len) != 0)
        return 1;

    if (HID_GetFlashHotkeyInfo(device, keys, len) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get hotkey info failed.");
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get hotkey info OK.");

    if (HID_FlashRead(device, FLASH_BLOCK_DISPLAY, d, len) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read display failed.");
        return 1;
    }
    FlashUnpackDisplay(d, info);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read display OK.");

    // The pen-tray block is read but not unpacked; only a failed read changes the result.
    if (HID_FlashRead(device, FLASH_BLOCK_PENTRAY, d, len) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read pentray failed.");
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read pentray OK.");

    return ReadModelBlocks(device, type, len);
}

int HID_SetConnCaliInfo(HIDDevice *device, CONNECTINFO *conn, CALPOINT *points)
{
    static const char *const fn = "HID_SetConnCaliInfo";
    if (!device || !conn || !points)
        return 1;
    const int len = HID_GetReportLen(conn->boardType);
    static const char *const ok[3] = {"read first group success", "read second group success",
                                      "read third group success"};
    unsigned char d[FLASH_DATA_LEN];
    // The groups are collected in a local array and copied to points only after all three reads
    // succeed, so a failed read leaves points and conn->FlashUsedTimes untouched. points must hold
    // CAL_POINT_COUNT entries.
    CALPOINT read[CAL_POINT_COUNT] = {};
    int writeCount = 0;
    for (int g = 0; g < 3; ++g) {
        const int r = HID_FlashRead(device, FLASH_BLOCK_CAL0 + g, d, len);
        if (r != 0) {
            // An old-protocol board is only logged differently; it still returns 1.
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE,
                          r == FLASH_READ_OLD_PROTOCOL ? "don't support calibrate info"
                                                       : "read calibrate info failed.");
            return 1;
        }
        // The write count stored with the calibration comes from byte 0 of the first group only.
        if (g == 0)
            writeCount = d[0];
        FlashUnpackCalGroup(g, d, read);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "%s", ok[g]);
    }
    conn->FlashUsedTimes = writeCount;
    std::memcpy(points, read, sizeof read);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read calibate info OK");
    return 0;
}

int HID_GetIncrInfoFromFlash(HIDDevice *device)
{
    static const char *const fn = "HID_GetIncrInfoFromFlash";
    if (!device)
        return -1;
    unsigned char d[FLASH_DATA_LEN];
    // A failed read returns -1 before unpacking, so g_com_stIncrInfo keeps its previous gains.
    if (HID_FlashRead(device, FLASH_BLOCK_INCR, d, HID_MAX_REPORT_LEN) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read increment failed");
        return -1;
    }
    FlashUnpackIncr(d, g_com_stIncrInfo.nGain);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read increment OK");
    return 0;
}

int HID_GetFlashFirmwareNameInfo(HIDDevice *device, char *out)
{
    static const char *const fn = "HID_GetFlashFirmwareNameInfo";
    if (!device || !out)
        return -1;
    unsigned char d[FLASH_DATA_LEN];
    if (HID_FlashRead(device, FLASH_BLOCK_FWNAME, d, HID_MAX_REPORT_LEN) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read firmware name info failed");
        return 1;
    }
    // Fifteen bytes are copied and byte 15 is forced to 0, so a name filling all fifteen bytes
    // still ends; out needs 16 bytes.
    std::memcpy(out, d, 15);
    out[15] = 0;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get firmware name info(%s) OK", out);
    return 0;
}

int HID_GetFlashTubDevGainInfo(HIDDevice *device, float *gains)
{
    static const char *const fn = "HID_GetFlashTubDevGainInfo";
    // A null device gives -1, but a null gains array gives 1, the same as a failed read.
    if (!device)
        return -1;
    if (!gains)
        return 1;
    unsigned char d[FLASH_DATA_LEN];
    if (HID_FlashRead(device, FLASH_BLOCK_TUBEGAIN, d, HID_MAX_REPORT_LEN) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read tube gain info failed");
        return 1;
    }
    FlashUnpackTubeGain(d, gains);
    return 0;
}
