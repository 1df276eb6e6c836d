#include "boardcomm/pending_stubs_issue5.h"

#define PENDING __attribute__((weak))

PENDING int Pub_ProcessCursorData(CURSORDATA) { return 0; }
PENDING void Pub_ProcessPentrayData(int, int, int) {}
PENDING int APP_Start(int) { return 0; }
PENDING int g_nMainScreenX = 0;
PENDING int g_nMainScreenY = 0;

PENDING void PendingHub_EmitSignalTipsWidget(const QString &, int, QWidget *) {}
PENDING void PendingHub_EmitRefreshMenu() {}

PENDING int PendingPool_TotalNum() { return 0; }
PENDING void PendingPool_SetTotalNum(int) {}
PENDING int PendingPool_GetSeq(int) { return -1; }
PENDING bool PendingPool_UsedSlotDeviceName(int, char *, int) { return false; }

PENDING void EMCOM_SubTypeFromCode(CONNECTINFO *, int) {}
PENDING int EM_GetDefaultFreqInfo(CONNECTINFO *conn, FREQINFO *freq) { return conn && freq ? 1 : 0; }
PENDING int EM_GetDefaultHotkeyInfo(CONNECTINFO *, HOTKEYINFO *) { return 0; }

PENDING INCRINFO g_com_stIncrInfo = {};

PENDING int OEM_Scan(int) { return 1; }

PENDING int g_com_nDeviceScanState = 0;
PENDING int g_com_nNewEMIRFlag = 0;
