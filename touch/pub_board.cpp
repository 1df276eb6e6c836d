/*
 * Brings the touch core's pipeline and its boards into and out of service. PubInit sets display
 * and multi-touch flags from the platform and settings, then, under g_mutexCursorData, replaces
 * the whole pipeline state and unties every calibration table entry from its slot.
 * Pub_BoardConnected shapes the board's hotkeys and serial number, adds it to the pool, looks up
 * its calibration under the pool's lock, resets its slot's pens under the pipeline lock, picks its
 * screen area and hands the calibration to the pool. Pub_BoardDisconnected lifts the board's pens,
 * frees its calibration entries and pool slot, and clears the multi-touch mode once no board
 * remains. In these entries the pool lock and the pipeline lock are taken one after the other,
 * never one inside the other.
 */
#include "touch/pub_board.h"

#include <cstring>

#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/driver_version.h"
#include "foundation/folders.h"
#include "foundation/platform_services.h"
#include "platform/display.h"
#include "touch/app_link.h"
#include "touch/board_hooks.h"
#include "touch/connect_pool.h"
#include "touch/hotkeys.h"
#include "touch/input_injection.h"
#include "touch/pen_emulation.h"
#include "touch/pipeline_state.h"
#include "touch/pub_com_class.h"
#include "touch/screen_geometry.h"

int g_DclickTime = 0;
int g_DclickOffset = 0;

namespace {

// True only with manufacturer code 10 and the OEM software flag set; PubInit then turns
// multi-touch off, and ApplyHotkeyPolicy replaces the board's hotkeys.
bool OemSoftwareMode()
{
    return g_nManufacture == 10 && g_nSupportOEMSoftware == 1;
}

// Every entry loses its slot (seqNo -1) and counts as holding a calibration only when some point
// has a nonzero x, so points (0,5) and (0,7) alone leave hasCalInfo at 0.
void MarkCalEntries(CLASSCALINFO *table)
{
    for (int i = 0; i < CAL_PRESET_NUM; ++i) {
        CLASSCALINFO &e = table[i];
        e.seqNo = -1;
        e.hasCalInfo = 0;
        for (const CALPOINT &p : e.points)
            if (p.x != 0) {
                e.hasCalInfo = 1;
                break;
            }
        if (e.hasCalInfo)
            WriteDebugLog(LOG_PUB, "PubInit", LOG_LEVEL_DETAIL, "Seq %d, (%.*s) has Cal Info!", i, 32, e.SN);
    }
}

// Assigning a fresh PipelineState puts every member back to its declared start (pens lifted, no
// button down, no work pen), then the multi-touch ids and the hotkey, emulation and injection
// state follow. The caller holds g_mutexCursorData.
void ResetPipelineBookkeeping()
{
    pipeline = PipelineState{};
    MT_ClearAll();
    ResetHotkeyState();
    ResetPenEmulationState();
    ResetInjectionState();
}

// The serial number stops at its first NUL or at the end of the field.
int SnLength(const CONNECTINFO &ci)
{
    return static_cast<int>(strnlen(ci.SN, CONNECT_SN_LEN));
}

void TrimSerial(CONNECTINFO &ci)
{
    // The field need not end in a NUL, so it is copied into a buffer one byte longer and
    // terminated before TrimString sees it.
    char sn[CONNECT_SN_LEN + 1];
    std::memcpy(sn, ci.SN, CONNECT_SN_LEN);
    sn[CONNECT_SN_LEN] = '\0';
    TrimString(sn);
    // The field is zero-filled before the trimmed text goes back, so SnLength afterwards gives the
    // trimmed length.
    std::memset(ci.SN, 0, CONNECT_SN_LEN);
    std::memcpy(ci.SN, sn, strnlen(sn, CONNECT_SN_LEN));
}

void LogRecords(const CONNECTINFO &ci, const HOTKEYINFO &hk, const FREQINFO &fr)
{
    const char *f = "Pub_BoardConnected";
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "  CONNECTINFO:");
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      comNo:%d", ci.comNo);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      baudrate:%d", ci.baudrate);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      boardType:%d", ci.boardType);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      connectType:%d", ci.connectType);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      subType:%d", ci.subType);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      calibrateFlag:%d", ci.calibrateFlag);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      comStatus:%d", ci.comStatus);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      firmwareType:%d.%d.%d.%d", ci.firmwareType[0],
                  ci.firmwareType[1], ci.firmwareType[2], ci.firmwareType[3]);
    const std::uint8_t *v = ci.firmwareVersion;
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      firmwareVersion:%02X.%02X.%02X.%02X.%02X.%02X.%02X.%02X", v[0],
                  v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      SN:[%.*s]", CONNECT_SN_LEN, ci.SN);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      CalibratePoints:%d", ci.CalibratePoints);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      CalibrateOffset:%d", ci.CalibrateOffset);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      CalibrateJump:%d", ci.CalibrateJump);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      ActScreenX:%d, ActScreenY:%d", ci.ActScreenX, ci.ActScreenY);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      ActScreenStartX:%d, ActScreenStartY:%d", ci.ActScreenStartX,
                  ci.ActScreenStartY);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      hThread:%ld, hDevice:%d, nStatus:%d",
                  static_cast<long>(ci.hThread), ci.hDevice, ci.nStatus);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      sDeviceName:%.*s", CONNECT_DEVICE_NAME_LEN, ci.sDeviceName);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      nPara1:%d, nPara2:%d, nPara3:%d, nPara4:%d", ci.nPara[0],
                  ci.nPara[1], ci.nPara[2], ci.nPara[3]);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      FlashUsedTimes:%d", ci.FlashUsedTimes);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      touchprotocol:%d", ci.touchprotocol);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "  HOTKEYINFO:");
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      expressKey:%d", hk.expressKey);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      CheckKey:%d", hk.CheckKey);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      nKeyType:%d", hk.nKeyType);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      nKeyNum:%d", hk.nKeyNum);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      nHasLeftKey:%d", hk.nHasLeftKey);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      nHasRightKey:%d", hk.nHasRightKey);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      nHasLevelKey:%d", hk.nHasLevelKey);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      nHeight:%d", hk.nHeight);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      nWidth:%d", hk.nWidth);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      nInterval:%d", hk.nInterval);
    WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "  FREQINFO:");
    static const char *const names[] = {
        "nFREQ_PENUP_MIN",     "nFREQ_PENUP_MAX",     "nFREQ_PENDOWN_MIN",  "nFREQ_PENDOWN_MAX",  "nFREQ_PENRIGHT_MIN",
        "nFREQ_PENRIGHT_MAX",  "nFREQ_RESERVED_MIN",  "nFREQ_RESERVED_MAX", "nFREQ_ERASER_MIN",   "nFREQ_ERASER_MAX",
        "nFREQ_PAIBIL_MIN",    "nFREQ_PAIBIL_MAX",    "nFREQ_PAIBIH_MIN",   "nFREQ_PAIBIH_MAX",   "nFREQ_PAIBIUP_MIN",
        "nFREQ_PAIBIUP_MAX",   "nFREQ_PENUP_MIN2",    "nFREQ_PENUP_MAX2",   "nFREQ_PENDOWN_MIN2", "nFREQ_PENDOWN_MAX2",
        "nFREQ_PENRIGHT_MIN2", "nFREQ_PENRIGHT_MAX2", "nFREQ_RESERVED_MIN2"};
    // names[i] labels the i-th int counted from nFREQ_PENUP_MIN, so the table has to follow
    // FREQINFO's field order for all 23 entries.
    const int *vals = &fr.nFREQ_PENUP_MIN;
    for (int i = 0; i < 23; ++i)
        WriteDebugLog(LOG_PUB, f, LOG_LEVEL_DETAIL, "      %s:%d", names[i], vals[i]);
}

} // namespace

// Maps a board type to its calibration group. Only EM boards in dual mode 1 or 2 look at mapType:
// mapType 2 gives 5, mapType 1 gives 4, and any other value falls back to 1, as outside dual mode.
int GetCalibrateSeq(CONNECTINFO ci)
{
    switch (ci.boardType) {
    case BOARD_TYPE_IR:
    case BOARD_TYPE_EMIR:
    case BOARD_TYPE_MULTI_IR:
    case BOARD_TYPE_EMIR_IR:
    case BOARD_TYPE_EMIR_EM:
    case BOARD_TYPE_CAPACITIVE: return 0;
    case BOARD_TYPE_EM:
        if (g_nDualMode == 1 || g_nDualMode == 2) {
            if (ci.mapType == 1)
                return 4;
            if (ci.mapType == 2)
                return 5;
        }
        return 1;
    case BOARD_TYPE_EM_PRESSURE: return 2;
    case BOARD_TYPE_CCD:
    case BOARD_TYPE_TMCCD:
    case BOARD_TYPE_TMCCD2: return 3;
    default: return -1;
    }
}

void PubInit()
{
    // A portable run never initialises multi-touch and keeps it off.
    if (g_nPortable == 1)
        g_nEnableMT = 0;
    else
        InitMT();
    GetOSVersion();
    WriteDebugLog(LOG_PUB, "PubInit", LOG_LEVEL_DETAIL, "%s", g_strOSVersion.toLocal8Bit().constData());

    const auto mode = tavimo::platform::display().largestMode();
    // The aspect is set only when one adapter drives two screens; a zero height gives 0.0 instead
    // of a division, and 3840 by 1080 gives about 3.56.
    if (g_nIsWin8 == 1 && GetDisplayMonitorMode() == 2) {
        g_nOneAdapterDual = 1;
        g_fScreenAspect = mode.height > 0 ? static_cast<double>(mode.width) / mode.height : 0.0;
    } else {
        g_nOneAdapterDual = 0;
    }
    WriteDebugLog(LOG_PUB, "PubInit", LOG_LEVEL_DETAIL, "max resolution: width[%d], height[%d]", mode.width,
                  mode.height);

    g_nWriteFlash = 0;
    g_nLightTest = 0;
    int y = 0, m = 0, d = 0;
    ParseBuildDate(BuildDateText(), &y, &m, &d);
    WriteDebugLog(LOG_PUB, "PubInit", LOG_LEVEL_DETAIL, "Driver version:%02d.%02d.%02d", y, m, d);
    WriteDebugLog(
        LOG_PUB, "PubInit", LOG_LEVEL_DETAIL,
        "g_nManufacture=%d, g_nLanguage=%d, g_nSupportOEMBoard=%d, g_nSupportOEMSoftware=%d, g_nHotKeyFlag=%d",
        g_nManufacture, g_nLanguage.load(), g_nSupportOEMBoard, g_nSupportOEMSoftware, g_strForceKey.hotkeyFlag);

    {
        // The thread registry is left alone: reader and server threads may
        // still run while the pipeline restarts.
        std::lock_guard<PipelineMutex> lock(g_mutexCursorData);
        // The reset and the marking run under the lock because a reader may still be inside the
        // pipeline; after marking, no entry is tied to a slot until FindCalibration matches a
        // board's serial number.
        ResetPipelineBookkeeping();
        MarkCalEntries(g_stBoardCalInfo);
        MarkCalEntries(g_stAutoCalInfo);
    }
    g_DclickTime = 0;
    g_DclickOffset = 0;

    // Runs after InitMT, so OEM software mode switches multi-touch off whatever InitMT decided.
    if (OemSoftwareMode())
        g_nEnableMT = 0;
    // Dual mode 3 fixes the connection count at two, which FindCalibration uses to accept
    // 14-character serial numbers.
    if (g_nDualMode == 3)
        g_nTotalConnectNum = 2;
    WriteDebugLog(LOG_PUB, "PubInit", LOG_LEVEL_DETAIL, "g_nDualMode=%d, g_nTotalConnectNum=%d", g_nDualMode.load(),
                  g_nTotalConnectNum.load());
}

namespace {

// The hotkeys the board brings, as the software's mode and the forced
// hotkey setting leave them.
void ApplyHotkeyPolicy(const CONNECTINFO &ci, HOTKEYINFO &hk)
{
    // OEM mode applies unless the forced setting is 3: multi-IR boards get multi-touch turned on,
    // other boards a fixed layout. Setting 0 then clears the keys and strip size, so in OEM mode
    // CheckKey stays 1 and nKeyType 0 while expressKey goes back to 0; setting 3 lays the forced
    // layout over the board's own.
    const FORCEKEYINFO &fk = g_strForceKey;
    if (OemSoftwareMode() && fk.hotkeyFlag != 3) {
        if (IsMultiIRBoard(ci.boardType)) {
            g_nEnableMT = 1;
        } else {
            hk.expressKey = 9;
            hk.CheckKey = 1;
            hk.nKeyType = 0;
            hk.nHasLeftKey = 0;
            hk.nHasRightKey = 0;
            hk.nHasLevelKey = 13;
        }
    }
    if (fk.hotkeyFlag == 0) {
        hk.expressKey = 0;
        hk.nHasLeftKey = hk.nHasRightKey = hk.nHasLevelKey = 0;
        hk.nHeight = hk.nWidth = hk.nInterval = 0;
    } else if (fk.hotkeyFlag == 3) {
        ApplyForcedHotkeyLayout(hk, fk);
    }
}

// The board's calibration: stored under its serial number, or the group's
// preset; 1 when the preset must also be saved and set on the board. Runs
// under the pool's lock.
int FindCalibration(const CONNECTINFO &ci, int seq, int snLen, CALPOINT (&points)[CAL_POINT_COUNT])
{
    // Boards with comNo below 600, or a negative FlashUsedTimes, are looked up by serial number;
    // the rest get the preset only when they are EMIR_EM, and otherwise return 0 with points left
    // as the caller passed them.
    int needSaveAndSet = 0;
    if (ci.comNo < 600 || ci.FlashUsedTimes < 0) {
        // A serial number identifies the board when longer than 14 characters, or exactly 14 with
        // two connections and not fourteen '0's; "00000000000000" therefore falls back to the
        // group preset.
        const bool perSerial =
            snLen > 14 || (g_nTotalConnectNum == 2 && snLen == 14 && std::strncmp(ci.SN, "00000000000000", 14) != 0);
        if (perSerial) {
            // The first entry whose stored serial has the same length and characters wins; with no
            // match the points stay as passed and 0 is returned.
            for (int i = 0; i < CAL_PRESET_NUM; ++i) {
                CLASSCALINFO &e = g_stAutoCalInfo[i];
                if (strnlen(e.SN, sizeof(e.SN)) == static_cast<size_t>(snLen) &&
                    std::strncmp(e.SN, ci.SN, snLen) == 0) {
                    // points is a reference to the array, so sizeof covers all CAL_POINT_COUNT
                    // points.
                    std::memcpy(points, e.points, sizeof(points));
                    // Ties the entry to this slot; Pub_BoardDisconnected unties it.
                    e.seqNo = seq;
                    WriteDebugLog(LOG_PUB, "Pub_BoardConnected", LOG_LEVEL_DETAIL, "   Found Cal Info(seq=%d, SN=%.*s)",
                                  seq, CONNECT_SN_LEN, ci.SN);
                    break;
                }
            }
        } else {
            needSaveAndSet = 1;
        }
    } else if (ci.boardType == BOARD_TYPE_EMIR_EM) {
        needSaveAndSet = 1;
    }
    if (needSaveAndSet == 1) {
        const int group = GetCalibrateSeq(ci);
        WriteDebugLog(LOG_PUB, "Pub_BoardConnected", LOG_LEVEL_DETAIL, "   GetCalibrateSeq() = %d", group);
        // Group -1 copies nothing, so the points stay as passed while 1 is still returned.
        if (group >= 0 && group < CAL_GROUP_NUM)
            std::memcpy(points, g_pCalibratePoints[group], sizeof(points));
    }
    return needSaveAndSet;
}

// The screen area the board maps to: the main screen, or the one its serial
// number is placed on.
void PlaceOnScreen(const CONNECTINFO &ci, int seq, int snLen)
{
    // Screen sizes are refreshed only while the main screen is not yet known.
    if (g_nMainScreenX <= 0 || g_nMainScreenY <= 0)
        Pub_FreshScreenInfo();
    Pub_SetScreenParm(ci.comNo, g_nMainScreenX, g_nMainScreenY, MainScreenStartX(), MainScreenStartY());
    // Dual mode 3 keeps the main-screen area and records the position found for the serial number
    // in the slot's mapType.
    if (g_nDualMode == 3) {
        const int e = FindBoardEntry(g_stBoardPos, 2, ci.SN, snLen);
        if (e >= 0) {
            std::lock_guard<PoolMutex> guard(g_cPool.Lock());
            g_cPool.ConInfo[seq].mapType = g_stBoardPos[e].position;
        }
    } else if (g_nSubScreenX > 0 && g_nSubScreenY > 0) {
        // Otherwise the board moves to the sub screen only when one exists and its serial is
        // listed with a position other than 1; the choice is made under the pool lock and the area
        // is set after it is released.
        bool toSub;
        {
            // The screen settings rewrite the positions under the pool's lock.
            std::lock_guard<PoolMutex> guard(g_cPool.Lock());
            const int e = FindBoardEntry(g_stBoardScr, 2, ci.SN, snLen);
            toSub = e >= 0 && g_stBoardScr[e].position != 1;
        }
        if (toSub)
            Pub_SetScreenParm(ci.comNo, g_nSubScreenX, g_nSubScreenY, g_nSubStartX, g_nSubStartY);
    }
}

} // namespace

int Pub_BoardConnected(CONNECTINFO ci, HOTKEYINFO hk, FREQINFO fr)
{
    InitMT();
    WriteDebugLog(LOG_PUB, "Pub_BoardConnected", LOG_LEVEL_DETAIL,
                  "Pub_BoardConnected!!!! g_nEnableMT=%d, g_nHotKeyFlag=%d, g_nShowTouchMenu=%d, g_nEnableTouch=%d",
                  g_nEnableMT.load(), g_strForceKey.hotkeyFlag, g_nShowTouchMenu, g_nEnableTouch.load());

    // The policy and trimming work on this call's copies, which are what the pool receives below.
    ApplyHotkeyPolicy(ci, hk);
    TrimSerial(ci);
    LogRecords(ci, hk, fr);

    {
        // The pipeline's state: another board's reader may be in it.
        std::lock_guard<PipelineMutex> lock(g_mutexCursorData);
        // Drops the EM pen's ownership of composite boards (-1), whichever board connects.
        g_nEMIRPenFlag = -1;
    }
    // expressKey 16 forces CheckKey 0 and key type 1, over whatever the policy set.
    if (hk.expressKey == 16) {
        hk.CheckKey = 0;
        hk.nKeyType = 1;
    }

    if (g_cPool.AddToPool(ci, hk, fr) != 0)
        return -1;
    const int seq = g_cPool.GetSeq(ci.comNo);
    if (!IsValidSeq(seq))
        return -1;
    CALPOINT points[CAL_POINT_COUNT] = {};
    // The slot's statistics count starts again from 0.
    pipeline.pointCount[seq] = 0;

    // Where the calibration lives. The calibration pages rewrite the tables
    // under the pool's lock.
    std::unique_lock<PoolMutex> tables(g_cPool.Lock());
    const int snLen = SnLength(ci);
    // needSaveAndSet is stored on the slot under the same lock as the lookup that produced it.
    const int needSaveAndSet = FindCalibration(ci, seq, snLen, points);
    g_cPool.ConInfo[seq].needSaveAndSet = needSaveAndSet;
    tables.unlock();

    {
        std::lock_guard<PipelineMutex> lock(g_mutexCursorData);
        ResetSlotPenState(seq);
        // The right-key check is off (0) only when multi-touch is supported and enabled and no
        // application socket is used; it is written with the pen reset, under one lock.
        g_nNeedCheckRightKey[seq] = (g_nMTSupport == 1 && g_nEnableMT == 1 && g_nUseSocketWithAPP == 0) ? 0 : 1;
    }

    // Screen area.
    PlaceOnScreen(ci, seq, snLen);

    // The pool receives all CAL_POINT_COUNT points, all zero when neither a serial match nor a
    // preset filled them.
    g_cPool.SetCalInfo(seq, CAL_POINT_COUNT, points);
    g_cPubComClass.EmitBoardConnected(ci.comNo);

    const int *mt = g_nMTPenID[seq];
    WriteDebugLog(
        LOG_PUB, "Pub_BoardConnected", LOG_LEVEL_DETAIL,
        "At the end, IsCalibrateOK:%d, needSaveAndSet=%d, g_nMTPenID=(%d, %d, %d, %d, %d, %d, %d, %d, %d, %d)",
        g_cPool.CalInfo[seq].IsCalibrateOK, needSaveAndSet, mt[0], mt[1], mt[2], mt[3], mt[4], mt[5], mt[6], mt[7],
        mt[8], mt[9]);
    return 0;
}

int Pub_BoardDisconnected(int comNo)
{
    WriteDebugLog(LOG_PUB, "Pub_BoardDisconnected", LOG_LEVEL_DETAIL, "Pub_BoardDisconnected(%d)!!!!", comNo);
    {
        // The pen state is the pipeline's; another board may be inside it.
        std::lock_guard<PipelineMutex> lock(g_mutexCursorData);
        // The pens are lifted before the pool lookup, so this happens even when the call then
        // returns -1.
        Pub_PenLeftBoardLocked(comNo, 0, 0, 4);
    }
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0)
        return -1;
    // Every auto-calibration entry tied to the slot is freed, so a later board in the same slot
    // does not inherit it.
    for (CLASSCALINFO &e : g_stAutoCalInfo)
        if (e.seqNo == seq)
            e.seqNo = -1;
    g_cPool.RemoveFromPool(comNo);
    g_cPubComClass.EmitBoardDisconnectd(comNo);

    // Another board may be mid-stroke in the current injection mode; the
    // mode is tried again only once no board is left.
    int remaining;
    {
        std::lock_guard<PoolMutex> guard(g_cPool.Lock());
        // The count is read under the pool lock and acted on under the pipeline lock, never
        // holding both.
        remaining = g_cPool.m_nTotalNum;
    }
    int mtState;
    {
        // The injection mode is the pipeline's state: two readers ending at
        // once must not write it beside a reader still injecting.
        std::lock_guard<PipelineMutex> lock(g_mutexCursorData);
        // Only the last board's departure sets the injection mode back to 0; otherwise its value
        // is logged unchanged.
        if (remaining == 0)
            g_nIsMTOK = 0;
        mtState = g_nIsMTOK;
    }
    WriteDebugLog(LOG_PUB, "Pub_BoardDisconnected", LOG_LEVEL_DETAIL, "set MTOK to %d", mtState);

    Pub_BoardLeft(comNo);
    return 0;
}
