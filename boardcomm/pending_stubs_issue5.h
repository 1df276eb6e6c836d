// Stand-ins for the calls of the HID layer into parts of the program that are
// not built yet (pointer pipeline, signal hub, connection pool, EM board
// tables, request records, OEM boards, device scan). The functions have the
// signatures of the real ones and are weak symbols, so a real definition wins
// once it is linked; the PendingPool_/PendingHub_ ones forward to the pool
// and the hub as soon as their headers exist. This pair goes away when they land.
#pragma once

#include <QString>

#include "boardcomm/board_records.h"
#include "touch/connect_info.h"
#include "touch/cursor_data.h"

class QWidget;

// Pointer pipeline.
void Pub_ProcessCursorData(CURSORDATA data);
void Pub_ProcessPentrayData(int comNo, int pen, int code);
int APP_Start(int type);
extern int g_nMainScreenX;
extern int g_nMainScreenY;

// Signal hub: g_cPubComClass.EmitSignalTipsWidget / EmitRefreshMenu.
void PendingHub_EmitSignalTipsWidget(const QString &message, int showtime, QWidget *parent);
void PendingHub_EmitRefreshMenu();

// Connection pool: g_cPool.m_nTotalNum, GetSeq and the used slots' device names.
int PendingPool_TotalNum();
void PendingPool_SetTotalNum(int n);
int PendingPool_GetSeq(int comNo);
// Device name of used slot seq into out (cap bytes); false for a free slot.
bool PendingPool_UsedSlotDeviceName(int seq, char *out, int cap);
// g_cPool.GetSeq(comNo) and, for a slot found, a copy of its CalInfo.
int PendingPool_CalInfo(int comNo, CALIBRATEINFO *out);

// EM board tables.
void EMCOM_SubTypeFromCode(CONNECTINFO *conn, int code);
int EM_GetDefaultFreqInfo(CONNECTINFO *conn, FREQINFO *freq);
int EM_GetDefaultHotkeyInfo(CONNECTINFO *conn, HOTKEYINFO *hotkey);

// Increment record of the multi-point IR frames: four side gains, then four
// light open/close times.
struct INCRINFO {
    int nGain[4];
    int nTime[4];
};
static_assert(sizeof(INCRINFO) == 32, "INCRINFO is 32 bytes");
extern INCRINFO g_com_stIncrInfo;

// OEM board connect of one device-list index: 0 connected.
int OEM_Scan(int index);

// Device scan state (2 = stop requested) and the composite-board pairing flag.
extern int g_com_nDeviceScanState;
extern int g_com_nNewEMIRFlag;
