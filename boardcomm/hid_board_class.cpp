/*
 * Fills the per-connection records for HID boards from the board type and sub-type alone.
 * HID_SetHotkeyInfo and HID_SetFREQInfo switch on boardType and pass the record to an IR, EM or
 * TMCCD helper. The EM helpers take their values from the EM default getters. The IR and TMCCD
 * helpers clear the strip geometry and then fill the leading hotkey fields from fixed tables.
 * HID_SetHardwareInfo sets the IR calibration flag and family parameter, then rewrites the serial
 * number with a hex sub-type prefix.
 */
#include "boardcomm/hid_board_class.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "boardcomm/em_board.h"
#include "boardcomm/hid_commands.h"
#include "foundation/debug_log.h"

namespace {

// Fields 11 to 25 of the record: strip rectangles and offsets.
void ClearStripGeometry(HOTKEYINFO *h)
{
    h->LeftRect = {};
    h->RightRect = {};
    h->LevelRect = {};
    h->LeftOff = 0;
    h->RightOff = 0;
    h->LevelOff = 0;
}

// Fills the leading hotkey fields in argument order. nKeyType is set to 0 for every caller, so the
// tables below carry only the other nine values.
void SetLeading(HOTKEYINFO *h, int expressKey, int checkKey, int keyNum, int left, int right, int level, int height,
                int width, int interval)
{
    h->expressKey = expressKey;
    h->CheckKey = checkKey;
    h->nKeyType = 0;
    h->nKeyNum = keyNum;
    h->nHasLeftKey = left;
    h->nHasRightKey = right;
    h->nHasLevelKey = level;
    h->nHeight = height;
    h->nWidth = width;
    h->nInterval = interval;
}

// These sub-types match the non-default cases of the switch in IRHID_SetHotkeyInfo, so
// calibrateFlag and nFamilyParam follow the same boards that get a hotkey table.
bool HasIRHotkeyStrip(int subType)
{
    return subType == 0x3175 || (subType >= 0x3282 && subType <= 0x3285) || (subType >= 0x3296 && subType <= 0x3299);
}

} // namespace

void IRHID_SetHotkeyInfo(CONNECTINFO *conn, HOTKEYINFO *h)
{
    // The zero check on g_com_nIRYCount guards the division below. On this early return the record
    // is left untouched, geometry included.
    if (!conn || !h || g_com_nIRYCount == 0)
        return;
    WriteDebugLog(LOG_COM, "IRHID_SetHotkeyInfo", LOG_LEVEL_DETAIL, "get subType is [0x%x]", conn->subType);
    // Scaled heights follow the X/Y count ratio, truncated toward zero. With counts 16 and 9, r is
    // about 1.78, so r82 is 145 and r7 is 12.
    const double r = static_cast<double>(g_com_nIRXCount) / static_cast<double>(g_com_nIRYCount);
    const int r82 = static_cast<int>(r * 82);
    const int r7 = static_cast<int>(r * 7);
    ClearStripGeometry(h);
    switch (conn->subType) {
    case 0x3175: SetLeading(h, 104, 1, 13, 13, 13, 11, r82, 67, 0); break;
    case 0x3282: SetLeading(h, 2, 1, 12, 12, 12, 0, r82, 67, 0); break;
    case 0x3283: SetLeading(h, 6, 1, 15, 15, 15, 0, r7, 7, 0); break;
    case 0x3284: SetLeading(h, 4, 1, 23, 23, 23, 0, r7, 7, 0); break;
    case 0x3285: SetLeading(h, 3, 1, 25, 25, 25, 0, r7, 7, 0); break;
    case 0x3296: SetLeading(h, 2, 1, 12, 12, 0, 0, 50, 30, 0); break;
    case 0x3297: SetLeading(h, 6, 1, 15, 15, 0, 0, r7, 7, 0); break;
    case 0x3298: SetLeading(h, 4, 1, 23, 25, 0, 0, r7, 7, 0); break;
    case 0x3299: SetLeading(h, 3, 1, 25, 25, 0, 0, r7, 7, 0); break;
    // Unknown sub-types get every leading field zeroed, in addition to the geometry cleared above.
    default: SetLeading(h, 0, 0, 0, 0, 0, 0, 0, 0, 0); break;
    }
}

void EMHID_SetHotkeyInfo(CONNECTINFO *conn, HOTKEYINFO *h)
{
    if (!conn || !h)
        return;
    EM_GetDefaultHotkeyInfo(conn, h);
}

void TMCCDHID_SetHotkeyInfo(CONNECTINFO *conn, HOTKEYINFO *h)
{
    if (!conn || !h)
        return;
    WriteDebugLog(LOG_COM, "TMCCDHID_SetHotkeyInfo", LOG_LEVEL_DETAIL, "get subType is [0x%x]", conn->subType);
    ClearStripGeometry(h);
    SetLeading(h, 6, 1, 15, 15, 15, 0, 100, 100, 10);
}

void HID_SetHotkeyInfo(CONNECTINFO *conn, HOTKEYINFO *h)
{
    if (!conn || !h)
        return;
    switch (conn->boardType) {
    case BOARD_TYPE_IR: IRHID_SetHotkeyInfo(conn, h); break;
    case BOARD_TYPE_EM: EMHID_SetHotkeyInfo(conn, h); break;
    case BOARD_TYPE_TMCCD: TMCCDHID_SetHotkeyInfo(conn, h); break;
    default: break;
    }
}

void EMHID_SetFREQInfo(CONNECTINFO *conn, FREQINFO *f)
{
    if (!conn || !f)
        return;
    EM_GetDefaultFreqInfo(conn, f);
    WriteDebugLog(LOG_COM, "EMHID_SetFREQInfo", LOG_LEVEL_DETAIL,
                  "paibi lmin[%d], lmax[%d], hmin[%d], hmax[%d], upmin[%d], upmax[%d]", f->nFREQ_PAIBIL_MIN,
                  f->nFREQ_PAIBIL_MAX, f->nFREQ_PAIBIH_MIN, f->nFREQ_PAIBIH_MAX, f->nFREQ_PAIBIUP_MIN,
                  f->nFREQ_PAIBIUP_MAX);
}

void HID_SetFREQInfo(CONNECTINFO *conn, FREQINFO *f)
{
    if (!conn || !f)
        return;
    switch (conn->boardType) {
    case BOARD_TYPE_EMIR:
        // Only BOARD_TYPE_EMIR has firmwareType[1] overwritten, and it is written before the EM
        // defaults are fetched for this connection.
        conn->firmwareType[1] = 41;
        EMHID_SetFREQInfo(conn, f);
        break;
    case BOARD_TYPE_EM:
    case BOARD_TYPE_EM2:
    case BOARD_TYPE_EMIR_IR:
    case BOARD_TYPE_EMIR_EM: EMHID_SetFREQInfo(conn, f); break;
    default: break;
    }
}

void IRHID_SetHardwareInfo(CONNECTINFO *conn)
{
    if (!conn)
        return;
    WriteDebugLog(LOG_COM, "IRHID_SetHardwareInfo", LOG_LEVEL_DETAIL, "get subType is [0x%x]", conn->subType);
    const bool strip = HasIRHotkeyStrip(conn->subType);
    conn->calibrateFlag = strip ? 1 : 0;
    conn->nFamilyParam = strip ? 256 : 0;
}

void HID_SetHardwareInfo(CONNECTINFO *conn)
{
    if (!conn)
        return;
    if (conn->boardType == BOARD_TYPE_IR)
        IRHID_SetHardwareInfo(conn);
    char old[10] = {};
    // The zeroed 10-byte buffer keeps old terminated even when SN is longer. Example: sub-type
    // 0x3282 with SN ABCDEFGHIJK gives 3282-ABCDEFGHI.
    std::memcpy(old, conn->SN, 9); // at most the first 9 characters
    char sn[CONNECT_SN_LEN + 16];
    std::snprintf(sn, sizeof sn, "%X-%s", static_cast<unsigned>(conn->subType), old);
    std::memset(conn->SN, 0, CONNECT_SN_LEN);
    // SN is zeroed first, so the result stays terminated. At most CONNECT_SN_LEN - 1 bytes of the
    // prefixed string are kept.
    std::memcpy(conn->SN, sn, std::min<size_t>(std::strlen(sn), CONNECT_SN_LEN - 1));
}
