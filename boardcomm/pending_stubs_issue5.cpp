/*
 * Weak empty or fixed-result definitions of the pen-tray, EM-board, OEM-scan and scan-state
 * symbols; a strong definition linked into the program replaces each.
 */
#include "boardcomm/pending_stubs_issue5.h"

#define PENDING __attribute__((weak))

PENDING void Pub_ProcessPentrayData(int, int, int) {}

PENDING void EMCOM_SubTypeFromCode(CONNECTINFO *, int) {}
PENDING int EM_GetDefaultFreqInfo(CONNECTINFO *conn, FREQINFO *freq) { return conn && freq ? 1 : 0; }
PENDING int EM_GetDefaultHotkeyInfo(CONNECTINFO *, HOTKEYINFO *) { return 0; }


PENDING int OEM_Scan(int) { return 1; }

PENDING int g_com_nDeviceScanState = 0;
PENDING int g_com_nNewEMIRFlag = 0;
